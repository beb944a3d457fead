// A conversation of tens of megabytes of short turns, open in the saved tab, against the real editor
// host: the page draws it, reads it at its own pace without being closed for falling behind, and
// stays usable.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, mkdirSync, openSync, writeSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, patience, startHost, waitUntil } from './support.mjs';

const ShortTurnBytes = 100;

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

const closedForFallingBehind = (host) => (host.output().match(/closed: it read too little/g) || []).length;

for (const megabytes of [25, 50]) {
  describe(`a ${megabytes} MB conversation of short turns`, () => {
    const id = `0a0b0c0d-0e0f-4a10-8112-${String(megabytes).padStart(12, '0')}`;
    let browser; let host; let written;
    before(async () => {
      browser = await launchBrowser();
      host = await startHost({}, ({ project }) => { written = writeShortTurns(project, id, megabytes); openTabOn(project, id); });
    });
    after(async () => { await browser?.close(); await host?.stop(); });

    test('opens in the saved tab without a reload, its newest turn drawn and the page usable', async () => {
      const page = await browser.newPage();
      page.setDefaultTimeout(patience);
      let navigations = 0;
      page.on('framenavigated', (frame) => { if (frame === page.mainFrame()) { ++navigations; } });
      await page.goto(host.url);
      await waitUntil(() => shows(page, written.last), () => `the newest turn is drawn (navigations: ${navigations}, closed for falling behind: ${closedForFallingBehind(host)})\n${host.output().slice(-2000)}`);
      assert.equal(closedForFallingBehind(host), 0, host.output().slice(-2000));
      // The page answers at once while the older turns are still being drawn above.
      await page.fill('#composer', 'still usable');
      assert.equal(await page.inputValue('#composer'), 'still usable');
      assert.equal(await page.evaluate(() => document.querySelector('.loading') === null), true);
      // Nothing closes it later either, and the older turns are drawn above meanwhile.
      const opened = navigations;
      const drawn = () => page.evaluate(() => document.querySelectorAll('#transcript .msg').length);
      const drawnFirst = await drawn();
      await new Promise((resolve) => setTimeout(resolve, 8000));
      assert.ok(await drawn() > drawnFirst, 'no older turn was drawn above the newest');
      assert.equal(navigations, opened, 'the page reloaded after drawing');
      assert.ok(navigations <= 2, `navigations: ${navigations}`);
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
  });
}
