// The chat page alone with a fake bridge: the first minute of a new user (the empty page, the key,
// the dialogs) and the edges where a page used to hide, lose or freeze what it was given.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { UiHtml, fakeBridge, launchBrowser, openOnFakeBridge, patience, scrollToStored, texts, waitUntil } from './support.mjs';

const AxeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const SessionId = '0f0e0d0c-0b0a-4908-8706-050403020100';

describe('chat page: first minute and edges', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  const open = (answers = {}, { hasKey = true, size = { width: 1400, height: 900 } } = {}) =>
    openOnFakeBridge(browser, answers, { hasKey, model: 'Sonnet 4.6', viewport: size });
  const calls = (page, name) => page.evaluate((wanted) => window.__calls.filter((call) => call[0] === wanted), name);
  /** Whether a click at the element's centre reaches it: shown and not drawn under something else. */
  const reachable = (page, selector) => page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    if (!box.width || !box.height) return false;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return !!hit && (hit === element || element.contains(hit));
  });
  async function openFromHistory(page) {
    await page.click('#historyBtn');
    await page.click('#historyList button:has-text("Open")');
  }
  const oneSession = JSON.stringify([{ id: SessionId, title: 'Earlier talk', modified: '2026-03-04T05:06:07.000Z', turn_count: 3 }]);

  for (const size of [{ width: 1600, height: 1000 }, { width: 420, height: 800 }]) {
    test(`without a key the empty page shows how to begin at ${size.width}x${size.height}: the key, then what to ask`, async () => {
      const page = await open({ getavailablemodels: '[]' }, { hasKey: false, size });
      assert.match(await page.textContent('#stepKey'), /Set an API key for Anthropic in Settings/);
      assert.equal(await reachable(page, '#emptyOpenSettings'), true);
      await page.click('#emptyOpenSettings');
      assert.equal(await page.isVisible('#settings'), true);
      await page.keyboard.press('Escape');
      assert.equal(await reachable(page, '#emptyState .example'), true);
      await page.click('#emptyState .example');
      assert.equal(await page.inputValue('#composer'), await page.textContent('#emptyState .example'));
      assert.equal((await calls(page, 'sendmessagewithrefs')).length, 0);

      // Once the conversation has begun, the missing key is a banner above it that can still be reached.
      await page.evaluate(() => window.onUserMessageBroadcast('Hello'));
      assert.equal(await page.isVisible('#emptyState'), false);
      assert.match(await page.textContent('#keyNotice'), /No API key is set for Anthropic/);
      assert.equal(await reachable(page, '#keyNoticeOpen'), true);
      // With a key the first step says it is done.
      await page.evaluate(() => window.onInitialState('', true, true, 'Sonnet 4.6', 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false));
      assert.equal(await page.isVisible('#keyNotice'), false);
      await page.close();
    });
  }

  test('a failed tool call shows as failed while the run is live, as the replay shows it', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onAgentStarted();
      window.onAgentEvent('tool_call', { step: 1, tool: 'no_such_tool', args: {} });
      window.onAgentEvent('tool_result', { step: 1, result: '<tool_use_error>{"success":false,"error":"UNKNOWN_TOOL","message":"Unknown tool no_such_tool"}</tool_use_error>' });
      window.onAgentEvent('tool_call', { step: 2, tool: 'describe_graph', args: { blueprint_path: '/Game/BP_Missing' } });
      window.onAgentEvent('tool_result', { step: 2, result: '{"success":true,"data":{"note":"<tool_use_error> inside a value is not a failure"}}' });
    });
    assert.deepEqual(await page.$$eval('.msg.tool .state', (all) => all.map((s) => s.textContent)), ['failed', 'done']);
    await page.close();
  });

  test('a block that cannot be drawn is shown as its text, alone; the rest of the answer and of the conversation stays', async () => {
    // 3,000 nested quotes, written close together and spaced out.
    const deep = ['>'.repeat(3000) + ' deep', '> '.repeat(3000) + 'deeper'];
    const answer = 'Before **it**.\n\n' + deep[0] + '\n\nBetween *it*.\n\n' + deep[1] + '\n\nAfter **it**.';
    const entries = [
      { type: 'user_message', content: 'Quote it' },
      { type: 'assistant_message', content: [{ type: 'text', text: answer }] },
      { type: 'user_message', content: 'And then?' },
      { type: 'assistant_message', content: [{ type: 'text', text: 'Then **this**.' }] },
    ];
    const page = await open({ listsessions: oneSession, loadsession: JSON.stringify(entries) });
    const shown = () => page.$$eval('#transcript .msg.assistant .body', (bodies, quoted) => bodies.map((body) => ({
      marked: Array.from(body.querySelectorAll('strong, em')).map((e) => e.textContent),
      quotes: body.querySelectorAll('blockquote').length,
      asText: quoted.map((text) => body.textContent.includes(text)),
    })), deep);
    // The answer is drawn a frame's time of blocks at a time, the replay's older texts once near the view:
    // what is read is what the page has drawn whole.
    const drawnWhole = (count) => page.waitForFunction((expected) => {
      const answers = document.querySelectorAll('#transcript .msg.assistant');
      return answers.length === expected && Array.from(answers).every((answer) => !answer._lazy && !answer.querySelector('.tail.plain'));
    }, count);
    await page.evaluate((text) => { window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text }); window.onAgentEvent('text_end', {}); }, answer);
    const drawn = { marked: ['it', 'it', 'it'], quotes: 0, asText: [true, true] };
    await drawnWhole(1);
    assert.deepEqual(await shown(), [drawn]);

    await openFromHistory(page);
    await drawnWhole(2);
    assert.deepEqual(await texts(page, '#transcript .msg.user'), ['Quote it', 'And then?']);
    assert.deepEqual(await shown(), [drawn, { marked: ['this'], quotes: 0, asText: [false, false] }]);
    await page.close();
  });

  test('answers the parser would take seconds on or overflow its stack with are drawn, live and replayed, and the parser never fails', async () => {
    // Nested list items and quotes on one line, nesting by indentation, and emphasis marks by the thousand.
    const hostile = [
      '- '.repeat(10000) + 'listed',
      '1. '.repeat(7000) + 'numbered',
      '- > '.repeat(5000) + 'mixed',
      Array.from({ length: 200 }, (_, depth) => ' '.repeat(2 * depth) + '- level ' + depth).join('\n'),
      '*'.repeat(5000) + 'starred' + '*'.repeat(5000),
      'a_'.repeat(6000) + 'underscored',
    ];
    const entries = hostile.flatMap((text, index) => [{ type: 'user_message', content: 'Hostile ' + index }, { type: 'assistant_message', content: [{ type: 'text', text }] }]);
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.setDefaultTimeout(patience);
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    // Every parse of the page's Markdown parser is watched for a failure (a stack overflow among them).
    await page.addInitScript(() => {
      window.__parseFailures = [];
      Object.defineProperty(window, 'marked', { configurable: true, get: () => undefined, set(value) {
        class Watched extends value.Marked {
          constructor(...options) {
            super(...options);
            const parse = this.parse;
            this.parse = (...args) => { try { return parse.apply(this, args); } catch (error) { window.__parseFailures.push(String(error).slice(0, 80)); throw error; } };
          }
        }
        Object.defineProperty(window, 'marked', { value: { ...value, Marked: Watched }, writable: true, configurable: true });
      } });
    });
    await page.addInitScript(fakeBridge, { listsessions: oneSession, loadsession: JSON.stringify(entries) });
    await page.goto(pathToFileURL(UiHtml).href);
    await page.waitForFunction(() => !!(window.ue && window.ue.sorvanix));
    await page.evaluate(() => window.onInitialState('', true, true, 'Sonnet 4.6', 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false));
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
    const ends = ['listed', 'numbered', 'mixed', 'level 199', 'starred', 'underscored'];
    const shown = () => page.$$eval('#transcript .msg.assistant', (all) => all.map((m) => m.querySelector('.body').textContent));
    for (const text of hostile) {
      await page.evaluate((answer) => { window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text: answer }); window.onAgentEvent('text_end', {}); }, text);
    }
    await page.waitForFunction((count) => document.querySelectorAll('#transcript .msg.assistant').length === count && !document.querySelector('.tail.plain'), hostile.length);
    (await shown()).forEach((body, index) => assert.ok(body.includes(ends[index]), 'live ' + index + ': ' + body.slice(-80)));

    await openFromHistory(page);
    await page.waitForFunction((last) => Array.from(document.querySelectorAll('#transcript .msg.assistant')).some((m) => m.dataset.raw === last), hostile[hostile.length - 1]);
    // Each replayed text is drawn as Markdown once it is near the view.
    for (let index = 0; index < hostile.length; ++index) {
      await scrollToStored(page, '#transcript .msg.assistant', hostile[index]);
      let seen = {};
      const drawn = await waitUntil(async () => {
        seen = await page.evaluate((text) => {
          const box = document.getElementById('transcript');
          const message = Array.from(box.querySelectorAll('#transcript .msg.assistant')).find((m) => m.dataset.raw === text);
          const place = message && message.getBoundingClientRect(); const view = box.getBoundingClientRect();
          return { found: !!message, lazy: message?._lazy, text: message && !message._lazy && message.querySelector('.body').textContent,
            top: place && Math.round(place.top - view.top), height: place && Math.round(place.height), scrollTop: box.scrollTop, scrollHeight: box.scrollHeight, viewHeight: box.clientHeight };
        }, hostile[index]);
        // Texts drawn meanwhile change the heights around it: a text moved out of the drawn window is scrolled to again.
        if (!seen.found) { await scrollToStored(page, '#transcript .msg.assistant', hostile[index]); }
        return seen.text;
      }, () => `replayed text ${index} is drawn as Markdown: ${JSON.stringify({ ...seen, text: undefined })}`);
      assert.ok(drawn.includes(ends[index]), 'replayed ' + index + ': ' + drawn.slice(-80));
    }
    assert.deepEqual(await page.evaluate(() => window.__parseFailures), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a replayed conversation keeps a stopped answer with its mark, its plan card and its answered question', async () => {
    const planPath = '/Project/Saved/Sorvanix/plans/door-plan-1a2b3c4d.md';
    const entries = [
      { type: 'user_message', content: 'Plan the door' },
      { type: 'assistant_message', content: [{ type: 'tool_use', id: 'a1', name: 'ask_user', input: { questions: [{ question: 'Which side?', options: ['Left', 'Right'] }, { question: 'Name?', options: ['Door', 'Gate'] }] } }] },
      { type: 'tool_result_message', results: [{ type: 'tool_result', tool_use_id: 'a1', content: JSON.stringify({ success: true, answered: true, answers: { 'Which side?': 'Right', 'Name?': 'Portal' } }) }] },
      { type: 'assistant_message', content: [{ type: 'tool_use', id: 'p1', name: 'exit_plan_mode', input: { body: '# Door plan\n\n1. Add a **trigger**' } }] },
      { type: 'tool_result_message', results: [{ type: 'tool_result', tool_use_id: 'p1', content: JSON.stringify({ success: true, status: 'ready_for_approval', file_path: planPath }) }] },
      { type: 'session_meta', status: 'completed', stop_reason: 'plan_ready' },
      { type: 'user_message', content: 'Now write it out' },
      { type: 'assistant_message', stopped: true, content: [{ type: 'text', text: 'Half of the ans' }] },
      { type: 'session_meta', status: 'aborted', stop_reason: 'aborted' },
      { type: 'user_message', content: 'Stop at once' },
      { type: 'session_meta', status: 'aborted', stop_reason: 'aborted' },
    ];
    const page = await open({ listsessions: oneSession, loadsession: JSON.stringify(entries) });
    await openFromHistory(page);
    await page.waitForSelector('#transcript .msg.plan');
    assert.deepEqual(await page.$$eval('.question [role=radio]', (all) => all.map((b) => [b.textContent, b.getAttribute('aria-checked'), b.disabled])),
      [['Left', 'false', true], ['Right', 'true', true], ['Door', 'false', true], ['Gate', 'false', true]]);
    assert.deepEqual(await page.$$eval('.question input', (all) => all.map((i) => i.value)), ['', 'Portal']);
    assert.equal(await page.textContent('.msg.plan h4'), 'Door plan');
    assert.equal(await page.textContent('.msg.plan .body strong'), 'trigger');
    await page.click('.msg.plan button:has-text("Approve and build")');
    assert.deepEqual(await calls(page, 'buildplan'), [['buildplan', planPath]]);
    assert.deepEqual(await page.$$eval('#transcript .msg.assistant:not(.question):not(.plan):not(.todos)', (all) => all.map((m) => [m.dataset.raw, m.querySelector('.stopped')?.textContent])),
      [['Half of the ans', 'Stopped'], ['', 'Stopped']]);
    await page.close();
  });

  test('choosing another conversation shows that it is loading at once, not the previous one', async () => {
    const page = await open({ listsessions: oneSession, loadsession: JSON.stringify([{ type: 'user_message', content: 'Stored question' }]), __held: ['loadsession'] });
    await page.evaluate(() => { window.onUserMessageBroadcast('On screen before'); });
    await openFromHistory(page);
    await page.waitForSelector('#transcript .loading');
    assert.deepEqual(await texts(page, '#transcript .msg'), []);
    assert.equal(await page.isVisible('#emptyState'), false);
    await page.evaluate(() => window.__release.loadsession());
    await page.waitForFunction(() => !document.querySelector('#transcript .loading'));
    assert.deepEqual(await texts(page, '#transcript .msg.user'), ['Stored question']);
    await page.close();
  });

  test('a retry wait announced earlier counts down only what is left of it', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onAgentStarted();
      window.onAgentEvent('retry', { attempt: 1, max_retries: 5, delay_ms: 60000, status: 529, error_type: 'overloaded_error', announced_at_ms: Date.now() - 40000 });
    });
    const seconds = Number((await page.textContent('.retrying')).match(/retrying in (\d+) s/)[1]);
    assert.ok(seconds <= 20 && seconds > 0, String(seconds));
    await page.close();
  });

  test('keys of an input method composition stay with it: Escape does not stop the run, Enter does not pick', async () => {
    const assets = JSON.stringify([{ path: '/Game/BP_Door.BP_Door', name: 'BP_Door', class: 'Blueprint' }]);
    const page = await open({ searchassets: assets });
    await page.evaluate(() => window.onAgentStarted());
    await page.type('#composer', 'Open @BP');
    await page.waitForSelector('#picker div');
    const composing = (key) => page.evaluate((name) => {
      const box = document.getElementById('composer'); box.focus();
      box.dispatchEvent(new KeyboardEvent('keydown', { key: name, isComposing: true, keyCode: 229, bubbles: true, cancelable: true }));
    }, key);
    await composing('Enter');
    await composing('Escape');
    assert.equal(await page.inputValue('#composer'), 'Open @BP');
    assert.equal(await page.isVisible('#picker'), true);
    assert.equal((await calls(page, 'abort')).length, 0);
    assert.equal((await calls(page, 'enqueuemessage')).length, 0);
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#composer'), 'Open @BP_Door ');
    await page.close();
  });

  test('the @-picker scrolls with its selection', async () => {
    const assets = JSON.stringify(Array.from({ length: 40 }, (_, index) => ({ path: `/Game/BP_${index}.BP_${index}`, name: `BP_${index}`, class: 'Blueprint' })));
    const page = await open({ searchassets: assets });
    await page.type('#composer', '@BP');
    await page.waitForSelector('#picker div');
    for (let step = 0; step < 30; ++step) { await page.keyboard.press('ArrowDown'); }
    const placed = await page.$eval('#picker', (list) => {
      const selected = list.querySelector('.sel').getBoundingClientRect(); const box = list.getBoundingClientRect();
      return { name: list.querySelector('.sel').textContent, inside: selected.top >= box.top - 1 && selected.bottom <= box.bottom + 1 };
    });
    assert.deepEqual(placed, { name: 'BP_30  (Blueprint)', inside: true });
    for (let step = 0; step < 30; ++step) { await page.keyboard.press('ArrowUp'); }
    assert.equal(await page.$eval('#picker', (list) => list.querySelector('.sel').getBoundingClientRect().top >= list.getBoundingClientRect().top - 1), true);
    await page.close();
  });

  test('a dialog takes the focus, keeps it while Tab goes round, and gives it back', async () => {
    const page = await open({ getavailablemodels: '[]', listsessions: oneSession });
    for (const [opener, dialog] of [['#settingsBtn', '#settings'], ['#historyBtn', '#history']]) {
      await page.focus(opener);
      await page.keyboard.press('Enter');
      await page.waitForSelector(dialog + ':not([hidden])');
      assert.equal(await page.$eval(dialog + ' [role=dialog]', (d) => d.getAttribute('aria-modal')), 'true');
      const inside = () => page.evaluate((id) => document.querySelector(id).contains(document.activeElement), dialog);
      assert.equal(await inside(), true, dialog);
      for (let step = 0; step < 25; ++step) {
        await page.keyboard.press(step % 3 ? 'Tab' : 'Shift+Tab');
        assert.equal(await inside(), true, dialog + ' after ' + step);
      }
      await page.keyboard.press('Escape');
      assert.equal(await page.isVisible(dialog), false);
      assert.equal(await page.evaluate(() => '#' + document.activeElement.id), opener);
    }
    await page.close();
  });

  test('axe finds no serious or critical problem on the empty page, a conversation and the dialogs', async () => {
    const page = await open({ getavailablemodels: '[]', listsessions: oneSession }, { hasKey: false });
    await page.addScriptTag({ path: AxeScript });
    const problems = async (state) => {
      const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')));
      assert.deepEqual(found, [], state);
    };
    await problems('empty page');
    await page.evaluate(() => {
      window.onInitialState('/Game/BP_Door', true, true, 'Sonnet 4.6', 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false);
      window.onUserMessageBroadcast('Make the door open');
      window.onAgentStarted();
      window.onAgentEvent('tool_call', { step: 1, tool: 'describe_graph', args: { blueprint_path: '/Game/BP_Door' } });
      window.onAgentEvent('tool_result', { step: 1, result: { success: true, data: { nodes: 9 } } });
      window.onAgentEvent('text_delta', { text: 'Done:\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n```cpp\n' + 'int Value = 1; // a long line '.repeat(20) + '\n```\n' });
      window.onAgentEvent('text_end', {});
      window.onAgentEvent('question', { question_id: 'q', questions: [{ question: 'Which side?', options: ['Left', 'Right'] }] });
      window.onAgentEvent('todos', { todos: [{ content: 'Link it', status: 'in_progress' }] });
      window.onQueueState([{ id: 'q1', text: 'Then add a sound' }]);
      window.onDiffReady(3, false, '/Game/BP_Door.BP_Door');
    });
    await page.waitForFunction(() => !!document.querySelector('.codeblock pre'));
    await problems('conversation');
    await page.click('#settingsBtn');
    await problems('settings');
    await page.keyboard.press('Escape');
    await page.click('#historyBtn');
    await page.waitForSelector('#historyList .history-item');
    await problems('history');
    await page.close();
  });

  test('direction controls show as what they are in titles, tool cards, to-dos and questions; images show as marks and links, never loaded', async () => {
    const stored = [{ type: 'user_message', content: 'Stored with one', images: [{ media_type: 'image/png', data: 'iVBORw0KGgo=' }] }];
    const page = await open({ loadtabstate: JSON.stringify({ tabs: [{ id: SessionId, title: 'Pay \u202Eexe.pdf' }], active: 0 }), loadsession: JSON.stringify(stored) });
    await page.waitForSelector('#transcript .msg.user');
    const raw = /[\u202A-\u202E\u2066-\u2069]/;
    await page.evaluate(() => {
      window.onAgentEvent('tool_call', { step: 1, tool: 'read\u2067_tool', args: { asset_path: '/Game/\u202EgnP.exe' } });
      window.onAgentEvent('tool_result', { step: 1, result: '{"success":true,"data":"\u202Ddone"}' });
      window.onAgentEvent('todos', { todos: [{ content: 'Rename \u202Efdp.exe', status: 'pending' }] });
      window.onAgentEvent('question', { question_id: 'q-b', questions: [{ question: 'Open \u202Efdp.exe?', options: ['Yes \u202Eexe.pdf', 'No'] }] });
      window.onAgentEvent('text_delta', { text: 'See ![the \u202Eplan](https://example.com/plan.png) and ![local](file:///etc/x.png).' });
      window.onAgentEvent('text_end', {});
      window.onUserMessageBroadcast('Look at these', '0f0e0d0c-0b0a-4908-8706-050403020100', 2);
    });
    const shownTexts = await page.evaluate(() => [
      document.querySelector('.tab .title').textContent, document.querySelector('.tab .title').title,
      ...Array.from(document.querySelectorAll('.msg.tool .name, .msg.tool .target, .msg.tool .args, .msg.tool .result, .todo, .question .q, .question button[role=radio]'), (e) => e.textContent),
      ...Array.from(document.querySelectorAll('.question [aria-label]'), (e) => e.getAttribute('aria-label')),
    ]);
    assert.equal(shownTexts.length, 12, shownTexts.join('\n'));
    shownTexts.forEach((text) => assert.ok(!raw.test(text), JSON.stringify(text)));
    assert.equal(shownTexts[0], 'Pay \u27e8U+202E\u27e9exe.pdf');
    assert.ok(shownTexts.includes('Yes \u27e8U+202E\u27e9exe.pdf'), shownTexts.join('\n'));
    // The answer is the option as the model wrote it.
    await page.click('.question button[role=radio] >> nth=0');
    await page.click('.question button.primary');
    assert.deepEqual((await calls(page, 'answerquestion'))[0].slice(1, 3), ['q-b', JSON.stringify({ 'Open \u202Efdp.exe?': 'Yes \u202Eexe.pdf' })]);

    // A Markdown image is its alt text and its address; only a web address is a link.
    assert.equal(await page.$$eval('#transcript img', (all) => all.length), 0);
    const answer = await page.$eval('#transcript .msg.assistant:not(.todos):not(.question) .body', (body) => ({ text: body.textContent, links: Array.from(body.querySelectorAll('a'), (a) => a.getAttribute('href')) }));
    assert.ok(answer.text.includes('Image: the \u27e8U+202E\u27e9plan (https://example.com/plan.png)'), answer.text);
    assert.ok(answer.text.includes('Image: local (file:///etc/x.png)'), answer.text);
    assert.deepEqual(answer.links, ['https://example.com/plan.png']);
    await page.click('#transcript .msg.assistant a');
    assert.deepEqual(await calls(page, 'openinbrowser'), [['openinbrowser', 'https://example.com/plan.png']]);

    // A message sent with pasted pictures says so, replayed and live.
    assert.deepEqual(await page.$$eval('#transcript .msg.user', (all) => all.map((m) => m.querySelector('.attached')?.textContent)), ['🖼 1 image attached', '🖼 2 images attached']);
    await page.close();
  });

  for (const size of [{ width: 1600, height: 1000 }, { width: 420, height: 800 }]) {
    test(`every control has a name at ${size.width}x${size.height} (axe, dialogs open or closed); a skip link leads to the message box; Settings starts at the key, which Enter saves`, async () => {
      const page = await open({ getavailablemodels: '[]', listsessions: oneSession, setapikey: '{"value":"","saved":true}', hasapikey: true, getmodel: 'claude-sonnet-4-6' }, { hasKey: false, size });
      await page.addScriptTag({ path: AxeScript });
      const problems = async (state) => {
        const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
          .filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', ')));
        assert.deepEqual(found, [], state);
      };
      // The first Tab stop is the skip link; it leads to the message box.
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'skipToComposer');
      assert.equal(await reachable(page, '#skipToComposer'), true);
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'composer');

      // A send without a key leaves its card; the conversation also holds a task list, an image and a question.
      await page.fill('#composer', 'Hello');
      await page.keyboard.press('Enter');
      await page.evaluate(() => {
        window.onAgentEvent('error', { type: 'error', code: 'no_api_key', error_code: 'no_api_key', message: 'No Anthropic API key configured. Open Settings to add one.' });
        window.onAgentEvent('text_delta', { text: 'Plan:\n\n- [x] read the graph\n- [ ] link the door\n\n![diagram](https://example.com/d.png)\n' });
        window.onAgentEvent('text_end', {});
        window.onAgentEvent('question', { question_id: 'q', questions: [{ question: 'Which side?', options: ['Left', 'Right'] }] });
      });
      await page.waitForFunction(() => !document.querySelector('#transcript .msg.assistant .tail.plain'));
      assert.deepEqual(await page.$$eval('#transcript input[type=checkbox]', (boxes) => boxes.map((box) => box.getAttribute('aria-label'))), ['read the graph', 'link the door']);
      await problems('conversation');


      // Settings opens on the key field; Enter there saves the key, and the stale "no key" card goes.
      await page.click('#settingsBtn');
      await page.waitForSelector('#settings:not([hidden])');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'keyInput');
      await problems('settings');
      await page.keyboard.type('sk-typed');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('keyNote').textContent === 'Key saved.');
      assert.deepEqual(await calls(page, 'setapikey'), [['setapikey', 'sk-typed']]);
      assert.equal(await page.$$eval('#transcript .msg.error', (cards) => cards.length), 0);
      await page.keyboard.press('Escape');
      // So does one left when a run then starts.
      await page.evaluate(() => window.onAgentEvent('error', { type: 'error', code: 'no_api_key', message: 'No Anthropic API key configured. Open Settings to add one.' }));
      assert.equal(await page.$$eval('#transcript .msg.error', (cards) => cards.length), 1);
      await page.evaluate(() => window.onUserMessageBroadcast('Hello'));
      assert.equal(await page.$$eval('#transcript .msg.error', (cards) => cards.length), 0);
      await page.click('#historyBtn');
      await page.waitForSelector('#historyList .history-item');
      await problems('history');
      await page.close();
    });
  }

  test('smaller edges: question Enter, undo past a pick, saved tabs, history facts, review dismissal, copy button, direction marks, inputs, key window', async () => {
    const assets = JSON.stringify([{ path: '/Game/BP_Door.BP_Door', name: 'BP_Door', class: 'Blueprint' }]);
    const saved = JSON.stringify({ tabs: [{ id: SessionId, title: 'Kept' }, { id: '', title: '' }, { id: '', title: '' }, { id: '1f0e0d0c-0b0a-4908-8706-050403020100', title: 'Also kept' }], active: 3 });
    const page = await open({ searchassets: assets, loadtabstate: saved, listsessions: oneSession, getavailablemodels: '[]', loadsession: '[]' });

    // A page opened afresh takes the saved conversations, not the empty new chats of earlier pages.
    assert.deepEqual(await page.$$eval('#tabs .tab .title', (all) => all.map((t) => [t.textContent, t.getAttribute('aria-current')])), [['Kept', null], ['Also kept', 'page']]);

    // Enter in a question's own answer sends it.
    await page.evaluate(() => window.onAgentEvent('question', { question_id: 'q-7', questions: [{ question: 'Name?', options: ['Door'] }] }));
    await page.fill('.question input', 'Gate');
    await page.press('.question input', 'Enter');
    assert.deepEqual(await calls(page, 'answerquestion'), [['answerquestion', 'q-7', JSON.stringify({ 'Name?': 'Gate' }), '1f0e0d0c-0b0a-4908-8706-050403020100']]);

    // Undo takes back an @-pick and goes on past it.
    await page.click('#composer');
    await page.type('#composer', 'Fix @BP');
    await page.waitForSelector('#picker div');
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#composer'), 'Fix @BP_Door ');
    await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#composer'), 'Fix @BP');
    for (let step = 0; step < 10 && await page.inputValue('#composer'); ++step) { await page.keyboard.press('Control+z'); }
    assert.equal(await page.inputValue('#composer'), '');

    // History rows say when and how long.
    await page.click('#historyBtn');
    assert.match(await page.textContent('#historyList .history-item .facts'), /^2026-03-0\d \d\d:\d\d · 3 turns$/);
    await page.keyboard.press('Escape');

    // A rejected review's banner can be put away; a pending one cannot.
    await page.evaluate(() => window.onDiffReady(2, false));
    assert.equal(await page.isVisible('#dismissReview'), false);
    await page.evaluate(() => window.onDiffResolved('rejected', true, 0));
    await page.click('#dismissReview');
    assert.equal(await page.isVisible('#reviewBanner'), false);

    // Model text: a direction override is shown, not obeyed; only a task list's disabled box is an input.
    await page.evaluate(() => {
      window.onAgentEvent('text_delta', { text: 'Pay \u202Eevil\u202C now\n\n- [x] done\n\n```\n' + 'x'.repeat(400) + 'END\n```\n' });
      window.onAgentEvent('text_end', {});
    });
    await page.waitForFunction(() => !document.querySelector('#transcript .msg.assistant .tail.plain'));
    const body = await page.$eval('#transcript .msg.assistant:last-of-type .body', (b) => ({ text: b.textContent, inputs: Array.from(b.querySelectorAll('input')).map((i) => [i.type, i.disabled]) }));
    assert.ok(!/[\u202A-\u202E\u2066-\u2069]/.test(body.text), 'no direction control is left in the shown text');
    assert.ok(body.text.includes('\u27e8U+202E\u27e9evil'), body.text);
    assert.deepEqual(body.inputs, [['checkbox', true]]);

    // Scrolled to its end, a long code line is not under the Copy button.
    const clear = await page.$eval('#transcript .msg.assistant:last-of-type .codeblock', (box) => {
      const pre = box.querySelector('pre'); pre.scrollLeft = pre.scrollWidth;
      const text = pre.querySelector('code').firstChild; const range = document.createRange();
      range.setStart(text, text.length - 4); range.setEnd(text, text.length - 1);
      return range.getBoundingClientRect().right <= box.querySelector('.copy').getBoundingClientRect().left;
    });
    assert.equal(clear, true);

    // The key window opens in place of Settings.
    await page.click('#settingsBtn');
    await page.click('#allKeys');
    assert.equal(await page.isVisible('#settings'), false);
    assert.equal((await calls(page, 'opensettings')).length, 1);
    await page.close();
  });
});
