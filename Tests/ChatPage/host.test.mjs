// The chat page against the real editor host and the mock model service.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { descendantsOf, isRunning, launchBrowser, openPage, patience, startHost, startMock, startPageHost, stopPageHost, storedTexts, textReply, texts, waitUntil } from './support.mjs';

const Payloads = [
  '<img src=x onerror="window.__pwned=1">',
  '</script><script>window.__pwned=2</script>',
  'line\u2028sep\u2029end',
  'quotes \' " and back\\slash',
];
const PayloadText = Payloads.join(' | ');

describe('chat page on the editor host', () => {
  let browser; let mock; let host;
  before(async () => { ({ browser, mock, host } = await startPageHost()); });
  after(async () => { await stopPageHost({ browser, mock, host }); });

  test('loads with the initial state and a bound bridge', async () => {
    const page = await openPage(browser, host.url);
    assert.match(await page.textContent('#modelName'), /Sonnet/);
    assert.equal(await page.evaluate(() => typeof window.ue.sorvanix.sendmessagewithrefs), 'function');
    assert.equal(await page.evaluate(() => window.ue.sorvanix.hasapikey()), true);
    await page.close();
  });

  test('the page console reaches the host log as [WebUI] lines', async () => {
    const page = await openPage(browser, host.url);
    await page.evaluate(() => { console.warn('page warning 4711'); console.log('page note', { n: 1 }); });
    const logged = () => host.output().includes('[WebUI] page warning 4711 (') && host.output().includes('[WebUI] page note {"n":1}');
    await waitUntil(logged, () => 'the page lines reach the host log:\n' + host.output().slice(-2000));
    await page.close();
  });

  test('a sent message streams its answer and tool cards, and hostile text stays text', async () => {
    await mock.script([
      { kind: 'anthropic_stream', blocks: [{ type: 'text', text: 'Reading ' + PayloadText }, { type: 'tool_use', id: 'toolu_1', name: 'search_assets', input: { query: 'BP_' } }], stop_reason: 'tool_use' },
      textReply('Done. [bad](javascript:window.__pwned=3) [file](file:///etc/passwd) [site](https://example.com/docs) ' + PayloadText),
    ]);
    const page = await openPage(browser, host.url);
    const sent = 'He said "hi" \\ and\nleft';
    await page.fill('#composer', sent);
    await page.keyboard.press('Enter');
    // The answer has come whole and is drawn whole.
    await page.waitForFunction((whole) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === whole && !m.querySelector('.tail.plain')),
      'Done. [bad](javascript:window.__pwned=3) [file](file:///etc/passwd) [site](https://example.com/docs) ' + PayloadText, { timeout: patience });
    assert.deepEqual(await texts(page, '.msg.user'), [sent]);
    assert.equal(await page.$$eval('.msg.tool .name', (names) => names.map((n) => n.textContent).join()), 'search_assets');
    assert.notEqual(await page.textContent('.msg.tool .result'), '…');
    const answers = await texts(page, '.msg.assistant');
    assert.ok(answers.some((text) => text.includes(PayloadText)), answers.join('\n'));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.$$eval('#transcript img, #transcript script', (found) => found.length), 0);
    assert.deepEqual(await page.$$eval('#transcript a', (links) => links.map((a) => a.getAttribute('href'))), ['https://example.com/docs']);
    const before = page.url();
    await page.click('#transcript a');
    await waitUntil(() => /Opening https:\/\/example\.com\/docs in the system browser/.test(host.output()), 'the link is handed to the system browser');
    assert.equal(page.url(), before);
    await page.close();
  });

  test('a key the model quotes in pieces reaches no event, bubble or conversation file, as written or escaped', async () => {
    // A key this short is matched as it is written, its characters plain or escaped, where it stands
    // whole: its bytes' base64 and a word it stands in are other texts.
    const key = 'sk-page-test';
    const spellings = [key, [...key].map((c) => '%' + c.charCodeAt(0).toString(16)).join(''),
      [...key].map((c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')).join('')];
    const others = [Buffer.from(key).toString('base64'), 'ta' + key + 's'];
    const quoted = 'Keys: ' + spellings.join(' | ') + ' | ' + others.join(' | ') + ' done.';
    const expected = 'Keys: ' + spellings.map(() => '[redacted]').join(' | ') + ' | ' + others.join(' | ') + ' done.';
    // Three characters a piece: every spelling is cut between events.
    await mock.script([{ kind: 'anthropic_stream', chunk: 3, blocks: [{ type: 'thinking', text: quoted, signature: 'sig' }, { type: 'text', text: quoted }], stop_reason: 'end_turn' }]);
    const page = await openPage(browser, host.url);
    // Every event as the host hands it over, before the page draws it.
    await page.evaluate(() => {
      const draw = window.onAgentEvent;
      window.__events = [];
      window.onAgentEvent = (type, event, sessionId) => { window.__events.push([type, JSON.parse(JSON.stringify(event || {}))]); return draw(type, event, sessionId); };
    });
    await page.fill('#composer', 'What is my key?');
    await page.keyboard.press('Enter');
    await page.waitForFunction((want) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === want), expected, { timeout: patience });
    const events = await page.evaluate(() => window.__events);
    const joined = (type) => events.filter(([name]) => name === type).map(([, event]) => event.text).join('');
    assert.equal(joined('text_delta'), expected);
    assert.equal(joined('thinking_delta'), expected);
    const html = await page.content();
    const sessions = path.join(host.project, 'Saved', 'Sorvanix', 'sessions');
    const conversations = () => readdirSync(sessions).map((name) => readFileSync(path.join(sessions, name), 'utf8')).join('\n');
    // The page draws the answer before the host has written it, and a file read while a line is
    // written may end inside the line: the files are read once the answer's line is whole.
    await waitUntil(() => conversations().includes('"text":' + JSON.stringify(expected) + '}]}\n'), () => 'the answer is written whole:\n' + conversations().slice(-2000));
    const files = conversations();
    // A delta may end anywhere, inside a word that only resembles the key too ("t" + "ask-page-tests"):
    // deltas are read joined by type, every other field as it came.
    const deltaTypes = [...new Set(events.filter(([name]) => name.endsWith('_delta')).map(([name]) => name))];
    const eventsAsText = JSON.stringify({
      joined: deltaTypes.map(joined),
      rest: events.map(([name, event]) => [name, name.endsWith('_delta') ? { ...event, text: undefined } : event]),
    });
    // What is left once the texts that only resemble the key are taken out holds none of it.
    const without = (text) => others.reduce((rest, other) => rest.split(other).join(''), text);
    const leaked = (text, spelling) => { const at = without(text).indexOf(spelling); return at < 0 ? '' : without(text).slice(Math.max(0, at - 200), at + 200); };
    for (const spelling of spellings) {
      for (const [where, text] of [['events', eventsAsText], ['page', html], ['conversation files', files]]) {
        assert.equal(leaked(text, spelling), '', spelling + ' in the ' + where);
      }
    }
    await page.close();
  });

  test('a key the user pastes into a message reaches no bubble, tab title or tabs file', async () => {
    const key = 'sk-page-test';
    await mock.script([textReply('Noted.')]);
    const page = await openPage(browser, host.url);
    // A tab of its own: the title is taken from the first message of a tab.
    await page.click('#newTab');
    // What the host tells the page of the message: the page draws the bubble and takes the tab title from it.
    await page.evaluate(() => {
      const draw = window.onUserMessageBroadcast;
      window.__told = [];
      window.onUserMessageBroadcast = (text, ...rest) => { window.__told.push(text); return draw(text, ...rest); };
    });
    await page.fill('#composer', 'My key is ' + key + ' ok');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Noted.'), null, { timeout: patience });
    const tabsFile = path.join(host.project, 'Saved', 'Sorvanix', 'tabs.json');
    await waitUntil(() => existsSync(tabsFile) && readFileSync(tabsFile, 'utf8').includes('[redacted]'), () => 'tabs.json: ' + (existsSync(tabsFile) ? readFileSync(tabsFile, 'utf8') : 'none'));
    assert.deepEqual(await page.evaluate(() => window.__told), ['My key is [redacted] ok']);
    assert.deepEqual(await texts(page, '.msg.user'), ['My key is [redacted] ok']);
    assert.ok(!(await page.content()).toLowerCase().includes(key), 'the page shows no key');
    assert.ok(!readFileSync(tabsFile, 'utf8').toLowerCase().includes(key));
    await page.close();
  });

  test('a model call that fails is retried after a wait the page counts down, then the answer streams', async () => {
    await mock.script([{ kind: 'http_error', status: 529, retry_after: 3 }, textReply('Answer after the retry.')]);
    const page = await openPage(browser, host.url);
    // Every text the retry line shows, in order, as the page changes it.
    await page.evaluate(() => {
      window.__retryTexts = [];
      new MutationObserver(() => {
        const line = document.querySelector('#transcript .retrying');
        if (line && window.__retryTexts[window.__retryTexts.length - 1] !== line.textContent) { window.__retryTexts.push(line.textContent); }
      }).observe(document.getElementById('transcript'), { childList: true, subtree: true, characterData: true });
    });
    await page.fill('#composer', 'Try until it works');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Answer after the retry.'), null, { timeout: patience });
    const seen = await page.evaluate(() => window.__retryTexts);
    assert.equal(seen[0], 'The model call failed (overloaded_error, HTTP 529); retrying in 3 s (retry 1 of 5)');
    const counts = seen.map((text) => Number(/retrying in (\d+) s/.exec(text)[1]));
    assert.ok(counts.length >= 2 && counts.every((count, index) => count >= 1 && (index === 0 || count < counts[index - 1])), seen.join('\n'));
    assert.equal(await page.$$eval('#transcript .retrying, #transcript .msg.error', (found) => found.length), 0);
    await page.close();
  });

  // The conversation keeps the message that failed: Retry asks it again instead of sending a copy.
  test('Retry after a failed run asks its message again: one bubble, one copy to the model, also after a reload', async () => {
    await mock.script([{ kind: 'http_error', status: 400, message: 'The request was refused this time.' }, textReply('Answer on the retry.')]);
    const earlier = (await mock.requests()).requests.length;
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await page.fill('#composer', 'Build the door');
    await page.keyboard.press('Enter');
    await page.click('.msg.error button:has-text("Retry")', { timeout: patience });
    const answered = () => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Answer on the retry.') && document.getElementById('stopBtn').hidden;
    await page.waitForFunction(answered, null, { timeout: patience });
    assert.deepEqual(await texts(page, '.msg.user'), ['Build the door']);
    const requests = (await mock.requests()).requests.slice(earlier);
    assert.equal(requests.length, 2);
    const sent = JSON.stringify(requests[1].json.messages);
    assert.equal(requests[1].json.messages.length, 1, sent);
    assert.equal(sent.split('Build the door').length - 1, 1, sent);

    // The stored conversation reads the same: the message once, the failure, then the retry's answer.
    await page.reload();
    await page.waitForFunction(answered, null, { timeout: patience });
    assert.deepEqual(await texts(page, '.msg.user'), ['Build the door']);
    assert.equal(await page.$$eval('.msg.error', (cards) => cards.length), 1);
    await page.close();
  });

  test('calls with an unknown name or the wrong arguments are refused', async () => {
    const page = await openPage(browser, host.url);
    const outcomes = await page.evaluate(async () => {
      const base = location.pathname;
      const cases = [
        { name: 'nosuchfunction', args: [] },
        { name: 'setmodel', args: [] },
        { name: 'setmodel', args: [1] },
        { name: 'movequeued', args: ['x', 'one'] },
        { name: 'sendmessage', args: ['text', 'yes'] },
        { name: 'getmodel', args: [] },
      ];
      const results = [];
      for (const body of cases) {
        const reply = await fetch(base + 'call', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
        results.push(reply.status);
      }
      return results;
    });
    assert.deepEqual(outcomes, [400, 400, 400, 400, 400, 200]);
    await page.close();
  });

  test('a call body of 32 MiB passes; one over the limit fails naming the refusal and changes nothing', async () => {
    const page = await openPage(browser, host.url);
    const answer = await page.evaluate(() => window.ue.sorvanix.setclipboard('x'.repeat(32 * 1024 * 1024 - 64)).then(() => window.ue.sorvanix.getclipboard()).then((text) => text.length));
    assert.equal(answer, 32 * 1024 * 1024 - 64);
    const over = await page.evaluate(() => window.ue.sorvanix.setclipboard('y'.repeat(33 * 1024 * 1024)).then(() => 'taken', (error) => String(error)));
    assert.equal(over, 'Error: the editor did not answer setclipboard (HTTP 413)');
    const kept = await page.evaluate(() => window.ue.sorvanix.getclipboard().then((text) => [text.length, text.slice(0, 1)]));
    assert.deepEqual(kept, [32 * 1024 * 1024 - 64, 'x']);
    await page.close();
  });

  test('settings setters change the model, thinking, effort and the key', async () => {
    const page = await openPage(browser, host.url);
    const results = await page.evaluate(async () => {
      const b = window.ue.sorvanix;
      return [await b.setmodel('  OPUS '), await b.setmodel('nonsense'), await b.setthinkingmode('enabled, 9000'), await b.getthinkingbudgettokens(),
        await b.seteffortlevel(' High '), await b.setfastmode('yes'), await b.setapikey('   '), await b.setapikey('sk-from-page'), await b.hasapikey()];
    });
    // Each setting answers with what it now is and whether settings.json holds it.
    const answer = (text) => JSON.parse(text);
    assert.match(answer(results[0]).value, /opus/);
    assert.equal(answer(results[0]).saved, true);
    assert.deepEqual(answer(results[1]), { value: '', saved: false, error: "Unknown model 'nonsense'" });
    assert.deepEqual(answer(results[2]), { value: 'enabled', saved: true });
    assert.equal(results[3], 9000);
    assert.deepEqual(answer(results[4]), { value: 'high', saved: true });
    assert.deepEqual(answer(results[5]), { value: '', saved: false, error: "Fast mode is on or off, not 'yes'" });
    assert.deepEqual(answer(results[6]), { value: '', saved: false, error: 'The key is empty' });
    assert.deepEqual(answer(results[7]), { value: '', saved: true });
    assert.equal(results[8], true);
    await page.evaluate(() => window.ue.sorvanix.setmodel('sonnet'));
    await page.close();
  });

  test('two pages on one conversation each get its runs', async () => {
    await mock.script([textReply('For the first page.'), textReply('For both pages.')]);
    const first = await openPage(browser, host.url);
    const second = await openPage(browser, host.url);
    assert.notEqual(first.url(), second.url());
    await first.click('#newTab');
    await first.fill('#composer', 'Broadcast me');
    await first.click('#sendBtn');
    await first.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'For the first page.') && document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await second.click('#historyBtn');
    await second.locator('#historyList .history-item', { hasText: 'Broadcast me' }).first().getByText('Open').click();
    await second.waitForFunction(() => document.querySelectorAll('.msg.assistant').length === 1, null, { timeout: patience });
    await first.fill('#composer', 'And again');
    await first.click('#sendBtn');
    for (const page of [first, second]) {
      await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'For both pages.'), null, { timeout: patience });
      assert.deepEqual(await texts(page, '.msg.user'), ['Broadcast me', 'And again']);
    }
    await first.close();
    await second.close();
  });

  test('history lists, replays and deletes conversations, a long one included', async () => {
    const id = '0f0e0d0c-0b0a-4908-8706-050403020100';
    const sessions = path.join(host.project, 'Saved', 'Sorvanix', 'sessions');
    mkdirSync(sessions, { recursive: true });
    const lines = [JSON.stringify({ type: 'user_message', content: '<img src=x onerror="window.__pwned=4"> long talk' })];
    for (let index = 1; index < 2000; ++index) {
      lines.push(JSON.stringify({ type: 'assistant_message', content: [{ type: 'text', text: 'entry ' + index }] }));
    }
    writeFileSync(path.join(sessions, id + '.jsonl'), lines.join('\n') + '\n');
    const page = await openPage(browser, host.url);
    await page.click('#historyBtn');
    await page.waitForSelector('#historyList .history-item');
    const titles = await page.$$eval('#historyList .history-item span', (spans) => spans.map((s) => s.textContent));
    assert.ok(titles.some((title) => title.includes('long talk')), titles.join('\n'));
    const row = page.locator('#historyList .history-item', { hasText: 'long talk' });
    await row.getByText('Open').click();
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#transcript .msg')).some((m) => m.dataset.raw === 'entry 1999'), null, { timeout: patience });
    assert.ok(await page.locator('#transcript .msg').last().isVisible());
    // Every entry is there to scroll to, the first (which holds markup) drawn as its text.
    const shown = await storedTexts(page, '#transcript .msg');
    assert.deepEqual(shown, ['<img src=x onerror="window.__pwned=4"> long talk', ...Array.from({ length: 1999 }, (_, index) => 'entry ' + (index + 1))]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.fill('#composer', 'still usable');
    assert.equal(await page.inputValue('#composer'), 'still usable');
    // The page that shows the conversation may delete it (no review to settle, nothing to say); a path is no conversation id.
    assert.deepEqual(await page.evaluate((sessionId) => window.ue.sorvanix.deletesession(sessionId, ''), id), { deleted: true, note: '' });
    assert.deepEqual(await page.evaluate((sessionId) => window.ue.sorvanix.deletesession(sessionId, ''), '../' + id), { deleted: false, note: 'That is not a conversation of this project.' });
    await page.close();
  });

  test('messages typed during a run queue; edits, moves and a steer decide the order the model gets them in', async () => {
    await mock.script([
      { kind: 'anthropic_stream', blocks: [{ type: 'text', text: 'Working on it for a long time' }], stop_reason: 'end_turn', hang_after_events: 2 },
      textReply('Queue reply 1.'), textReply('Queue reply 2.'), textReply('Queue reply 3.'), textReply('Queue reply 4.'),
    ]);
    const earlier = (await mock.requests()).requests.length;
    const page = await openPage(browser, host.url);
    const queued = () => page.$$eval('#queue .item span', (spans) => spans.map((span) => span.textContent));
    const waitForQueue = (expected) => page.waitForFunction((want) => JSON.stringify(Array.from(document.querySelectorAll('#queue .item span')).map((s) => s.textContent)) === want,
      JSON.stringify(expected), { timeout: patience });
    const item = (text) => page.locator('#queue .item', { has: page.getByText(text, { exact: true }) });

    await page.fill('#composer', 'Start the long job');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('stopBtn').hidden, null, { timeout: patience });
    assert.equal(await page.textContent('#sendBtn'), 'Queue');
    const typed = [];
    for (const text of ['alpha', 'bravo', 'charlie', 'delta']) {
      await page.fill('#composer', text);
      await page.click('#sendBtn');
      typed.push(text);
      await waitForQueue(typed);
    }
    await item('bravo').getByRole('button', { name: 'Edit' }).click();
    await page.fill('#queue textarea', 'bravo, edited');
    await page.keyboard.press('Enter');
    await waitForQueue(['alpha', 'bravo, edited', 'charlie', 'delta']);
    await item('delta').getByRole('button', { name: '↑' }).click();
    await waitForQueue(['alpha', 'bravo, edited', 'delta', 'charlie']);
    // A steer before the long turn reached the service would hand charlie the hanging reply.
    await waitUntil(async () => (await mock.requests()).requests.length > earlier, 'the long turn reaches the model service');
    await item('charlie').getByRole('button', { name: 'Steer' }).click();
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Queue reply 4.'), null, { timeout: patience });
    assert.deepEqual(await queued(), []);

    const lastUserText = (request) => {
      const users = request.json.messages.filter((message) => message.role === 'user');
      const content = users[users.length - 1].content;
      return typeof content === 'string' ? content : content.filter((block) => block.type === 'text').map((block) => block.text).join('');
    };
    const received = (await mock.requests()).requests.slice(earlier).map(lastUserText);
    assert.equal(received.length, 5, received.join('\n'));
    const order = ['Start the long job', 'charlie', 'alpha', 'bravo, edited', 'delta'];
    order.forEach((text, index) => assert.ok(received[index].endsWith(text), `request ${index}: ${received[index]}`));
    await page.close();
  });

  // Page A sends from a new chat a turn the model service keeps open; the answer for page B comes next.
  async function startRunThatPageAWaitsFor() {
    await mock.script([
      { kind: 'anthropic_stream', blocks: [{ type: 'text', text: 'Page A is kept waiting' }], stop_reason: 'end_turn', hang_after_events: 2 },
      textReply('Answer for page B.'),
    ]);
    const earlier = (await mock.requests()).requests.length;
    const pageA = await openPage(browser, host.url);
    await pageA.click('#newTab');
    await pageA.fill('#composer', 'Long task from page A');
    await pageA.keyboard.press('Enter');
    await waitUntil(async () => (await mock.requests()).requests.length > earlier, 'page A\'s turn reaches the model service');
    return { pageA, earlier };
  }

  test('a message page B sends from a new chat during page A\'s run waits, then runs in B\'s own conversation, shown on B', async () => {
    const { pageA, earlier } = await startRunThatPageAWaitsFor();
    await pageA.waitForFunction(() => !document.getElementById('stopBtn').hidden, null, { timeout: patience });

    const pageB = await openPage(browser, host.url);
    await pageB.waitForFunction(() => !document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await pageB.click('#newTab');
    await pageB.fill('#composer', 'Question from page B');
    await pageB.click('#sendBtn');
    // Only B lists it: it waits in B's conversation, not in A's.
    await pageB.waitForFunction(() => Array.from(document.querySelectorAll('#queue .item span')).map((s) => s.textContent).join() === 'Question from page B', null, { timeout: patience });
    assert.equal(await pageA.locator('#queue .item').count(), 0);
    await pageA.click('#stopBtn');
    await pageB.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Answer for page B.') && document.getElementById('stopBtn').hidden,
      null, { timeout: patience });
    assert.deepEqual(await texts(pageB, '.msg.user'), ['Question from page B']);
    // Page A draws its conversation again from the file once its run has ended: only its own message.
    await pageA.waitForFunction(() => document.getElementById('stopBtn').hidden
      && Array.from(document.querySelectorAll('.msg.user')).map((m) => m.dataset.raw).join('|') === 'Long task from page A', null, { timeout: patience });
    assert.ok(!(await texts(pageA, '.msg.assistant')).includes('Answer for page B.'));

    // The model got B's question in a conversation of its own.
    const requests = (await mock.requests()).requests.slice(earlier);
    assert.equal(requests.length, 2);
    const sent = JSON.stringify(requests[1].json.messages);
    assert.ok(sent.includes('Question from page B'), sent);
    assert.ok(!sent.includes('Long task from page A'), sent);
    await pageA.close();
    await pageB.close();
  });

  test('a page that showed another page\'s run and went to a new chat shows its own message when it sends after that run stopped', async () => {
    const { pageA, earlier } = await startRunThatPageAWaitsFor();
    // Page B opens on A's run, then leaves it for a new chat.
    const pageB = await openPage(browser, host.url);
    await pageB.waitForFunction(() => !document.getElementById('stopBtn').hidden && document.querySelectorAll('.msg.user').length === 1, null, { timeout: patience });
    await pageB.click('#newTab');
    await pageA.click('#stopBtn');
    await pageB.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });

    await pageB.fill('#composer', 'Question from page B');
    await pageB.keyboard.press('Enter');
    await pageB.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Answer for page B.') && document.getElementById('stopBtn').hidden,
      null, { timeout: patience });
    assert.deepEqual(await texts(pageB, '.msg.user'), ['Question from page B']);
    await pageB.reload();
    await pageB.waitForFunction(() => document.body.dataset.ready === 'true' && document.querySelectorAll('.msg.assistant').length > 0, null, { timeout: patience });
    assert.deepEqual(await texts(pageB, '.msg.user'), ['Question from page B']);
    assert.deepEqual(await texts(pageA, '.msg.user'), ['Long task from page A']);
    await pageA.close();
    await pageB.close();
  });

  test('the toolbar around the page opens the windows of the module', async () => {
    const page = await openPage(browser, host.url);
    const press = async (button) => {
      const [reply] = await Promise.all([page.waitForResponse((r) => r.url().endsWith('/toolbar')), page.click(`[data-sorvan-toolbar="${button}"]`)]);
      assert.equal(reply.status(), 200);
      return (await reply.json()).windows;
    };
    assert.ok((await press('Keystore')).includes('Sorvan Settings'));
    assert.ok((await press('Report Bug')).includes('Report a Bug'));
    // One key window: the page's "All keys" and the toolbar's Keystore bring the open one to the front.
    await page.evaluate(() => window.ue.sorvanix.opensettings());
    assert.deepEqual((await press('Keystore')).filter((title) => title === 'Sorvan Settings'), ['Sorvan Settings']);
    await page.close();
  });

  test('a page from another origin cannot call the bridge or read the stream', async () => {
    const page = await openPage(browser, host.url);
    const pageUrl = page.url();
    const other = createServer((request, response) => { response.writeHead(200, { 'Content-Type': 'text/html' }); response.end('<html><body>other</body></html>'); });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    const stranger = await browser.newPage();
    await stranger.goto('http://127.0.0.1:' + other.address().port + '/');
    const outcome = await stranger.evaluate(async (target) => {
      const results = {};
      try {
        const reply = await fetch(target + 'call', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name: 'getmodel', args: [] }) });
        results.call = await reply.text();
      } catch (error) { results.call = 'blocked'; }
      try {
        const reply = await fetch(target + 'call', { method: 'POST', mode: 'no-cors', body: JSON.stringify({ name: 'setmodel', args: ['opus'] }) });
        results.blind = reply.type;
      } catch (error) { results.blind = 'blocked'; }
      try {
        const reply = await fetch(target + 'window', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ window: 1, action: 'close' }) });
        results.window = await reply.text();
      } catch (error) { results.window = 'blocked'; }
      results.stream = await new Promise((resolve) => {
        const stream = new EventSource(target + 'stream');
        stream.onmessage = () => { stream.close(); resolve('read'); };
        stream.onerror = () => { stream.close(); resolve('refused'); };
        setTimeout(() => resolve('silent'), 3000);
      });
      return results;
    }, pageUrl);
    assert.equal(outcome.call, 'blocked');
    assert.equal(outcome.window, 'blocked');
    assert.equal(outcome.stream, 'refused');
    assert.match(await page.evaluate(() => window.ue.sorvanix.getmodel()), /sonnet/);
    await stranger.close();
    await page.close();
    other.close();
  });
});

describe('chat page on the editor host with a Codex model', () => {
  let browser; let mock; let host;
  before(async () => {
    browser = await launchBrowser();
    mock = await startMock();
    // The OpenAI key is set, the proxy's is not: a Codex run has no key to send.
    host = await startHost({ OPENAI_API_KEY: 'sk-openai-not-for-codex', SORVANIX_CODEX_PROXY_URL: mock.base, SORVANIX_EVAL_MODEL: 'gpt-5.5-codex' });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
  });

  test('the key checks ask for the proxy key, and a key typed on the page starts a Codex run', async () => {
    const page = await openPage(browser, host.url);
    assert.equal(await page.evaluate(() => window.ue.sorvanix.hasapikey()), false);
    await mock.script([{ kind: 'openai_stream', items: [{ type: 'message', text: 'Through the proxy.' }] }]);
    // The proxy key works until the editor closes; it has no file, and the answer says it is not saved.
    assert.deepEqual(JSON.parse(await page.evaluate(() => window.ue.sorvanix.setapikey('px-typed-on-page'))),
      { value: '', saved: false, error: 'The Codex proxy key is used until the editor closes: it has no key file (set SORVANIX_CODEX_PROXY_KEY to keep it)' });
    assert.equal(await page.evaluate(() => window.ue.sorvanix.hasapikey()), true);
    assert.ok(!existsSync(path.join(host.home, '.sorvan', 'openai_key.enc')));
    await page.fill('#composer', 'Hello proxy');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Through the proxy.'), null, { timeout: patience });
    const { requests } = await mock.requests();
    assert.equal(requests.length, 1);
    assert.equal(requests[0].headers.authorization, 'Bearer px-typed-on-page');
    await page.close();
  });
});

describe('a test runner killed mid-way', () => {
  // A runner that starts what a page suite starts (a browser, the model service, the editor host),
  // says which processes are the host and the service, and waits to be killed.
  const Runner = `
    import { startPageHost } from ${JSON.stringify(new URL('./support.mjs', import.meta.url).href)};
    const { mock, host } = await startPageHost();
    console.log('STARTED ' + host.pid() + ' ' + mock.pid());
    setInterval(() => {}, 60000);`;

  test('leaves none of the processes it started running', async () => {
    const folder = mkdtempSync(path.join(tmpdir(), 'sorvan-runner-'));
    const runner = spawn(process.execPath, ['--input-type=module', '-e', Runner], { env: { ...process.env, TMPDIR: folder }, stdio: ['ignore', 'pipe', 'pipe'] });
    try {
      let output = '';
      runner.stdout.on('data', (chunk) => { output += chunk; });
      runner.stderr.on('data', (chunk) => { output += chunk; });
      const started = await waitUntil(() => output.match(/STARTED (\d+) (\d+)/), () => 'the runner started its host:\n' + output.slice(-4000));
      const startedProcesses = descendantsOf(runner.pid);
      const pids = startedProcesses.map(({ pid }) => pid);
      assert.ok(pids.includes(Number(started[1])) && pids.includes(Number(started[2])), JSON.stringify(startedProcesses));
      assert.ok(startedProcesses.some(({ name }) => /chrom/i.test(name)), JSON.stringify(startedProcesses));

      const killed = new Promise((resolve) => runner.on('exit', resolve));
      runner.kill('SIGKILL');
      await killed;
      await waitUntil(() => startedProcesses.every(({ pid }) => !isRunning(pid)),
        () => 'every process the runner started ended; still running: ' + JSON.stringify(startedProcesses.filter(({ pid }) => isRunning(pid))));
    } finally {
      if (runner.exitCode === null && runner.signalCode === null) runner.kill('SIGKILL');
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
