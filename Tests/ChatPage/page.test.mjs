// The chat page alone, with a fake bridge that records every call: rendering and keyboard cases.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { UiHtml, fakeBridge, launchBrowser, openOnFakeBridge, texts } from './support.mjs';

const Hostile = '<img src=x onerror="window.__pwned=1"></script><script>window.__pwned=2</script>\u2028\' " \\';

describe('chat page with a fake bridge', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  const open = (answers = {}) => openOnFakeBridge(browser, answers);
  const calls = (page, name) => page.evaluate((wanted) => window.__calls.filter((call) => call[0] === wanted), name);

  const injectionCases = [
    ['model text', (text) => { window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text }); window.onAgentEvent('text_end', {}); }],
    ['tool output', (text) => { window.onAgentEvent('tool_call', { step: 1, tool: text, args: { q: text } }); window.onAgentEvent('tool_result', { step: 1, result: text }); }],
    ['error text', (text) => { window.onAgentEvent('error', { message: text }); }],
    ['user message', (text) => { window.onUserMessageBroadcast(text); }],
    ['queued message', (text) => { window.onQueueState([{ id: 'q1', text }]); }],
  ];
  for (const [name, deliver] of injectionCases) {
    test('hostile ' + name + ' is shown as text and runs nothing', async () => {
      const page = await open();
      await page.evaluate(`(${deliver.toString()})(${JSON.stringify(Hostile)})`);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.equal(await page.$$eval('#transcript img, #transcript script, #queue img', (found) => found.length), 0);
      assert.ok((await page.textContent('body')).includes('onerror'));
      assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => !['loadtabstate', 'getqueuejson', 'getwriteproblems', 'requestdiffstate', 'autocheckforupdate', 'getprojectcontextstatus', 'savetabstate', 'setsessionid', 'loadsession'].includes(c[0]))), []);
      await page.close();
    });
  }

  test('hostile asset names in the picker and titles in the history stay text', async () => {
    const assets = JSON.stringify([{ path: '/Game/X.X', name: Hostile, class: 'Blueprint' }]);
    const sessions = JSON.stringify([{ id: '0f0e0d0c-0b0a-4908-8706-050403020100', title: Hostile }]);
    const page = await open({ searchassets: assets, listsessions: sessions });
    await page.type('#composer', '@x');
    await page.waitForSelector('#picker div');
    await page.click('#historyBtn');
    await page.waitForSelector('#historyList .history-item');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.$$eval('img', (found) => found.length), 0);
    assert.ok((await page.textContent('#historyList')).includes('onerror'));
    await page.close();
  });

  test('the @-picker shows the search for what is typed now, whatever order the searches answer in', async () => {
    const page = await open();
    // The first search answers after the second one: its list must not replace the newer one.
    await page.evaluate(() => {
      const bridge = window.ue.sorvanix;
      const lists = { B: [{ path: '/Game/BPI_Old.BPI_Old', name: 'BPI_Old', class: 'Blueprint' }], BP_N: [{ path: '/Game/BP_New.BP_New', name: 'BP_New', class: 'Blueprint' }] };
      let releaseFirst;
      const firstAnswered = new Promise((resolve) => { releaseFirst = resolve; });
      window.ue = { sorvanix: new Proxy({}, { get: (target, name) => (...args) => {
        if (name !== 'searchassets') return bridge[name](...args);
        const answer = JSON.stringify(lists[args[0]] || []);
        if (args[0] === 'B') {
          const late = firstAnswered.then(() => answer);
          late.then(() => setTimeout(() => { window.__lateAnswered = true; }));
          return late;
        }
        setTimeout(releaseFirst, 50);
        return Promise.resolve(answer);
      } }) };
    });
    await page.type('#composer', '@B');
    await page.evaluate(() => { const box = document.getElementById('composer'); box.value = '@BP_N'; box.dispatchEvent(new Event('input')); });
    await page.waitForFunction(() => window.__lateAnswered === true && document.querySelector('#picker div') !== null);
    assert.deepEqual(await page.$$eval('#picker div', (rows) => rows.map((row) => row.textContent)), ['BP_New  (Blueprint)']);
    await page.close();
  });

  test('Enter sends with the picked references, Shift+Enter breaks the line, Escape stops a run', async () => {
    const assets = JSON.stringify([{ path: '/Game/Blueprints/BP_Player.BP_Player', name: 'BP_Player', class: 'Blueprint' }]);
    const page = await open({ searchassets: assets });
    await page.type('#composer', 'Fix @BP_');
    await page.waitForSelector('#picker div');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Shift+Enter');
    await page.type('#composer', 'now');
    await page.keyboard.press('Enter');
    const sends = await calls(page, 'sendmessagewithrefs');
    assert.equal(sends.length, 1);
    assert.equal(sends[0][1], 'Fix @BP_Player \nnow');
    assert.deepEqual(JSON.parse(sends[0][2]), [{ path: '/Game/Blueprints/BP_Player.BP_Player', name: 'BP_Player', class: 'Blueprint' }]);
    await page.evaluate(() => window.onAgentStarted());
    await page.type('#composer', 'later');
    await page.keyboard.press('Enter');
    assert.equal((await calls(page, 'enqueuemessage')).length, 1);
    await page.keyboard.press('Escape');
    assert.equal((await calls(page, 'abort')).length, 1);
    await page.close();
  });

  test('the review banner follows the review: count, reject with what stayed, reapply, settled', async () => {
    const page = await open();
    const banner = () => page.evaluate(() => {
      const box = document.getElementById('reviewBanner');
      return box.hidden ? null : [document.getElementById('reviewText').textContent, ...Array.from(box.querySelectorAll('button')).filter((b) => !b.hidden).map((b) => b.textContent)];
    });
    const cases = [
      ['window.onDiffReady(3, false)', ['3 node(s) changed by Sorvan.', 'Accept', 'Reject']],
      ["window.onDiffReady(3, false, '/Game/Doors/BP_Door.BP_Door')", ['3 node(s) changed by Sorvan in BP_Door.', 'Accept', 'Reject']],
      ["window.onDiffResolved('rejected', true, 0, '/Game/Doors/BP_Door')", ['Changes rejected in BP_Door.', 'Reapply', '✕']],
      ["window.onDiffResolved('rejected', true, 0)", ['Changes rejected.', 'Reapply', '✕']],
      ["window.onDiffResolved('rejected', true)", ['Changes rejected.', 'Reapply', '✕']],
      ["window.onDiffResolved('rejected', true, 2)", ['Changes rejected. 2 change(s) could not be reverted.', 'Reapply', '✕']],
      ["window.onDiffResolved('rejected', false, 1)", ['Changes rejected. 1 change(s) could not be reverted.', '✕']],
      ["window.onDiffResolved('rejected', false, 0)", null],
      ['window.onDiffReady(1, false)', ['1 node(s) changed by Sorvan.', 'Accept', 'Reject']],
      ["window.onDiffResolved('accepted')", null],
      ["window.onDiffResolved('unchanged')", null],
      // Every Blueprint the review covers, what the run changed besides, what could not be undone and why,
      // values kept and the user's work that went with the run's nodes, all named.
      ["window.onDiffReady(4, false, '/Game/A/BP_A', [], {blueprints: ['/Game/A/BP_A', '/Game/B/BP_B', '/Game/C/BP_C'], uncovered: ['graph Fn of /Game/A/BP_A', 'material /Game/M/M_Door']})",
        ['4 node(s) changed by Sorvan in BP_A, BP_B and BP_C. Not covered by the review (a reject leaves them as they are): graph Fn of /Game/A/BP_A; material /Game/M/M_Door.', 'Accept', 'Reject']],
      ["window.onDiffReady(2, false, '/Game/A/BP_A', ['N.P kept \\'U\\''])", ['2 node(s) changed by Sorvan in BP_A. Kept as you set them: N.P kept \'U\'.', 'Accept', 'Reject']],
      ["window.onDiffResolved('rejected', true, 1, '/Game/A/BP_A', [], {blueprints: ['/Game/A/BP_A', '/Game/B/BP_B'], not_reverted: ['N.P: the node or pin is gone'], went_with: ['the link A.then -> B.execute'], uncovered: ['widget /Game/W']})",
        ['Changes rejected in BP_A and BP_B. 1 change(s) could not be reverted: N.P: the node or pin is gone. Removed with the run\u2019s nodes and members: the link A.then -> B.execute. Not restored (the review does not cover them): widget /Game/W.', 'Reapply', '✕']],
      ["window.onDiffResolved('rejected', false, 0, '/Game/A/BP_A', [], {uncovered: ['material /Game/M']})",
        ['Changes rejected in BP_A. Not restored (the review does not cover them): material /Game/M.', '✕']],
      // A link of the user's that a decision took down to keep a pin to one link is named, before and after.
      ["window.onDiffResolved('rejected', false, 0, '/Game/A/BP_A', [], {relinked: ['the link A.then -> U.execute, replaced by A.then -> B.execute (a pin that takes one link only)']})",
        ['Changes rejected in BP_A. Changed to keep the graph valid: the link A.then -> U.execute, replaced by A.then -> B.execute (a pin that takes one link only).', '✕']],
      ["window.onDiffReady(1, false, '/Game/A/BP_A', [], {relinked: ['the link A.then -> U.execute, replaced by A.then -> N.execute (a pin that takes one link only)']})",
        ['1 node(s) changed by Sorvan in BP_A. Changed to keep the graph valid: the link A.then -> U.execute, replaced by A.then -> N.execute (a pin that takes one link only).', 'Accept', 'Reject']],
      // What a reapply could not make again (a link of a node whose member is gone) is named with it.
      ["window.onDiffReady(1, false, '/Game/A/BP_A', [], {not_reverted: ['the link G.Speed -> P.Duration of a node brought back could not be made again']})",
        ['1 node(s) changed by Sorvan in BP_A. Could not be made again by the reapply: the link G.Speed -> P.Duration of a node brought back could not be made again.', 'Accept', 'Reject']],
      // A run whose baseline was lost: nothing to decide, and the page says why.
      ["window.onDiffResolved('unreviewable', false, 0, '/Game/A/BP_A', [], {unreviewable: 'the baseline file holds 10 bytes, not the 20 that were written'})",
        ['The changes of Sorvan\u2019s run in BP_A cannot be reviewed: the baseline file holds 10 bytes, not the 20 that were written. They stay as the run left them.', '✕']],
    ];
    for (const [call, shown] of cases) {
      await page.evaluate(call);
      assert.deepEqual(await banner(), shown, call);
    }
    await page.close();
  });

  // A decision is the page's conversation's: every one names it, and what the host answers when it
  // refused (another conversation's review, nothing to decide) is shown.
  test('review decisions and the review state name the page\'s conversation, and a refusal is shown', async () => {
    const id = '0f0e0d0c-0b0a-4908-8706-0504030201ff';
    const refusal = 'This conversation has no changes to review.';
    const page = await open({ loadtabstate: JSON.stringify({ tabs: [{ id, title: 'Doors' }], active: 0 }), loadsession: '[]',
      acceptchanges: refusal, rejectchanges: refusal, reapplychanges: refusal });
    await page.waitForFunction(() => window.__calls.some((call) => call[0] === 'requestdiffstate'));
    assert.deepEqual((await calls(page, 'requestdiffstate')).map((call) => call.slice(1)), [[id]]);
    await page.evaluate(() => window.onDiffReady(1, false));
    for (const [button, name] of [['#rejectChanges', 'rejectchanges'], ['#acceptChanges', 'acceptchanges']]) {
      await page.click(button);
      await page.waitForFunction(() => !document.getElementById('actionNote').hidden);
      assert.equal(await page.textContent('#actionNote'), refusal);
      assert.deepEqual((await calls(page, name)).map((call) => call.slice(1)), [[id]]);
    }
    await page.evaluate(() => window.onDiffResolved('rejected', true));
    await page.click('#reapplyChanges');
    assert.deepEqual((await calls(page, 'reapplychanges')).map((call) => call.slice(1)), [[id]]);
    await page.close();
  });

  test('what cannot be saved is named on a banner, one line per file, until it is saved again', async () => {
    const page = await browser.newPage();
    await page.addInitScript(fakeBridge, {
      getwriteproblems: JSON.stringify({ token: 'The local API\'s token could not be written to /home/u/.sorvan/server_token (Read-only file system).' }),
      savetabstate: JSON.stringify({ saved: false, error: 'The open conversation tabs could not be saved to /p/Saved/Sorvanix/tabs.json: No space left on device.' }),
    });
    await page.goto(pathToFileURL(UiHtml).href);
    await page.waitForFunction(() => !!(window.ue && window.ue.sorvanix));
    await page.evaluate(() => window.onInitialState('', true, true, 'Sonnet', 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false));
    const lines = () => page.evaluate(() => (document.getElementById('writeProblems').hidden ? null : document.getElementById('writeProblemsText').textContent.split('\n')));
    await page.waitForFunction(() => !document.getElementById('writeProblems').hidden);
    assert.deepEqual(await lines(), ['The local API\'s token could not be written to /home/u/.sorvan/server_token (Read-only file system).']);

    // Then this page's own storage fills up: nothing typed here survives a reload. (Full from the
    // start, a save the page makes of its own accord could add its line before the first look.)
    await page.evaluate(() => { Storage.prototype.setItem = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); }; });
    await page.type('#composer', 'unsent words');
    await page.click('#newTab');
    await page.waitForFunction(() => document.getElementById('writeProblemsText').textContent.split('\n').length === 3);
    const shown = await lines();
    assert.ok(shown.includes('The open conversation tabs could not be saved to /p/Saved/Sorvanix/tabs.json: No space left on device.'), shown.join('\n'));
    assert.ok(shown.some((line) => line.startsWith('Unsent messages and this page\'s tabs cannot be kept across a reload of this page (')), shown.join('\n'));

    // Put away, the banner comes back with a new line; a file that saves again leaves it.
    await page.click('#dismissWriteProblems');
    assert.equal(await lines(), null);
    await page.evaluate(() => window.onWriteProblem('review_state', 'The review of Sorvan\'s changes could not be saved.'));
    assert.equal((await lines()).length, 4);
    await page.evaluate(() => { window.onWriteProblem('token', ''); window.onWriteProblem('review_state', ''); });
    assert.equal((await lines()).length, 2);
    await page.close();
  });

  test('a conversation the host could not save is told on a card that neither ends the run nor offers a retry', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onAgentStarted('');
      window.onUserMessageBroadcast('Edit it', '');
      window.onAgentEvent('tool_call', { step: 1, tool: 'read_blueprint', args: {} });
      window.onAgentEvent('error', { type: 'error', error_code: 'conversation_not_saved', message: 'This conversation could not be saved to /p/x.jsonl: Read-only file system' });
    });
    assert.deepEqual(await texts(page, '.msg.error .message'), ['This conversation could not be saved to /p/x.jsonl: Read-only file system']);
    assert.equal(await page.$$eval('.msg.error button', (buttons) => buttons.length), 0);
    assert.equal(await page.$$eval('.msg.tool.running', (running) => running.length), 1, 'the tool that runs is still running');
    await page.close();
  });

  test('text_discard removes what the turn streamed, its reasoning included', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text: 'draft' }); window.onAgentEvent('text_discard', {});
      window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text: 'final' }); window.onAgentEvent('text_end', {});
    });
    assert.deepEqual(await texts(page, '.msg.assistant'), ['final']);
    // An attempt that streamed only reasoning, or reasoning and text, is withdrawn whole; earlier turns stay.
    await page.evaluate(() => {
      window.onAgentEvent('thinking_delta', { text: 'OLD-' }); window.onAgentEvent('thinking', { text: 'OLD-REASONING' });
      window.onAgentEvent('text_discard', {});
      window.onAgentEvent('thinking_delta', { text: 'MID-' }); window.onAgentEvent('thinking', { text: 'MID-REASONING' });
      window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text: 'half' }); window.onAgentEvent('text_discard', {});
      window.onAgentEvent('thinking_delta', { text: 'NEW-' }); window.onAgentEvent('thinking', { text: 'NEW-REASONING' });
      window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text: 'answer' }); window.onAgentEvent('text_end', {});
    });
    assert.deepEqual(await texts(page, '.msg.thinking'), ['NEW-REASONING']);
    assert.deepEqual(await texts(page, '.msg.assistant'), ['final', 'answer']);
    await page.close();
  });

  test('streamed thinking is shown once and asset paths open their asset', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onAgentEvent('thinking_delta', { text: 'Let me ' }); window.onAgentEvent('thinking_delta', { text: 'think.' });
      window.onAgentEvent('thinking', { text: 'Let me think.' });
      window.onAgentEvent('text_delta', { text: 'Edited /Game/Blueprints/BP_Player.' }); window.onAgentEvent('text_end', {});
    });
    assert.deepEqual(await texts(page, '.msg.thinking'), ['Let me think.']);
    await page.click('.asset');
    assert.deepEqual(await calls(page, 'openasset'), [['openasset', '/Game/Blueprints/BP_Player']]);
    await page.close();
  });

  test('a question is answered and a plan is approved through the bridge', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onAgentEvent('question', { question_id: 'q-1', questions: [{ question: 'Which one?', options: ['Left', 'Right'] }] });
      window.onAgentEvent('plan_ready', { title: 'Plan', plan: '1. Do it', file_path: '/tmp/p.plan.md' });
    });
    await page.click('text=Right');
    await page.click('text=Answer');
    await page.click('text=Approve and build');
    assert.deepEqual(await calls(page, 'answerquestion'), [['answerquestion', 'q-1', JSON.stringify({ 'Which one?': 'Right' }), '']]);
    assert.deepEqual(await calls(page, 'buildplan'), [['buildplan', '/tmp/p.plan.md']]);
    await page.close();
  });
});
