// How long big conversations and big pictures hold the editor's game thread (not a test: it prints figures).
//   node Benchmarks/ChatPage/editor_benchmark.mjs [build dir]
// Runs the editor host on a copy of the sample project with the mock model service, and a page in
// headless Chromium. While each step runs, a second page asks the editor for a small value through the
// bridge every 20 ms; every answer needs the game thread, so the slowest answer is the longest the
// game thread was held (goal: under 1 s). Steps:
// 1. opening a 25 MB conversation from History (SORVAN_BENCH_BIG_MB changes the size), until it is drawn;
// 2. GET /api/v1/agent/session on it, until the reply is in;
// 3. opening a conversation whose first message holds a 20 MB picture inline (as older versions stored it);
// 4. pasting a 20 MB picture and sending it, until the answer is shown;
// 5. a 5 MB answer (SORVAN_BENCH_ANSWER_MB changes the size), streamed a few characters at a time, until it is drawn.
import { mkdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const Here = path.dirname(fileURLToPath(import.meta.url));
const RepoRoot = path.resolve(Here, '..', '..');
if (process.argv[2]) { process.env.SORVAN_BUILD_DIR = path.resolve(process.argv[2]); }
const { claimPort, launchBrowser, openPage, startHost, startMock, textReply } = await import(path.join(RepoRoot, 'Tests', 'ChatPage', 'support.mjs'));

const BigMegabytes = Number(process.env.SORVAN_BENCH_BIG_MB) || 25;
const PictureBytes = 20 * 1024 * 1024;
const AnswerMegabytes = Number(process.env.SORVAN_BENCH_ANSWER_MB) || 5;
const Token = 'b'.repeat(64);

function bigConversation(megabytes) {
  const lines = [JSON.stringify({ type: 'user_message', content: 'Explain every Blueprint of the project' })];
  const paragraph = 'The door opens when the player overlaps its trigger; the timeline plays forward and the sound starts with it. '.repeat(90);
  let size = lines[0].length;
  for (let index = 0; size < megabytes * 1024 * 1024; ++index) {
    const line = JSON.stringify(index % 2
      ? { type: 'user_message', content: 'And the next one, number ' + index + '?' }
      : { type: 'assistant_message', content: [{ type: 'text', text: '## Blueprint ' + index + '\n\n' + paragraph }] });
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n') + '\n';
}

function inlinePictureConversation() {
  const data = Buffer.alloc(PictureBytes, 7).toString('base64');
  return [JSON.stringify({ type: 'user_message', content: 'What is in this screenshot?', images: [{ media_type: 'image/png', data }] }),
    JSON.stringify({ type: 'assistant_message', content: [{ type: 'text', text: 'A door.' }] })].join('\n') + '\n';
}

/** Runs `work` while `probe` page asks the editor for its model every 20 ms; the slowest answer and the work's time, in ms. */
async function measured(probe, work) {
  await probe.evaluate(() => {
    window.__probe = { slowest: 0, stop: false };
    const ask = () => {
      if (window.__probe.stop) { return; }
      const started = performance.now();
      window.ue.sorvanix.getmodel().then(() => {
        window.__probe.slowest = Math.max(window.__probe.slowest, performance.now() - started);
        setTimeout(ask, 20);
      });
    };
    ask();
  });
  const started = Date.now();
  await work();
  const took = Date.now() - started;
  const slowest = await probe.evaluate(async () => { window.__probe.stop = true; await new Promise((resolve) => setTimeout(resolve, 100)); return window.__probe.slowest; });
  return { took, slowest: Math.round(slowest) };
}

async function openFromHistory(page, title) {
  await page.click('#newTab');
  await page.click('#historyBtn');
  await page.locator('#historyList .history-item', { has: page.locator('.title', { hasText: title }) }).getByRole('button', { name: 'Open' }).click();
  // Drawn: the load is in and the newest part of the conversation is on screen.
  await page.waitForFunction(() => !document.querySelector('#transcript .loading') && !!document.querySelector('#transcript .msg'), null, { timeout: 600000 });
}

const apiPort = await claimPort();
const mock = await startMock();
const host = await startHost({ ANTHROPIC_API_KEY: 'sk-bench', SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet',
  SORVANIX_PORT: String(apiPort), SORVANIX_SERVER_TOKEN: Token });
const browser = await launchBrowser();
try {
  const sessions = path.join(host.project, 'Saved', 'Sorvanix', 'sessions');
  mkdirSync(sessions, { recursive: true });
  const bigId = '3a0e0d0c-0b0a-4908-8706-050403020100';
  const pictureId = '4a0e0d0c-0b0a-4908-8706-050403020100';
  writeFileSync(path.join(sessions, bigId + '.jsonl'), bigConversation(BigMegabytes));
  writeFileSync(path.join(sessions, pictureId + '.jsonl'), inlinePictureConversation());
  const page = await openPage(browser, host.url);
  const probe = await openPage(browser, host.url);
  const rows = [];
  rows.push([`open a ${BigMegabytes} MB conversation`, await measured(probe, () => openFromHistory(page, 'Explain every Blueprint of the project'))]);
  rows.push([`GET /api/v1/agent/session (${BigMegabytes} MB)`, await measured(probe, async () => {
    const reply = await fetch(`http://127.0.0.1:${apiPort}/api/v1/agent/session?id=${bigId}`, { headers: { 'X-Sorvan-Token': Token } });
    await reply.arrayBuffer();
  })]);
  rows.push(['open a conversation holding a 20 MB picture inline', await measured(probe, () => openFromHistory(page, 'What is in this screenshot?'))]);
  await mock.script([textReply('Picture seen.')]);
  await page.click('#newTab');
  rows.push(['paste and send a 20 MB picture', await measured(probe, async () => {
    await page.evaluate((size) => {
      const bytes = new Uint8Array(size).fill(7);
      bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      const data = new DataTransfer();
      data.items.add(new File([bytes], 'big.png', { type: 'image/png' }));
      document.getElementById('composer').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, PictureBytes);
    await page.fill('#composer', 'Look at this');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Picture seen.'), null, { timeout: 600000 });
  })]);
  const sentence = 'The door opens when the player overlaps its trigger, and the sound starts with it. ';
  const answer = sentence.repeat(Math.ceil(AnswerMegabytes * 1024 * 1024 / sentence.length)).slice(0, AnswerMegabytes * 1024 * 1024);
  await mock.script([textReply(answer)]);
  await page.click('#newTab');
  rows.push([`a ${AnswerMegabytes} MB answer with a page open`, await measured(probe, async () => {
    await page.fill('#composer', 'Tell me everything');
    await page.keyboard.press('Enter');
    await page.waitForFunction((size) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => (m._raw || '').length === size), answer.length, { timeout: 600000 });
  })]);
  console.log(`load average ${os.loadavg().map((value) => value.toFixed(2)).join(' ')}`);
  console.log('step'.padEnd(56) + 'took (ms)'.padStart(12) + 'longest game-thread wait (ms)'.padStart(32));
  for (const [name, figures] of rows) { console.log(name.padEnd(56) + String(figures.took).padStart(12) + String(figures.slowest).padStart(32)); }
} finally {
  await browser.close();
  await host.stop();
  await mock.stop();
}
