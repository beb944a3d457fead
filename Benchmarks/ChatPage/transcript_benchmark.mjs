// What a long stored conversation costs the chat page (not a test: it prints figures).
//   node Benchmarks/ChatPage/transcript_benchmark.mjs [build dir]
// Runs the editor host on a copy of the sample project with conversations of short turns of 5, 25 and
// 50 MB (SORVAN_BENCH_SIZES_MB, comma-separated, changes them), written as the editor writes them, and
// opens each in a fresh page of headless Chromium, in its saved tab. For each it prints:
// - how long until the newest turn is drawn;
// - the page's elements, its JavaScript heap and the memory of the browser's processes (proportional
//   set size, summed; the figure with an empty page is printed first) once the page is idle after the
//   open and what it dropped is collected, and again after the first turn was reached;
// - the time of a trivial page call (a bridge call that answers the model's name) while idle: the median
//   and the slowest of 20;
// - how long scrolling to the top takes to reach the first turn, and in how many steps (each step sets
//   the view to the top and waits for the page's next frame, as a user dragging the scroll bar does);
//   a page that has not reached it after SORVAN_BENCH_SCROLL_S seconds (120) is reported so.
// Each conversation is measured in SORVAN_BENCH_ROUNDS rounds (3) and the median of each figure printed,
// with the machine's load average: on a busy machine, compare the sizes with each other, not with goals.
import { closeSync, mkdirSync, openSync, writeFileSync, writeSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const Here = path.dirname(fileURLToPath(import.meta.url));
const RepoRoot = path.resolve(Here, '..', '..');
if (process.argv[2]) { process.env.SORVAN_BUILD_DIR = path.resolve(process.argv[2]); }
const { browserMemory, launchBrowser, startHost } = await import(path.join(RepoRoot, 'Tests', 'ChatPage', 'support.mjs'));

const Sizes = (process.env.SORVAN_BENCH_SIZES_MB || '5,25,50').split(',').map(Number).filter((size) => size > 0);
const Rounds = Number(process.env.SORVAN_BENCH_ROUNDS) || 3;
const ScrollSeconds = Number(process.env.SORVAN_BENCH_SCROLL_S) || 120;
const ShortTurnBytes = 100;

/** A conversation of alternating short user and assistant turns of about `megabytes` MB, as the test of long conversations writes it. */
function writeShortTurns(sessions, id, megabytes) {
  const count = Math.floor(megabytes * 1024 * 1024 / ShortTurnBytes) & ~1;
  const textOf = (index) => ('turn ' + index + ' ').padEnd(index % 2 ? 44 : 50, '.');
  const handle = openSync(path.join(sessions, id + '.jsonl'), 'w');
  let chunk = '';
  for (let index = 0; index < count; ++index) {
    chunk += JSON.stringify(index % 2 ? { type: 'assistant_message', content: [{ type: 'text', text: textOf(index) }] } : { type: 'user_message', content: textOf(index) }) + '\n';
    if (chunk.length > 1 << 20) { writeSync(handle, chunk); chunk = ''; }
  }
  writeSync(handle, chunk);
  closeSync(handle);
  return { count, first: textOf(0), last: textOf(count - 1) };
}

const idOf = (megabytes) => `0b0c0d0e-0f10-4a11-8112-${String(megabytes).padStart(12, '0')}`;
const shows = (page, text) => page.evaluate((wanted) => Array.from(document.querySelectorAll('#transcript .msg')).some((message) => message.dataset.raw === wanted), text);
const nextFrame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

/** The page's figures once it has been idle for a moment: elements, heap (MB), browser memory (MB). */
async function footprint(page, cdp) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1000)));
  await cdp.send('HeapProfiler.collectGarbage');
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((metric) => [metric.name, metric.value]));
  return { elements: await page.evaluate(() => document.getElementsByTagName('*').length), heap: metrics.JSHeapUsedSize / 1048576, memory: browserMemory() / 1048576 };
}

/** Median and slowest of 20 trivial page calls, ms. */
async function callTimes(page) {
  const times = await page.evaluate(async () => {
    const taken = [];
    for (let index = 0; index < 20; ++index) {
      const started = performance.now();
      await window.ue.sorvanix.getmodel();
      taken.push(performance.now() - started);
    }
    return taken;
  });
  times.sort((a, b) => a - b);
  return { median: (times[9] + times[10]) / 2, slowest: times[19] };
}

async function measure(browser, host, megabytes, written) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.setDefaultTimeout(600000);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const started = Date.now();
  await page.goto(host.url);
  await page.waitForFunction((last) => Array.from(document.querySelectorAll('#transcript .msg')).some((m) => m.dataset.raw === last), written.last, { polling: 100 });
  const opened = (Date.now() - started) / 1000;
  const idle = await footprint(page, cdp);
  const calls = await callTimes(page);
  const scrolled = Date.now();
  let steps = 0; let reached = false;
  while (!reached && Date.now() - scrolled < ScrollSeconds * 1000) {
    await page.evaluate(() => { document.getElementById('transcript').scrollTop = 0; });
    await nextFrame(page);
    ++steps;
    reached = await shows(page, written.first);
  }
  const toTop = (Date.now() - scrolled) / 1000;
  const atTop = await footprint(page, cdp);
  await page.close();
  return { opened, idle, calls, reached, toTop, steps, atTop };
}

const median = (values) => { const sorted = [...values].sort((a, b) => a - b); const middle = Math.floor(sorted.length / 2); return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2; };

const written = {};
const host = await startHost({}, ({ project }) => {
  const sessions = path.join(project, 'Saved', 'Sorvanix', 'sessions');
  mkdirSync(sessions, { recursive: true });
  for (const megabytes of Sizes) { written[megabytes] = writeShortTurns(sessions, idOf(megabytes), megabytes); }
});
const browser = await launchBrowser();
try {
  const blank = await browser.newPage();
  await blank.goto('about:blank');
  console.log(`load average ${os.loadavg().map((value) => value.toFixed(2)).join(' ')} on ${os.cpus().length} cores; ${Rounds} rounds, medians; `
    + `the browser with an empty page: ${(browserMemory() / 1048576).toFixed(0)} MB`);
  await blank.close();
  // The figures once the page is open and idle, then once it has been scrolled to the first turn ("top ...").
  console.log(['size', 'turns', 'open s', 'elements', 'heap MB', 'browser MB', 'call ms', 'slowest ms', 'first turn s', 'steps', 'top elements', 'top heap MB', 'top browser MB']
    .map((title, index) => title.padStart(index ? 15 : 6)).join(''));
  for (const megabytes of Sizes) {
    const rounds = [];
    for (let round = 0; round < Rounds; ++round) {
      // The saved tab opens the conversation, as a user reopening the editor finds it.
      writeFileSync(path.join(host.project, 'Saved', 'Sorvanix', 'tabs.json'), JSON.stringify({ tabs: [{ id: idOf(megabytes), title: 'Long session' }], active: 0 }));
      rounds.push(await measure(browser, host, megabytes, written[megabytes]));
    }
    const of = (pick) => median(rounds.map(pick));
    const reached = rounds.every((round) => round.reached);
    console.log([`${megabytes} MB`, String(written[megabytes].count / 2), of((r) => r.opened).toFixed(1), of((r) => r.idle.elements).toFixed(0), of((r) => r.idle.heap).toFixed(0),
      of((r) => r.idle.memory).toFixed(0), of((r) => r.calls.median).toFixed(1), of((r) => r.calls.slowest).toFixed(1),
      reached ? of((r) => r.toTop).toFixed(1) : `not in ${ScrollSeconds}`, of((r) => r.steps).toFixed(0), of((r) => r.atTop.elements).toFixed(0),
      of((r) => r.atTop.heap).toFixed(0), of((r) => r.atTop.memory).toFixed(0)].map((cell, index) => cell.padStart(index ? 15 : 6)).join(''));
  }
} finally {
  await browser.close();
  await host.stop();
}
