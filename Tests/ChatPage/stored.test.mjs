// Stored conversations the page cannot draw whole, on the editor host: entries of shapes the replay
// does not read are skipped and marked each in its place while every other entry is drawn, and a
// conversation too large to read says so, refuses a message sent in it and keeps what was typed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openPage, patience, scrollToStored, startPageHost, stopPageHost, textReply, texts, waitUntil } from './support.mjs';

const OddId = '1a2b3c4d-0000-4000-8000-0000000000a1';
const HugeId = '1a2b3c4d-0000-4000-8000-0000000000b2';

/** Odd entries, each with the mark the page puts in its place. */
const oddEntries = [
  [{ type: 'tool_result_message', results: 'a string where the results go' }, 'a tool_result_message whose results is a text'],
  [{ type: 'tool_result_message', content: 'a string where the content goes' }, 'a tool_result_message whose content is a text'],
  [{ type: 'tool_result_message', results: [null, { type: 'tool_result', tool_use_id: 'kept-call', content: 'kept result' }] }, 'a block of a tool_result_message that is null'],
  [{ type: 'assistant_message', content: [null, { type: 'text', text: 'Kept beside a null' }] }, 'a block of an assistant_message that is null'],
  [{ type: 'assistant_message', content: [{ type: 'text', text: 42 }] }, 'a text block whose text is a number'],
  [{ type: 'assistant_message', content: 'a string where the blocks go' }, 'an assistant_message whose content is a text'],
  [{ type: 'assistant_message', content: [{ type: 'tool_use', id: 'no-name', name: 7, input: {} }] }, 'a tool_use block whose name is a number'],
  [{ type: 'assistant_message', content: [{ type: 7 }] }, 'a block of an assistant_message without a type'],
  [{ type: 'user_message', content: { text: 'an object' } }, 'a user_message whose content is an object'],
  [{ type: 'error', message: 'Failed', suggestions: 'one string' }, 'an error whose suggestions is a text'],
  [{ type: 12 }, 'an entry without a type'],
  // A shape the checks pass that still fails to draw: the part is marked with what failed.
  [{ type: 'assistant_message', content: [{ type: 'tool_use', id: 'ask-1', name: 'ask_user', input: { questions: [null] } }] }, 'a part that failed to draw ('],
];

describe('stored conversations the page cannot draw whole', () => {
  let browser; let mock; let host;
  before(async () => { ({ browser, mock, host } = await startPageHost()); });
  after(async () => { await stopPageHost({ browser, mock, host }); });

  const sessions = () => path.join(host.project, 'Saved', 'Sorvanix', 'sessions');
  const openTab = (id) => writeFileSync(path.join(host.project, 'Saved', 'Sorvanix', 'tabs.json'), JSON.stringify({ tabs: [{ id, title: 'Stored' }], active: 0 }));
  const loaded = (page) => page.waitForFunction(() => document.body.dataset.ready === 'true' && !document.querySelector('#transcript .loading'));

  test('each odd entry is skipped and marked in its place, said in the log, and every other entry is drawn', async () => {
    // Each odd entry stands between good turns; the first ones lie far above the newest turn.
    const lines = [{ type: 'assistant_message', content: [{ type: 'tool_use', id: 'kept-call', name: 'describe_graph', input: {} }] }];
    oddEntries.forEach(([entry], index) => {
      lines.push({ type: 'user_message', content: `Question ${index}` }, entry);
      for (let filler = 0; filler < 4; ++filler) { lines.push({ type: 'assistant_message', content: [{ type: 'text', text: `Answer ${index}.${filler}` }] }); }
    });
    mkdirSync(sessions(), { recursive: true });
    writeFileSync(path.join(sessions(), OddId + '.jsonl'), lines.map((line) => JSON.stringify(line)).join('\n') + '\n');
    openTab(OddId);
    const logged = []; const errors = [];
    const page = await openPage(browser, host.url, (opening) => {
      opening.on('console', (message) => { if (message.type() === 'error') { logged.push(message.text()); } });
      opening.on('pageerror', (error) => errors.push(String(error)));
    });
    await loaded(page);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#transcript .msg.assistant')).some((m) => m.dataset.raw === 'Answer 11.3'));

    for (const [index, [, mark]] of oddEntries.entries()) {
      await scrollToStored(page, '#transcript .msg.user', `Question ${index}`);
      // The mark stands right after its question; the answers after it are drawn. The page draws what
      // comes near the view at its next frames, so the two entries after the question may come later.
      let after = [];
      await waitUntil(async () => {
        after = await page.evaluate((question) => {
          const all = Array.from(document.querySelectorAll('#transcript .msg'));
          const at = all.findIndex((m) => m.dataset.raw === question);
          return at < 0 ? null : all.slice(at + 1, at + 3).map((m) => (m.classList.contains('skipped') ? 'mark: ' + m.textContent : m.dataset.raw ?? m.textContent));
        }, `Question ${index}`);
        if (after === null) { await scrollToStored(page, '#transcript .msg.user', `Question ${index}`); }
        return after?.length === 2;
      }, () => `entry ${index} is drawn with the two entries after it: ${JSON.stringify(after)}`);
      assert.ok(after[0].startsWith('mark: Not shown: ' + mark), `entry ${index}: ${JSON.stringify(after)}`);
      assert.ok(after.includes(`Answer ${index}.0`) || after.includes('Kept beside a null'), `entry ${index}: ${JSON.stringify(after)}`);
    }
    // The good block beside a null is drawn, and the result beside a null still answers its call.
    await scrollToStored(page, '#transcript .msg.assistant', 'Kept beside a null');
    await page.evaluate(() => { document.getElementById('transcript').scrollTop = 0; });
    await page.waitForFunction(() => document.querySelector('#transcript .msg.tool .result')?.textContent === 'kept result');
    assert.equal(logged.filter((line) => /cannot be shown/.test(line)).length, oddEntries.length, logged.join('\n'));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a conversation too large to read says so; a message sent in it is refused and comes back to the box, and the file is left as it was', async () => {
    mkdirSync(sessions(), { recursive: true });
    const file = path.join(sessions(), HugeId + '.jsonl');
    writeFileSync(file, JSON.stringify({ type: 'user_message', content: 'Long ago' }) + '\n');
    // Sparse: over the 256 MB the editor reads, without taking the disk.
    truncateSync(file, 300 * 1024 * 1024);
    openTab(HugeId);
    await mock.script([textReply('Should never be asked')]);
    const asked = (await mock.requests()).requests.length;
    const page = await openPage(browser, host.url);
    await loaded(page);
    await page.waitForSelector('#transcript .msg.notice');
    assert.match(await page.textContent('#transcript .msg.notice'), /too large to open: its file holds 300\.0 MB, and Sorvan reads conversations of up to 256 MB\. Sorvan refuses messages sent in it/);

    await page.fill('#composer', 'Continue from here');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#transcript .msg.error');
    assert.match(await page.textContent('#transcript .msg.error .message'), /too large to open/);
    assert.equal(await page.locator('#transcript .msg.error button', { hasText: 'Retry' }).count(), 0);
    await page.waitForFunction(() => document.getElementById('composer').value === 'Continue from here');
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden);
    assert.equal((await mock.requests()).requests.length, asked, 'the model was asked');
    assert.equal(statSync(file).size, 300 * 1024 * 1024);
    assert.deepEqual(await texts(page, '#transcript .msg.user'), ['Continue from here']);
    await page.close();
  });
});
