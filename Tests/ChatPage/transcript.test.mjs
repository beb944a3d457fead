// The chat page alone with a fake bridge: what the transcript shows (Markdown, tool cards, replay,
// errors, questions) and how the page's controls behave (Escape, chips, settings, the queue).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { UiHtml, fakeBridge, launchBrowser, patience, texts } from './support.mjs';

describe('chat page transcript and controls', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  async function open(answers = {}, hasKey = true, size = { width: 1400, height: 900 }, beforeLoad = async () => {}) {
    const page = await browser.newPage({ viewport: size });
    page.setDefaultTimeout(patience);
    await beforeLoad(page);
    await page.addInitScript(fakeBridge, answers);
    await page.goto(pathToFileURL(UiHtml).href);
    await page.waitForFunction(() => !!(window.ue && window.ue.sorvanix));
    await page.evaluate((key) => window.onInitialState('', true, key, 'Sonnet 4.6', 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false), hasKey);
    if (!(answers.__held || []).includes('loadtabstate')) {
      await page.waitForFunction(() => document.body.dataset.ready === 'true');
    }
    return page;
  }
  const calls = (page, name) => page.evaluate((wanted) => window.__calls.filter((call) => call[0] === wanted), name);

  test('Escape closes the topmost dialog first and stops the run only when none is open', async () => {
    const page = await open({ getavailablemodels: '[]', listsessions: '[]' });
    await page.evaluate(() => { window.onAgentStarted(); window.onAgentEvent('text_delta', { text: 'partial answer' }); });
    await page.click('#settingsBtn');
    await page.waitForSelector('#settings:not([hidden])');
    // History opened over Settings (from a shortcut of the editor, say): two dialogs at once.
    await page.evaluate(() => document.getElementById('historyBtn').click());
    await page.waitForSelector('#history:not([hidden])');
    const steps = [
      ['history', { settings: true, history: false }, 0],
      ['settings', { settings: false, history: false }, 0],
      ['run', { settings: false, history: false }, 1],
    ];
    for (const [name, shown, aborts] of steps) {
      await page.keyboard.press('Escape');
      assert.deepEqual({ settings: await page.isVisible('#settings'), history: await page.isVisible('#history') }, shown, name);
      assert.equal((await calls(page, 'abort')).length, aborts, name);
    }
    // What streamed is drawn at the page's next frame.
    await page.waitForFunction(() => document.querySelector('.msg.assistant')?.dataset.raw === 'partial answer');
    await page.close();
  });

  test('each message is an article named for who wrote it', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onUserMessageBroadcast('Read the door', '');
      window.onAgentStarted();
      window.onAgentEvent('thinking', { text: 'The door first.' });
      window.onAgentEvent('tool_call', { step: 1, tool: 'read_blueprint', args: { blueprint_path: '/Game/BP_Door' } });
      window.onAgentEvent('text_delta', { text: 'It opens inwards.' });
      window.onAgentEvent('error', { message: 'Something failed' });
    });
    const articles = page.getByRole('main', { name: 'Conversation' }).getByRole('article');
    assert.deepEqual(await articles.evaluateAll((elements) => elements.map((element) => element.getAttribute('aria-label'))),
      ['You', 'Sorvan, reasoning', 'Sorvan, tool read_blueprint', 'Sorvan', 'Error']);
    await page.getByRole('article', { name: 'Sorvan', exact: true }).getByText('It opens inwards.').waitFor();
    await page.close();
  });

  test('a conversation from History shows what the live run showed', async () => {
    const entries = [
      { type: 'session_start', session_id: '0f0e0d0c-0b0a-4908-8706-050403020100' },
      { type: 'user_message', content: '<references>\n- /Game/BP_Door (Blueprint)\n</references>\n\nOpen the door' },
      { type: 'assistant_message', content: [{ type: 'text', text: 'Planning.' }, { type: 'tool_use', id: 't1', name: 'update_todos', input: { todos: [{ content: 'Read it', status: 'completed' }, { content: 'Edit it', status: 'in_progress' }] } }] },
      { type: 'tool_result_message', results: [{ type: 'tool_result', tool_use_id: 't1', content: '{"success":true}' }] },
      { type: 'assistant_message', content: [{ type: 'tool_use', id: 't2', name: 'describe_graph', input: { blueprint_path: '/Game/BP_Door' } }, { type: 'tool_use', id: 't3', name: 'edit_graph', input: { blueprint_path: '/Game/BP_Door' } }] },
      { type: 'tool_result_message', results: [{ type: 'tool_result', tool_use_id: 't2', content: '{"success":true,"data":{}}' }, { type: 'tool_result', tool_use_id: 't3', content: '{"success":true,"data":{"results":[{"success":false}]}}' }] },
      { type: 'user_message', synthetic: true, content: 'continue' },
      { type: 'user_message', content: 'Implement this approved plan. The plan file is at /p/Plans/door.plan.md.\n\n# Door plan\n1. Do it' },
    ];
    const sessions = JSON.stringify([{ id: '0f0e0d0c-0b0a-4908-8706-050403020100', title: 'Open the door' }]);
    const page = await open({ listsessions: sessions, loadsession: JSON.stringify(entries) });
    await page.click('#historyBtn');
    await page.click('#historyList button:has-text("Open")');
    await page.waitForSelector('.msg.tool');
    assert.deepEqual(await texts(page, '.msg.user'), ['Open the door', 'Approved the plan (door.plan.md)']);
    assert.deepEqual(await page.$$eval('.msg.tool', (cards) => cards.map((card) => [card.querySelector('.name').textContent, card.querySelector('.target').textContent, card.querySelector('.state').textContent])),
      [['describe_graph', '/Game/BP_Door', 'done'], ['edit_graph', '/Game/BP_Door', 'failed']]);
    assert.deepEqual(await page.$$eval('.todos .todo', (lines) => lines.map((line) => line.textContent)), ['✓ Read it', '▶ Edit it']);
    assert.equal(await page.$$eval('.msg.tool.running', (cards) => cards.length), 0);
    assert.equal(await page.$$eval('.tab.active .title', (tabs) => tabs[0].textContent), 'Open the door');
    await page.close();
  });

  test('Markdown renders headings, lists, tables, quotes and code that scrolls on its own with a copy button', async () => {
    const page = await open();
    const answer = ['# Title', '', 'Some *italic* and **bold** text with `code`.', '', '- one', '- two', '', '1. first', '', '> quoted',
      '', '| A | B |', '|---|---|', '| 1 | 2 |', '', '```cpp', 'int Value = ' + 'x'.repeat(600) + ';', '```', '', '<b>raw html</b> stays text'].join('\n');
    await page.evaluate((text) => { window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text }); window.onAgentEvent('text_end', {}); }, answer);
    await page.waitForFunction(() => !document.querySelector('.msg.assistant .tail.plain'));
    const found = await page.$eval('.msg.assistant .body', (body) => ({
      tags: ['h1', 'em', 'strong', 'code', 'ul li', 'ol li', 'blockquote', 'table td', 'pre', 'b'].map((selector) => body.querySelectorAll(selector).length),
      text: body.textContent,
    }));
    assert.deepEqual(found.tags, [1, 1, 1, 2, 2, 1, 1, 2, 1, 0]);
    assert.ok(found.text.includes('<b>raw html</b> stays text'));
    const widths = await page.evaluate(() => { const t = document.getElementById('transcript'); const pre = document.querySelector('.codeblock pre'); return [t.scrollWidth <= t.clientWidth, pre.scrollWidth > pre.clientWidth]; });
    assert.deepEqual(widths, [true, true]);
    await page.click('.codeblock .copy', { force: true });
    assert.equal((await calls(page, 'setclipboard'))[0][1], 'int Value = ' + 'x'.repeat(600) + ';\n');
    assert.equal(await page.textContent('.codeblock .copy'), 'Copied');
    await page.close();
  });

  // The streamed answer is drawn block by block; what it ends as is what the whole text gives when a
  // stored conversation shows it: loose lists stay one list, code keeps its blank lines.
  test('an answer streamed in small pieces ends as the same Markdown as the whole text', async () => {
    const answer = ['# Plan', '', 'Intro with **bold** and a path /Game/BP_Door.', '', '- one', '', '- two', '  ', '  still two', '', '1. first', '', '2. second', '',
      '```cpp', 'int A = 1;', '', 'int B = 2;', '```', '', '| A | B |', '|---|---|', '| 1 | 2 |', '', '> quoted', '', '    indented code', '', '    more code', '', 'The end.'].join('\n');
    const entries = [{ type: 'session_start', session_id: '0f0e0d0c-0b0a-4908-8706-050403020101' }, { type: 'user_message', content: 'Plan it' },
      { type: 'assistant_message', content: [{ type: 'text', text: answer }] }];
    const sessions = JSON.stringify([{ id: '0f0e0d0c-0b0a-4908-8706-050403020101', title: 'Plan it' }]);
    const page = await open({ listsessions: sessions, loadsession: JSON.stringify(entries) });
    // The last answer's blocks, whether drawn piece by piece (settled blocks, then the open one) or at once.
    const drawn = () => page.$$eval('.msg.assistant .body', (bodies) => Array.from(bodies[bodies.length - 1]
      .querySelectorAll(':scope > .settled > .block > *, :scope > .tail > *, :scope > :not(.settled):not(.tail)')).map((element) => element.outerHTML).join(''));
    for (const size of [2, 7, 40]) {
      // One piece a frame, so the page draws the answer as it grows.
      await page.evaluate(async ({ text, size }) => {
        window.onAgentEvent('text_start', {});
        for (let at = 0; at < text.length; at += size) {
          window.onAgentEvent('text_delta', { text: text.slice(at, at + size) });
          await new Promise((resolve) => requestAnimationFrame(resolve));
        }
        window.onAgentEvent('text_end', {});
      }, { text: answer, size });
      await page.waitForFunction(() => !document.querySelector('.msg.assistant .tail.plain'));
      const streamed = await drawn();
      await page.click('#historyBtn');
      await page.click('#historyList button:has-text("Open")');
      await page.waitForFunction(() => document.querySelectorAll('.msg.assistant').length === 1 && !document.querySelector('.msg.assistant .settled'));
      assert.equal(streamed, await drawn(), 'pieces of ' + size);
      assert.equal(await page.$$eval('.msg.assistant ul, .msg.assistant ol', (lists) => lists.length), 2);
    }
    await page.close();
  });

  test('a big table and a very long word are drawn as the parser draws them, however they arrive', async () => {
    // Rows of words, paths and inner underscores are built without the parser; the others go through it.
    const rows = [];
    for (let index = 0; index < 150; ++index) {
      rows.push(index % 7 === 3 ? `| **Bold_${index}** | \`code\` | _x_ |` : index % 11 === 5 ? `|K2Node_${index}|  spaced  |/Game/BP_${index}.BP_${index}|extra|`
        : index % 13 === 1 ? '| short |' : `| K2Node_CallFunction_${index} | Target ${'y'.repeat(index % 90)} | /Game/Blueprints/BP_Door_${index % 50} |`);
    }
    const head = '| Node | Pin | Value |\n|:---|:---:|---:|\n';
    const word = 'Segment_'.repeat(400);
    const page = await open();
    const drawn = await page.evaluate(async ({ head, rows, word }) => {
      const answers = [head + rows.join('\n') + '\n', head + rows.slice(0, 75).join('\n') + '\n\n' + head + rows.slice(75).join('\n') + '\n'];
      for (const [index, text] of answers.entries()) {
        window.onAgentEvent('text_start', {});
        for (let at = 0; at < text.length; at += 997 * (index + 1)) { window.onAgentEvent('text_delta', { text: text.slice(at, at + 997 * (index + 1)) }); await new Promise((resolve) => requestAnimationFrame(resolve)); }
        window.onAgentEvent('text_end', {});
      }
      window.onAgentEvent('text_start', {});
      window.onAgentEvent('text_delta', { text: 'Encoded: ' + word + ' end' });
      window.onAgentEvent('text_end', {});
      while (document.querySelector('[data-filling], .tail.plain')) { await new Promise((resolve) => requestAnimationFrame(resolve)); }
      const messages = document.querySelectorAll('.msg.assistant');
      const bodies = (message) => Array.from(message.querySelectorAll('tbody')).map((body) => body.innerHTML).join('');
      return { streamed: bodies(messages[0]), small: bodies(messages[1]), word: messages[2].querySelector('.longrun').textContent, chunks: messages[2].querySelectorAll('.longrun > .chunk').length };
    }, { head, rows, word });
    assert.equal(drawn.streamed, drawn.small);
    assert.equal((drawn.small.match(/<tr>/g) || []).length, 150);
    assert.equal(drawn.word, word);
    assert.equal(drawn.chunks, 2);
    await page.close();
  });

  test('however busy the machine, every frame draws something: a streamed answer with a big table and replayed texts end drawn whole', async () => {
    const table = ['| A | B |', '|---|---|', ...Array.from({ length: 300 }, (_, index) => `| row ${index} | cell |`)].join('\n');
    const answer = 'First **one**.\n\nSecond *two*.\n\n' + table + '\n\nLast **three**.';
    const stored = ['Stored **a**', 'Stored **b**', 'Stored **c**'];
    const entries = stored.flatMap((text, index) => [{ type: 'user_message', content: 'Question ' + index }, { type: 'assistant_message', content: [{ type: 'text', text }] }]);
    const page = await open({ listsessions: JSON.stringify([{ id: '0f0e0d0c-0b0a-4908-8706-050403020102', title: 'Question 0' }]), loadsession: JSON.stringify(entries) });
    // Every look at the clock finds a frame's time gone, as on a machine whose cores are all busy.
    await page.evaluate(() => { const real = performance.now.bind(performance); let spent = 0; performance.now = () => real() + (spent += 50); });
    await page.evaluate((text) => { window.onAgentEvent('text_start', {}); window.onAgentEvent('text_delta', { text }); window.onAgentEvent('text_end', {}); }, answer);
    await page.waitForFunction(() => {
      const message = document.querySelector('#transcript .msg.assistant');
      return !message.querySelector('.tail.plain, [data-filling]') && message.querySelectorAll('tbody tr').length === 300;
    });
    assert.deepEqual(await page.$$eval('#transcript .msg.assistant :is(strong, em)', (marks) => marks.map((mark) => mark.textContent)), ['one', 'two', 'three']);
    await page.click('#historyBtn');
    await page.click('#historyList button:has-text("Open")');
    await page.waitForFunction((count) => {
      const answers = document.querySelectorAll('#transcript .msg.assistant');
      return answers.length === count && Array.from(answers).every((message) => !message._lazy);
    }, stored.length);
    assert.deepEqual(await page.$$eval('#transcript .msg.assistant strong', (marks) => marks.map((mark) => mark.textContent)), ['a', 'b', 'c']);
    await page.close();
  });

  test('a retried model call counts down until its next attempt; what follows takes its place', async () => {
    const page = await open();
    const lines = () => page.$$eval('#transcript .retrying, #transcript .working', (all) => all.map((line) => line.className + ': ' + line.textContent));
    await page.evaluate(() => { window.onAgentStarted(); window.onAgentEvent('retry', { type: 'retry', attempt: 2, max_retries: 5, delay_ms: 60000, status: 429, error_type: 'rate_limit_error' }); });
    assert.deepEqual(await lines(), ['retrying: The model call failed (rate_limit_error, HTTP 429); retrying in 60 s (retry 2 of 5)']);
    await page.evaluate(() => window.onAgentEvent('text_delta', { text: 'Back.' }));
    assert.deepEqual(await lines(), []);
    // A wait that ends shows the model at work again; the end of the run clears a wait still counting.
    await page.evaluate(() => window.onAgentEvent('retry', { type: 'retry', attempt: 3, max_retries: 5, delay_ms: 300, status: 0, error_type: 'connection_error' }));
    assert.deepEqual(await lines(), ['retrying: The model call failed (connection_error); retrying in 1 s (retry 3 of 5)']);
    await page.waitForFunction(() => !document.querySelector('#transcript .retrying') && !!document.querySelector('#transcript .working'));
    await page.evaluate(() => { window.onAgentEvent('retry', { type: 'retry', attempt: 4, max_retries: 5, delay_ms: 60000, status: 529, error_type: 'overloaded_error' }); window.onAgentEvent('done', { status: 'completed' }); window.onAgentStopped(false); });
    assert.deepEqual(await lines(), []);
    await page.close();
  });

  test('tool calls are compact cards: running, done with a duration, failed, details on demand', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.onAgentStarted();
      window.onAgentEvent('tool_call', { step: 1, tool: 'compile', args: { blueprint_path: '/Game/BP_A' } });
      window.onAgentEvent('tool_call', { step: 2, tool: 'edit_graph', args: { blueprint_path: '/Game/BP_B' } });
      window.onAgentEvent('tool_call', { step: 3, tool: 'search_assets', args: { query: 'door' } });
      window.onAgentEvent('tool_result', { step: 1, result: { success: true } });
      window.onAgentEvent('tool_result', { step: 2, result: { success: true, data: { results: [{ success: false, error: 'bad pin' }] } } });
    });
    const cards = () => page.$$eval('.msg.tool', (all) => all.map((card) => [card.className.replace('msg tool ', ''), card.querySelector('.state').textContent, card.querySelector('.duration').textContent !== '']));
    assert.deepEqual(await cards(), [['done', 'done', true], ['failed', 'failed', true], ['running', 'running', false]]);
    assert.equal(await page.isVisible('.msg.tool .result'), false);
    await page.click('.msg.tool.failed summary');
    assert.match(await page.textContent('.msg.tool.failed .result'), /bad pin/);
    assert.equal(await page.isVisible('.msg.tool.failed .result'), true);
    await page.evaluate(() => { window.onAgentEvent('done', { status: 'aborted' }); window.onAgentStopped(false); });
    assert.deepEqual((await cards())[2].slice(0, 2), ['failed', 'stopped']);
    await page.close();
  });

  test('the model is shown working, a stopped answer keeps its text, errors offer their suggestions and a retry', async () => {
    const page = await open();
    await page.fill('#composer', 'Build the door');
    await page.keyboard.press('Enter');
    await page.evaluate(() => { window.onUserMessageBroadcast('Build the door'); window.onAgentStarted(); });
    assert.equal(await page.isVisible('.working'), true);
    await page.evaluate(() => { window.onAgentEvent('text_delta', { text: 'Half an ans' }); window.onAgentEvent('done', { status: 'aborted' }); window.onAgentStopped(false); });
    assert.equal(await page.isVisible('.working'), false);
    assert.deepEqual(await page.$$eval('.msg.assistant', (all) => all.map((m) => [m.dataset.raw, m.querySelector('.stopped')?.textContent])), [['Half an ans', 'Stopped']]);
    await page.evaluate(() => window.onAgentEvent('error', { message: 'The service is overloaded.', error_code: 'overloaded', suggestions: ['Wait a minute', 'Pick another model'] }));
    assert.deepEqual(await page.$$eval('.msg.error li', (items) => items.map((li) => li.textContent)), ['Wait a minute', 'Pick another model']);
    // Retry asks the failed message again: nothing is sent twice, and the retried run draws no second bubble.
    await page.click('.msg.error button:has-text("Retry")');
    assert.deepEqual((await calls(page, 'sendmessagewithrefs')).map((call) => call[1]), ['Build the door']);
    assert.equal((await calls(page, 'retryrun')).length, 1);
    await page.evaluate(() => { window.onUserMessageBroadcast('Build the door', undefined, 0, true); window.onAgentStarted(); });
    assert.deepEqual(await texts(page, '.msg.user'), ['Build the door']);
    await page.close();
  });

  test('without a key the page says so in place and keeps the typed message; Settings stays closed', async () => {
    const page = await open({ getavailablemodels: '[]' }, false);
    assert.match(await page.textContent('#keyNotice'), /No API key is set for Anthropic/);
    await page.fill('#composer', 'Keep me');
    await page.keyboard.press('Enter');
    await page.evaluate(() => window.onAgentEvent('error', { type: 'error', code: 'no_api_key', error_code: 'no_api_key', message: 'No Anthropic API key configured. Open Settings to add one.' }));
    assert.equal(await page.inputValue('#composer'), 'Keep me');
    assert.equal(await page.isVisible('#settings'), false);
    await page.click('.msg.error button:has-text("Open Settings")');
    assert.equal(await page.isVisible('#settings'), true);
    await page.close();
  });

  test('a single-choice question keeps one answer and is closed once answered', async () => {
    const page = await open();
    await page.evaluate(() => window.onAgentEvent('question', { question_id: 'q-2', questions: [{ question: 'Which side?', options: ['Left', 'Right', 'Both'] }] }));
    await page.click('text=Left');
    await page.click('text=Both');
    assert.deepEqual(await page.$$eval('.question [role=radio]', (all) => all.map((b) => b.getAttribute('aria-checked'))), ['false', 'false', 'true']);
    await page.click('text=Answer');
    assert.deepEqual(await page.$$eval('.question button, .question input', (all) => all.every((b) => b.disabled)), true);
    await page.click('text=Right', { force: true });
    assert.deepEqual(await calls(page, 'answerquestion'), [['answerquestion', 'q-2', JSON.stringify({ 'Which side?': 'Both' }), '']]);
    await page.close();
  });

  test('@-mention chips can be removed and a removed mention sends no reference', async () => {
    const assets = JSON.stringify([{ path: '/Game/BP_Door.BP_Door', name: 'BP_Door', class: 'Blueprint' }, { path: '/Game/BP_Key.BP_Key', name: 'BP_Key', class: 'Blueprint' }]);
    const page = await open({ searchassets: assets });
    await page.type('#composer', 'Use @BP_D');
    await page.waitForSelector('#picker div');
    await page.keyboard.press('Enter');
    await page.type('#composer', 'and @BP_');
    await page.waitForSelector('#picker div');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.click('#refs .chip:has-text("@BP_Door") button');
    assert.deepEqual(await page.$$eval('#refs .chip', (chips) => chips.map((c) => c.firstChild.textContent)), ['@BP_Key']);
    await page.keyboard.press('Enter');
    const sends = await calls(page, 'sendmessagewithrefs');
    assert.equal(sends[0][1], 'Use and @BP_Key ');
    assert.deepEqual(JSON.parse(sends[0][2]).map((ref) => ref.name), ['BP_Key']);
    await page.close();
  });

  test('the header model line follows Settings', async () => {
    const models = JSON.stringify([{ model_id: 'claude-sonnet-4-6', display_name: 'Sonnet 4.6' }, { model_id: 'claude-opus-4-6', display_name: 'Opus 4.6' }]);
    const page = await open({ getavailablemodels: models, getmodel: 'claude-sonnet-4-6' });
    await page.click('#settingsBtn');
    await page.waitForSelector('#modelSelect option', { state: 'attached' });
    await page.selectOption('#modelSelect', 'claude-opus-4-6');
    await page.selectOption('#effortSelect', 'low');
    assert.equal(await page.textContent('#modelName'), 'Opus 4.6 · Adaptive · low');
    await page.close();
  });

  test('the transcript follows the answer only while the reader is at the bottom', async () => {
    const page = await open();
    const lines = Array.from({ length: 80 }, (_, i) => 'line ' + i).join('\n\n');
    await page.evaluate((text) => { window.onAgentEvent('text_delta', { text }); window.onAgentEvent('text_end', {}); }, lines);
    await page.waitForFunction(() => { const t = document.getElementById('transcript'); return t.scrollHeight - t.scrollTop - t.clientHeight < 2; });
    await page.evaluate(() => { const t = document.getElementById('transcript'); t.scrollTop = 0; t.dispatchEvent(new Event('scroll')); });
    await page.evaluate((text) => { window.onAgentEvent('text_delta', { text }); window.onAgentEvent('text_end', {}); }, lines);
    await page.waitForSelector('#jumpLatest:not([hidden])');
    assert.equal(await page.evaluate(() => document.getElementById('transcript').scrollTop), 0);
    await page.click('#jumpLatest');
    await page.waitForFunction(() => { const t = document.getElementById('transcript'); return t.scrollHeight - t.scrollTop - t.clientHeight < 2; });
    await page.close();
  });

  // On a busy machine the page's next frame can come before the browser reports the reader's scroll:
  // the page's frames are held here and let run right after the reader scrolls up.
  const holdFrames = () => {
    const real = window.requestAnimationFrame.bind(window);
    window.__held = null;
    window.requestAnimationFrame = (step) => { if (!window.__held) { return real(step); } window.__held.push(step); return 0; };
    window.__runHeld = () => { const held = window.__held; window.__held = null; held.forEach((step) => step(performance.now())); return held.length; };
  };
  for (const [what, pending] of [
    ['a streamed answer', () => { window.onAgentEvent('text_delta', { text: '\n\nmore' }); return Promise.resolve(); }],
    // A scroll that stays at the bottom asks for the view's next window of stored entries.
    ['the stored conversation near the view', () => new Promise((reported) => { const t = document.getElementById('transcript'); t.addEventListener('scroll', reported, { once: true }); t.scrollTop -= 1; })],
  ]) {
    test(`a reader who scrolls up stays there when ${what} draws before the scroll is reported`, async () => {
      const entries = Array.from({ length: 120 }, (_, i) => [{ type: 'user_message', content: 'Question ' + i },
        { type: 'assistant_message', content: [{ type: 'text', text: 'Answer ' + i + '\n\n' + 'words '.repeat(40) }] }]).flat();
      const sessions = JSON.stringify([{ id: '0f0e0d0c-0b0a-4908-8706-050403020100', title: 'Long talk' }]);
      const page = await open({ listsessions: sessions, loadsession: JSON.stringify(entries) }, true, undefined, (opening) => opening.addInitScript(holdFrames));
      await page.click('#historyBtn');
      await page.click('#historyList button:has-text("Open")');
      await page.waitForFunction(() => Array.from(document.querySelectorAll('#transcript .msg.user')).some((m) => m.dataset.raw === 'Question 119'));
      await page.evaluate(() => { window.onAgentStarted(); window.onAgentEvent('text_delta', { text: 'Live answer' }); });
      await page.waitForFunction(() => { const t = document.getElementById('transcript'); return t.scrollHeight - t.scrollTop - t.clientHeight < 2; });
      const [read, after, ran] = await page.evaluate(async (step) => {
        const t = document.getElementById('transcript');
        window.__held = [];
        await (0, eval)('(' + step + ')')();
        t.scrollTop = t.scrollHeight / 2;
        const scrolled = t.scrollTop;
        const frames = window.__runHeld();
        return [scrolled, t.scrollTop, frames];
      }, pending.toString());
      assert.ok(ran > 0, 'no frame of the page was waiting');
      assert.equal(after, read);
      // Once the scroll is reported the page still leaves the reader where they are.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.ok(await page.evaluate(() => { const t = document.getElementById('transcript'); return t.scrollHeight - t.scrollTop - t.clientHeight > 100; }));
      await page.close();
    });
  }

  test('queued messages are edited in place', async () => {
    const page = await open();
    await page.evaluate(() => window.onQueueState([{ id: 'q1', text: 'first' }, { id: 'q2', text: 'second' }]));
    await page.click('#queue .item:has-text("second") button:has-text("Edit")');
    await page.fill('#queue textarea', 'second, edited');
    await page.keyboard.press('Enter');
    // The edit names the page's conversation (a new chat names none): the host changes only that conversation's messages.
    assert.deepEqual(await calls(page, 'editqueued'), [['editqueued', 'q2', 'second, edited', '']]);
    await page.close();
  });

  test('a new conversation started before the saved tabs arrive stays the open one', async () => {
    const saved = JSON.stringify({ tabs: [{ id: '5a1e0d0c-0b0a-4908-8706-000000000001', title: 'Saved talk' }], active: 0 });
    const page = await open({ loadtabstate: saved, loadsession: '[]', __held: ['loadtabstate'] });
    await page.waitForFunction(() => !!window.__release.loadtabstate);
    await page.click('#newTab');
    await page.evaluate(() => window.__release.loadtabstate());
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
    await page.waitForFunction(() => document.querySelectorAll('.tab').length === 2);
    assert.deepEqual(await texts(page, '.tab .title'), ['Saved talk', 'New chat']);
    assert.equal(await page.textContent('.tab.active .title'), 'New chat');
    const lastSaved = (await calls(page, 'savetabstate')).pop();
    assert.deepEqual(JSON.parse(lastSaved[1]), { tabs: [{ id: '5a1e0d0c-0b0a-4908-8706-000000000001', title: 'Saved talk' }, { id: '', title: '' }], active: 1 });
    await page.close();
  });

  test('a run\'s events that came while its conversation was loading are not drawn under the tab opened next', async () => {
    const saved = JSON.stringify({ tabs: [{ id: '5a1e0d0c-0b0a-4908-8706-000000000002', title: 'Running talk' }, { id: '5a1e0d0c-0b0a-4908-8706-000000000003', title: 'Other talk' }], active: 0 });
    const page = await open({ loadtabstate: saved, loadsession: '[]', __held: ['loadsession'] });
    await page.waitForFunction(() => window.__calls.some((call) => call[0] === 'loadsession' && call[1] === '5a1e0d0c-0b0a-4908-8706-000000000002'));
    await page.evaluate(() => {
      window.onAgentStarted('5a1e0d0c-0b0a-4908-8706-000000000002');
      window.onUserMessageBroadcast('Stream it', '5a1e0d0c-0b0a-4908-8706-000000000002', 0);
      window.onAgentEvent('text_delta', { text: 'streamword' }, '5a1e0d0c-0b0a-4908-8706-000000000002');
    });
    await page.click('#tabs .tab:nth-child(2) .title');
    await page.evaluate(() => window.__release.loadsession());
    await page.waitForFunction(() => !document.querySelector('#transcript .loading'));
    assert.equal(await page.textContent('.tab.active .title'), 'Other talk');
    assert.ok(!(await page.textContent('#transcript')).includes('streamword'));
    await page.click('#tabs .tab:nth-child(1) .title');
    await page.evaluate(() => window.__release.loadsession());
    await page.waitForFunction(() => (document.getElementById('transcript').textContent || '').includes('streamword'));
    await page.close();
  });

  test('a message sent while a conversation loads is drawn at once in the tab it was sent from, and the load draws nothing over it', async () => {
    const saved = JSON.stringify({ tabs: [{ id: '5a1e0d0c-0b0a-4908-8706-000000000004', title: 'Big talk' }], active: 0 });
    const stored = JSON.stringify([{ type: 'session_start', session_id: '5a1e0d0c-0b0a-4908-8706-000000000004' }, { type: 'user_message', content: 'Old question' },
      { type: 'assistant_message', content: [{ type: 'text', text: 'Old answer' }] }]);
    const page = await open({ loadtabstate: saved, loadsession: stored, __held: ['loadsession'] });
    const loadsOf = (id) => page.evaluate((wanted) => window.__calls.filter((call) => call[0] === 'loadsession' && call[1] === wanted).length, id);
    await page.waitForFunction(() => window.__calls.some((call) => call[0] === 'loadsession' && call[1] === '5a1e0d0c-0b0a-4908-8706-000000000004'));
    const settled = () => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

    // Left for a new chat before the conversation came in: the message sent there is drawn there.
    await page.click('#newTab');
    await page.fill('#composer', 'Sent during the load');
    await page.keyboard.press('Enter');
    await page.evaluate(() => {
      window.onAgentStarted('5a1e0d0c-0b0a-4908-8706-000000000005');
      window.onUserMessageBroadcast('Sent during the load', '5a1e0d0c-0b0a-4908-8706-000000000005', 0);
      window.onAgentEvent('text_delta', { text: 'Answered here.' }, '5a1e0d0c-0b0a-4908-8706-000000000005');
    });
    assert.deepEqual(await texts(page, '.msg.user'), ['Sent during the load']);
    // What streamed is drawn at the page's next frame.
    await page.waitForFunction(() => document.querySelector('.msg.assistant')?.dataset.raw === 'Answered here.');
    assert.deepEqual(await texts(page, '.msg.assistant'), ['Answered here.']);
    assert.equal(await page.textContent('.tab.active .title'), 'Sent during the load');
    await page.evaluate(() => { window.onAgentEvent('done', { status: 'completed' }, '5a1e0d0c-0b0a-4908-8706-000000000005'); window.onAgentStopped(false); window.__release.loadsession(); });
    await settled();
    assert.deepEqual(await texts(page, '.msg.user'), ['Sent during the load']);
    assert.deepEqual(await texts(page, '.msg.assistant'), ['Answered here.']);

    // Sent in the tab that is loading: drawn at once, and still there among what the load read.
    await page.click('#tabs .tab:nth-child(1) .title');
    await page.waitForFunction(() => window.__calls.filter((call) => call[0] === 'loadsession' && call[1] === '5a1e0d0c-0b0a-4908-8706-000000000004').length === 2);
    assert.equal(await loadsOf('5a1e0d0c-0b0a-4908-8706-000000000004'), 2);
    await page.evaluate(() => { window.onAgentStarted('5a1e0d0c-0b0a-4908-8706-000000000004'); window.onUserMessageBroadcast('Sent while it loads', '5a1e0d0c-0b0a-4908-8706-000000000004', 0); });
    assert.deepEqual(await texts(page, '.msg.user'), ['Sent while it loads']);
    await page.evaluate(() => window.__release.loadsession());
    await page.waitForFunction(() => !document.querySelector('#transcript .loading'));
    assert.deepEqual(await texts(page, '.msg.user'), ['Old question', 'Sent while it loads']);
    await page.close();
  });

  test('at editor-panel size the header keeps to one row and tabs scroll and close', async () => {
    const page = await open({}, true, { width: 420, height: 800 });
    await page.evaluate(() => { for (let i = 0; i < 6; ++i) { document.getElementById('newTab').click(); } });
    const box = await page.evaluate(() => { const h = document.querySelector('header'); const tabs = document.getElementById('tabs'); return [h.getBoundingClientRect().height, tabs.scrollWidth > tabs.clientWidth, document.documentElement.scrollWidth <= 420]; });
    assert.ok(box[0] <= 40, 'header height ' + box[0]);
    assert.deepEqual(box.slice(1), [true, true]);
    const before = await page.$$eval('.tab', (tabs) => tabs.length);
    await page.click('.tab.active .close');
    assert.equal(await page.$$eval('.tab', (tabs) => tabs.length), before - 1);
    await page.close();
  });

  test('text and controls meet the AA contrast ratio', async () => {
    const page = await open({}, false);
    await page.evaluate(() => { window.onAgentStarted(); window.onQueueState([{ id: 'q1', text: 'queued' }]); window.onAgentEvent('tool_call', { step: 1, tool: 'compile', args: { blueprint_path: '/Game/BP' } }); });
    const ratios = await page.evaluate(() => {
      const rgb = (text) => (text.match(/[\d.]+/g) || []).slice(0, 4).map(Number);
      const luminance = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const background = (element) => { for (let e = element; e; e = e.parentElement) { const c = rgb(getComputedStyle(e).backgroundColor); if (c.length === 3 || c[3] > 0) { return c; } } return [0, 0, 0]; };
      const ratio = (element) => { const a = luminance(rgb(getComputedStyle(element).color)); const b = luminance(background(element)); return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05); };
      return Object.fromEntries(['#sendBtn', '#stopBtn', '#modelName', '#blueprintName', '.msg.tool .name', '.msg.tool .target', '.msg.tool .state', '#keyNotice', '#queue .item span', '.tab .title']
        .map((selector) => [selector, ratio(document.querySelector(selector))]));
    });
    for (const [selector, value] of Object.entries(ratios)) { assert.ok(value >= 4.5, selector + ' ' + value.toFixed(2)); }
    await page.close();
  });
});
