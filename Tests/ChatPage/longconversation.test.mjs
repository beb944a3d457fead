// A conversation of tens of megabytes of short turns, open in the saved tab, against the real editor
// host: the page reads it at its own pace without being closed for falling behind, draws only what is
// near the view, so its elements and memory stay few and it stays usable, and every turn is reached by
// scrolling, the first at once by scrolling to the top. What the user sends while it loads is drawn
// after it, whichever ends first.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, mkdirSync, openSync, readFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { browserMemory, launchBrowser, patience, startHost, startMock, waitUntil } from './support.mjs';

const ShortTurnBytes = 100;
/** Elements the page may hold with any conversation open: a few screens of messages and the page itself. */
const MaxElements = 3000;
/** What the page's script may hold for a conversation: its entries, about one and a half times its size. */
const heapAllowance = (megabytes) => (2 * megabytes + 32) * 1024 * 1024;
/** What the browser may take for a conversation beyond an empty page: that and the page's own drawing, with room. */
const memoryAllowance = (megabytes) => (4 * megabytes + 128) * 1024 * 1024;

/** Writes a conversation of alternating short user and assistant turns of about `megabytes` MB;
 *  answers the number of entries and the text of the first and the last turn. */
function writeShortTurns(project, id, megabytes) {
  const sessions = path.join(project, 'Saved', 'Sorvanix', 'sessions');
  mkdirSync(sessions, { recursive: true });
  const count = Math.floor(megabytes * 1024 * 1024 / ShortTurnBytes) & ~1;
  const textOf = (index) => ('turn ' + index + ' ').padEnd(index % 2 ? 44 : 50, '.');
  const lineOf = (index) => JSON.stringify(index % 2
    ? { type: 'assistant_message', content: [{ type: 'text', text: textOf(index) }] }
    : { type: 'user_message', content: textOf(index) }) + '\n';
  const handle = openSync(path.join(sessions, id + '.jsonl'), 'w');
  let chunk = '';
  for (let index = 0; index < count; ++index) {
    chunk += lineOf(index);
    if (chunk.length > 1 << 20) { writeSync(handle, chunk); chunk = ''; }
  }
  writeSync(handle, chunk + JSON.stringify({ type: 'session_meta', session_id: id, title: '', model: 'sonnet', blueprint: '', status: 'completed', stop_reason: 'end_turn', cost_usd: 0, turn_count: count / 2, total_input_tokens: 0, total_output_tokens: 0 }) + '\n');
  closeSync(handle);
  return { count, first: textOf(0), last: textOf(count - 1) };
}

/** The saved tabs: the long conversation is the open one. */
function openTabOn(project, id) {
  const saved = path.join(project, 'Saved', 'Sorvanix');
  mkdirSync(saved, { recursive: true });
  const handle = openSync(path.join(saved, 'tabs.json'), 'w');
  writeSync(handle, JSON.stringify({ tabs: [{ id, title: 'Long session' }], active: 0 }));
  closeSync(handle);
}

/** Whether the page's transcript shows a message holding `text`. */
const shows = (page, text) => page.evaluate((wanted) => Array.from(document.querySelectorAll('#transcript .msg'))
  .some((message) => (message.dataset.raw || message.textContent).includes(wanted)), text).catch(() => false);
const elements = (page) => page.evaluate(() => document.getElementsByTagName('*').length);
/** Scrolls the transcript and waits until the page has taken the scroll in (its next frames). */
const scrollTo = (page, where) => page.evaluate(async (to) => {
  const box = document.getElementById('transcript');
  box.scrollTop = to === 'top' ? 0 : to === 'end' ? box.scrollHeight : box.scrollHeight * to;
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));
}, where);
/** The turn numbers of the messages drawn, in order. */
const drawnTurns = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#transcript .msg'), (message) => Number((message.dataset.raw.match(/^turn (\d+) /) || [])[1])));

const closedForFallingBehind = (host) => (host.output().match(/closed: it read too little/g) || []).length;

for (const megabytes of [25, 50]) {
  describe(`a ${megabytes} MB conversation of short turns`, () => {
    const id = `0a0b0c0d-0e0f-4a10-8112-${String(megabytes).padStart(12, '0')}`;
    let browser; let mock; let host; let written; let emptyPageMemory;
    before(async () => {
      browser = await launchBrowser();
      const blank = await browser.newPage();
      await blank.goto('about:blank');
      emptyPageMemory = browserMemory();
      await blank.close();
      mock = await startMock();
      host = await startHost({ ANTHROPIC_API_KEY: 'sk-page-test', SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet' },
        ({ project }) => { written = writeShortTurns(project, id, megabytes); openTabOn(project, id); });
    });
    after(async () => { await browser?.close(); await host?.stop(); await mock?.stop(); });

    test('opens in the saved tab without a reload, light and usable, and every turn is reached by scrolling', async (t) => {
      const page = await browser.newPage();
      page.setDefaultTimeout(patience);
      let navigations = 0;
      page.on('framenavigated', (frame) => { if (frame === page.mainFrame()) { ++navigations; } });
      await page.goto(host.url);
      await waitUntil(() => shows(page, written.last), () => `the newest turn is drawn (navigations: ${navigations}, closed for falling behind: ${closedForFallingBehind(host)})\n${host.output().slice(-2000)}`);
      assert.equal(closedForFallingBehind(host), 0, host.output().slice(-2000));
      // The page answers at once.
      await page.fill('#composer', 'still usable');
      assert.equal(await page.inputValue('#composer'), 'still usable');
      assert.equal(await page.evaluate(() => document.querySelector('.loading') === null), true);
      assert.ok(await elements(page) <= MaxElements, `elements once open: ${await elements(page)}`);
      const took = await page.evaluate(async () => { const started = performance.now(); await window.ue.sorvanix.getmodel(); return performance.now() - started; });
      t.diagnostic(`a page call took ${took.toFixed(1)} ms with the conversation open`);

      // The first turn is drawn within a few steps of scrolling to the top, as a user dragging the scroll bar there sees it.
      let steps = 0;
      for (; steps < 10 && !(await shows(page, written.first)); ++steps) { await scrollTo(page, 'top'); }
      assert.ok(await shows(page, written.first), `the first turn is not drawn after ${steps} steps to the top`);
      assert.deepEqual((await drawnTurns(page)).slice(0, 3), [0, 1, 2]);
      // Anywhere in between, what is drawn is the turns that follow each other there.
      for (const where of [0.25, 0.5, 0.75]) {
        await scrollTo(page, where);
        const turns = await drawnTurns(page);
        assert.ok(turns.length >= 10, `${where}: ${turns.length} turns drawn`);
        turns.forEach((turn, index) => assert.equal(turn, turns[0] + index, `${where}: turns ${JSON.stringify(turns)}`));
        assert.ok(turns[0] > written.count * where * 0.5 && turns[0] < written.count * Math.min(1, where * 1.5), `${where}: drawn from turn ${turns[0]} of ${written.count}`);
      }
      await scrollTo(page, 'end');
      await waitUntil(() => shows(page, written.last), 'the newest turn is drawn again at the end');
      assert.ok(await elements(page) <= MaxElements, `elements after scrolling: ${await elements(page)}`);
      // Measured once what the load left behind is collected.
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = (await cdp.send('Runtime.getHeapUsage')).usedSize;
      const memory = browserMemory() - emptyPageMemory;
      t.diagnostic(`the page's script holds ${(heap / 1048576).toFixed(0)} MB; the browser takes ${(memory / 1048576).toFixed(0)} MB more than with an empty page`);
      assert.ok(heap <= heapAllowance(megabytes), `the page's script holds ${(heap / 1048576).toFixed(0)} MB`);
      assert.ok(memory <= memoryAllowance(megabytes), `the browser takes ${(memory / 1048576).toFixed(0)} MB more than with an empty page`);
      assert.equal(navigations, 1, `navigations: ${navigations}`);
      if (megabytes === 25) { await loadsThroughTheCallChannel(page); }
      assert.equal(closedForFallingBehind(host), 0, host.output().slice(-2000));
      await page.close();
    });

    /** The same open through the call channel: {"pending": n}, then every part, the earliest turn first. */
    async function loadsThroughTheCallChannel(page) {
      await page.evaluate(() => {
        window.__parts = {};
        const taken = window.onSessionLoaded;
        window.onSessionLoaded = function (request, entries, more) {
          const seen = window.__parts[request] || (window.__parts[request] = { entries: 0, first: null, done: false });
          if (seen.first === null && entries.length) { seen.first = entries[0]; }
          seen.entries += entries.length; seen.done = !more;
          return taken.apply(this, arguments);
        };
      });
      const answer = JSON.parse(await page.evaluate((sessionId) => window.ue.sorvanix.loadsession(sessionId), id));
      assert.ok(answer.pending > 0, JSON.stringify(answer));
      let seen = null;
      await waitUntil(async () => {
        seen = await page.evaluate((request) => window.__parts[request] || null, answer.pending).catch(() => null);
        return seen?.done;
      }, () => `every part arrives: ${JSON.stringify(seen)}\n${host.output().slice(-2000)}`);
      assert.equal(seen.entries, written.count + 1);
      assert.equal(seen.first.content, written.first);
      const reply = await page.evaluate(() => window.ue.sorvanix.hasapikey().then(() => 'answered', (error) => error.message));
      assert.equal(reply, 'answered');
    }

    if (megabytes !== 25) { return; }
    test('a message sent while it loads, and its run stopped, are drawn after it, whichever ends first', async () => {
      const hanging = (text) => ({ kind: 'anthropic_stream', blocks: [{ type: 'text', text }], stop_reason: 'end_turn', hang_after_events: 3 });
      for (const order of ['the run ends first', 'the load ends first']) {
        const sent = `Sent while it loads (${order})`;
        await mock.script([hanging(`Answering what was sent (${order}) at length`)]);
        const page = await browser.newPage();
        page.setDefaultTimeout(patience);
        // The page asks for each part of the conversation once it has the one before: holding the parts holds the load.
        await page.addInitScript(() => {
          window.__held = []; window.__holding = true;
          let own = null;
          Object.defineProperty(window, 'onSessionLoaded', { configurable: true,
            get: () => function () { if (window.__holding) { window.__held.push(arguments); } else { own.apply(this, arguments); } },
            set: (value) => { own = value; } });
          window.__release = () => { window.__holding = false; window.__held.splice(0).forEach((args) => window.onSessionLoaded.apply(window, args)); };
        });
        await page.goto(host.url);
        await page.waitForFunction(() => document.body.dataset.ready === 'true' && window.__held.length > 0 && !!document.querySelector('#transcript .loading'));
        await page.fill('#composer', sent);
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => !document.getElementById('stopBtn').hidden);
        if (order === 'the load ends first') {
          await page.evaluate(() => window.__release());
          await page.waitForFunction(() => !document.querySelector('#transcript .loading'));
        }
        await page.click('#stopBtn');
        await page.waitForFunction(() => document.getElementById('stopBtn').hidden);
        if (order === 'the run ends first') {
          await page.evaluate(() => window.__release());
          await page.waitForFunction(() => !document.querySelector('#transcript .loading'));
        }
        // The message comes once, as the last one sent, after what the conversation held before it, and its run's Stopped after it.
        await page.waitForFunction((text) => Array.from(document.querySelectorAll('#transcript .msg.user')).some((m) => m.dataset.raw === text), sent);
        const shown = await page.evaluate(() => Array.from(document.querySelectorAll('#transcript .msg'), (m) => ({ text: m.dataset.raw, user: m.classList.contains('user'), stopped: !!m.querySelector('.stopped') })));
        const at = shown.findIndex((message) => message.text === sent);
        assert.equal(shown.filter((message) => message.text === sent).length, 1, order);
        assert.equal(shown.slice(at + 1).some((message) => message.user), false, `${order}: ${JSON.stringify(shown.slice(at - 2))}`);
        assert.ok(shown.slice(at + 1).some((message) => message.stopped), `${order}: no Stopped after the message: ${JSON.stringify(shown.slice(at - 2))}`);
        assert.equal(shown[at - 1].stopped, order === 'the load ends first', `${order}: ${JSON.stringify(shown.slice(at - 2))}`);
        if (order === 'the run ends first') { assert.equal(shown[at - 1].text, written.last); }
        const stored = readFileSync(path.join(host.project, 'Saved', 'Sorvanix', 'sessions', id + '.jsonl'), 'utf8');
        assert.ok(stored.includes(JSON.stringify(sent)), 'the message is in the conversation file');
        await page.close();
      }
    });
  });
}
