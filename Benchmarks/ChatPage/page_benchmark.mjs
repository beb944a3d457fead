// Speed of the chat page in headless Chromium (not a test: it prints figures).
//   node Benchmarks/ChatPage/page_benchmark.mjs [build dir]
// 1. Four answers streamed in 1,000 pieces over about 3 s (in bursts of 20, as a network delivers them): 24 KB of
//    Markdown, 200 KB without a blank (one long line), a table of 10,000 rows, and 20 KB of list markers nested on one line. For each, the longest main-thread
//    task while it streams and until it is drawn whole (goal: under 50 ms), and how long after the last piece it is drawn.
// 2. A stored conversation of 2,400 entries (the long line and the big table among them) opened from History: the time
//    until the page has drawn its newest part and answers input again (goal: under 1 s), and the longest task until
//    every entry has been drawn, the page scrolled from its first entry to its last a view a frame (goal: under 50 ms).
// The longest task is given twice: as wall time (what the user feels; on a busy machine it includes the
// time the page's thread waited for a core) and as the thread's own processor time in that task, read
// from a Chromium trace (the page's work alone). Each round prints the machine's load average; at the end
// the median over the rounds of each longest task's thread time is printed, and the largest of those
// medians is the figure to judge the 50 ms goal by (SORVAN_BENCH_ROUNDS rounds, 5 by default). No CPU
// throttling is applied, and timers of the page are not slowed in the background.
// Uses the assembled page of the build (ChatPage/ui.html) with a stand-in bridge, and the
// playwright-core that Tests/ChatPage installs.
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const Here = path.dirname(fileURLToPath(import.meta.url));
const RepoRoot = path.resolve(Here, '..', '..');
const require = createRequire(path.join(RepoRoot, 'Tests', 'ChatPage', 'package.json'));
const { chromium } = require('playwright-core');
const BuildDir = process.argv[2] || process.env.SORVAN_BUILD_DIR || path.join(RepoRoot, 'build');
const PageFile = path.join(BuildDir, 'ChatPage', 'ui.html');

/** About 24 KB of the Markdown a model writes: headings, prose, lists, tables and code. */
function answerText() {
  const section = (index) => [
    `## Step ${index}: update \`BP_Door_${index}\``,
    '',
    `The door in **/Game/Blueprints/BP_Door_${index}** opens when the player *overlaps* its trigger. I changed the graph so that:`,
    '',
    '- the overlap event checks the tag first,',
    '- the timeline plays forward, and',
    '- the sound starts with the movement.',
    '',
    '| Node | Change |',
    '|---|---|',
    `| OnComponentBeginOverlap | linked to Branch_${index} |`,
    '| Timeline_Open | play rate 1.5 |',
    '',
    '```cpp',
    `void ADoor${index}::OpenDoor(float Alpha)`,
    '{',
    '    const FRotator Rotation = FMath::Lerp(ClosedRotation, OpenRotation, Alpha);',
    '    DoorMesh->SetRelativeRotation(Rotation);',
    '}',
    '```',
    '',
  ].join('\n');
  let text = '# What I changed\n\n';
  for (let index = 1; text.length < 24 * 1024; ++index) { text += section(index); }
  return text.slice(0, 24 * 1024);
}

/** 200 KB without a blank or a line break, as a model writes a long encoded value. */
function longLineText() {
  let text = '';
  for (let index = 0; text.length < 200 * 1024; ++index) { text += 'Segment' + index + '_' + (index * 7919 % 100000).toString(36) + '-'; }
  return text.slice(0, 200 * 1024);
}

/** A Markdown table of 10,000 rows. */
function bigTableText() {
  const rows = ['| Node | Pin | Value |', '|---|---|---|'];
  for (let index = 0; index < 10000; ++index) { rows.push(`| K2Node_CallFunction_${index} | Target | /Game/Blueprints/BP_Door_${index % 50} |`); }
  return rows.join('\n') + '\n';
}

/** 20 KB of list markers nested on one line, as a model that loops writes them. */
function nestedMarkersText() {
  return '- '.repeat(10000) + 'end';
}

/** 2,400 stored entries: user turns, answers with Markdown, tool calls and their results. */
function conversation() {
  const entries = [{ type: 'session_start', session_id: '0f0e0d0c-0b0a-4908-8706-050403020100' }];
  for (let turn = 0; entries.length < 2400; ++turn) {
    entries.push({ type: 'user_message', content: `Question ${turn}: make the door at /Game/Maps/Level_${turn} open faster` });
    entries.push({ type: 'assistant_message', content: [{ type: 'text', text: `Looking at **BP_Door_${turn}** first.` }, { type: 'tool_use', id: 'tu' + turn, name: 'describe_graph', input: { blueprint_path: `/Game/Blueprints/BP_Door_${turn}` } }] });
    entries.push({ type: 'tool_result_message', results: [{ type: 'tool_result', tool_use_id: 'tu' + turn, content: JSON.stringify({ success: true, data: { nodes: 12, links: 14 } }) }] });
    entries.push({ type: 'assistant_message', content: [{ type: 'text', text: `Done. The timeline of \`BP_Door_${turn}\` now plays at **1.5x**:\n\n- overlap checks the tag\n- the sound follows the movement\n\n\`\`\`\nTimeline_Open.PlayRate = 1.5\n\`\`\`` }] });
  }
  const kept = entries.slice(0, 2396);
  kept.splice(1200, 0, { type: 'user_message', content: 'Print the encoded graph' }, { type: 'assistant_message', content: [{ type: 'text', text: longLineText() }] });
  kept.splice(2300, 0, { type: 'user_message', content: 'List every node' }, { type: 'assistant_message', content: [{ type: 'text', text: bigTableText() }] });
  return kept;
}

function fakeBridge(answers) {
  const handler = { get: (target, name) => () => Promise.resolve(answers[name]) };
  window.addEventListener('load', () => { window.ue = { sorvanix: new Proxy({}, handler) }; });
}

async function openPage(browser, answers) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  await page.addInitScript(fakeBridge, answers);
  await page.goto(pathToFileURL(PageFile).href);
  await page.waitForFunction(() => !!(window.ue && window.ue.sorvanix));
  await page.evaluate(() => window.onInitialState('', true, true, 'Sonnet 4.6', 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false));
  // A user types a message before an answer comes: by then the page has drawn its off-screen sample
  // Markdown while idle, as it does once after it opens.
  await page.waitForFunction(() => !document.querySelector('.warm'));
  await page.waitForTimeout(200);
  return page;
}

/** The longest task of the page's main thread between two performance marks of a trace: wall and thread time, ms. */
function longestTraced(trace, startMark, endMark) {
  const events = JSON.parse(trace.toString()).traceEvents;
  const start = events.find((event) => event.name === startMark);
  const end = events.find((event) => event.name === endMark);
  if (!start || !end) { return { wall: NaN, cpu: NaN }; }
  let wall = 0; let cpu = 0;
  for (const event of events) {
    if (event.ph !== 'X' || event.name !== 'ThreadControllerImpl::RunTask' || event.pid !== start.pid || event.tid !== start.tid) { continue; }
    if (event.ts + event.dur < start.ts || event.ts > end.ts) { continue; }
    wall = Math.max(wall, event.dur / 1000); cpu = Math.max(cpu, (event.tdur || 0) / 1000);
  }
  return { wall, cpu };
}
const TraceCategories = ['toplevel', 'blink.user_timing', '__metadata'];

async function streamBenchmark(browser, text) {
  const page = await openPage(browser, {});
  await browser.startTracing(page, { categories: TraceCategories });
  const result = await page.evaluate(async (answer) => {
    const pieces = 1000; const size = Math.ceil(answer.length / pieces);
    window.onAgentStarted();
    window.onAgentEvent('text_start', {});
    await new Promise((resolve) => setTimeout(resolve, 50));
    // The longest gap between two turns of a message loop is the longest task on the main thread.
    (function watch() {
      window.__longest = 0; window.__longTasks = [];
      new PerformanceObserver((list) => { list.getEntries().forEach((entry) => window.__longTasks.push(entry.duration)); }).observe({ type: 'longtask' });
      const channel = new MessageChannel(); let last = performance.now();
      channel.port1.onmessage = () => { const now = performance.now(); window.__longest = Math.max(window.__longest, now - last); last = now; if (!window.__stopWatch) { channel.port2.postMessage(0); } };
      channel.port2.postMessage(0);
    })();
    const started = performance.now();
    performance.mark('stream-start');
    // Pieces reach the page as the network delivers them: 20 in one task every 60 ms (3 s in all).
    await new Promise((resolve) => {
      let index = 0;
      const next = () => {
        for (let burst = 0; burst < 20 && index < pieces; ++burst, ++index) {
          window.onAgentEvent('text_delta', { text: answer.slice(index * size, (index + 1) * size) });
        }
        if (index < pieces) { setTimeout(next, 60); } else { resolve(); }
      };
      next();
    });
    const lastPiece = performance.now();
    // The answer ends with its last piece; the page draws at most once a frame: the answer is drawn once a frame shows all of it as Markdown.
    window.onAgentEvent('text_end', {});
    const drawnWhole = () => document.querySelector('.msg.assistant').dataset.raw === answer && !document.querySelector('.msg.assistant .tail.plain, .msg.assistant [data-filling]');
    for (let frames = 0; !drawnWhole(); ++frames) {
      if (frames > 6000) { throw new Error('the answer was not drawn whole'); }
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
    const drawn = performance.now();
    performance.mark('stream-end');
    await new Promise((resolve) => setTimeout(resolve, 100));
    window.__stopWatch = true;
    return { seconds: (lastPiece - started) / 1000, longest: window.__longest, longTasks: window.__longTasks.length, drawnAfter: drawn - lastPiece, tables: document.querySelectorAll('.msg.assistant table').length };
  }, text);
  const traced = longestTraced(await browser.stopTracing(), 'stream-start', 'stream-end');
  await page.close();
  return { bytes: text.length, ...result, traced };
}

async function replayBenchmark(browser) {
  const entries = conversation();
  const sessions = JSON.stringify([{ id: '0f0e0d0c-0b0a-4908-8706-050403020100', title: 'Long talk' }]);
  const page = await openPage(browser, { listsessions: sessions, loadsession: JSON.stringify(entries) });
  await page.click('#historyBtn');
  await page.waitForSelector('#historyList .history-item button');
  await browser.startTracing(page, { categories: TraceCategories });
  const result = await page.evaluate(async () => {
    performance.mark('replay-start');
    const started = performance.now();
    document.querySelector('#historyList .history-item button').click();
    const count = () => document.querySelectorAll('#transcript .msg').length;
    await new Promise((resolve) => { const check = () => (count() > 0 ? resolve() : setTimeout(check, 0)); check(); });
    // Interactive: a task queued now runs once the drawing work has let go of the main thread.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const interactive = performance.now() - started;
    performance.mark('replay-interactive');
    const shownFirst = count();
    // Complete: every entry has been drawn, the page scrolled through from the first to the last a view a frame
    // (it draws the entries near the view only), and what it drew is in.
    const box = document.getElementById('transcript');
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const seen = new Set();
    const note = () => document.querySelectorAll('#transcript .msg').forEach((message) => { if (message.dataset.raw) { seen.add(message.dataset.raw); } });
    box.scrollTop = 0;
    for (await frame(); ; await frame()) {
      note();
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) { break; }
      box.scrollTop += box.clientHeight;
    }
    await new Promise((resolve) => { let last = -1; const check = () => { const now = count(); note(); if (now === last && !document.querySelector('#transcript [data-filling]')) { resolve(); } else { last = now; setTimeout(check, 100); } }; check(); });
    const complete = performance.now() - started - 100;
    performance.mark('replay-complete');
    return { milliseconds: interactive, shownFirst, complete, messages: seen.size };
  });
  const trace = await browser.stopTracing();
  const traced = longestTraced(trace, 'replay-start', 'replay-interactive');
  const tracedWhole = longestTraced(trace, 'replay-start', 'replay-complete');
  await page.close();
  return { entries: entries.length, ...result, traced, tracedWhole };
}

const browser = await chromium.launch({ executablePath: process.env.SORVAN_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'] });
const median = (values) => { const sorted = [...values].sort((a, b) => a - b); const middle = Math.floor(sorted.length / 2); return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2; };
try {
  const rounds = Number(process.env.SORVAN_BENCH_ROUNDS) || 5;
  const longest = {};
  const keep = (name, value) => { (longest[name] = longest[name] || []).push(value); };
  for (let round = 1; round <= rounds; ++round) {
    const load = os.loadavg().map((value) => value.toFixed(1)).join(' ');
    console.log(`round ${round} (load average ${load} on ${os.cpus().length} cores):`);
    for (const [name, text] of [['Markdown answer', answerText()], ['long line', longLineText()], ['10,000-row table', bigTableText()], ['10,000 nested list markers', nestedMarkersText()]]) {
      const stream = await streamBenchmark(browser, text);
      keep(name, stream.traced.cpu);
      console.log(`  stream of the ${name}, ${stream.bytes} B in 1000 pieces over ${stream.seconds.toFixed(2)} s: `
        + `longest main-thread task ${stream.longest.toFixed(1)} ms (goal < 50 ms; traced: ${stream.traced.wall.toFixed(1)} ms wall, ${stream.traced.cpu.toFixed(1)} ms thread time), `
        + `tasks over 50 ms: ${stream.longTasks}, drawn ${stream.drawnAfter.toFixed(1)} ms after the last piece, tables drawn: ${stream.tables}`);
    }
    const replay = await replayBenchmark(browser);
    keep('replay', replay.tracedWhole.cpu);
    console.log(`  replay of ${replay.entries} entries: interactive with the newest ${replay.shownFirst} messages after ${replay.milliseconds.toFixed(0)} ms (goal < 1000 ms; `
      + `longest task until then ${replay.traced.wall.toFixed(0)} ms wall, ${replay.traced.cpu.toFixed(0)} ms thread time), all ${replay.messages} texts drawn, scrolling through, after ${replay.complete.toFixed(0)} ms `
      + `(longest task until then ${replay.tracedWhole.wall.toFixed(0)} ms wall, ${replay.tracedWhole.cpu.toFixed(0)} ms thread time; goal < 50 ms)`);
  }
  const medians = Object.entries(longest).map(([name, values]) => [name, median(values)]);
  console.log(`median over ${rounds} rounds of the longest task's thread time: ` + medians.map(([name, value]) => `${name} ${value.toFixed(1)} ms`).join(', '));
  console.log(`largest of these medians: ${Math.max(...medians.map(([, value]) => value)).toFixed(1)} ms (goal < 50 ms); load average now ${os.loadavg().map((value) => value.toFixed(1)).join(' ')}`);
} finally {
  await browser.close();
}
