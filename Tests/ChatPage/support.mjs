// Shared pieces of the chat page tests: the headless browser, the editor host on a copy of the
// sample project, and the mock model service.
import { spawn } from 'node:child_process';
import { closeSync, cpSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync, writeSync } from 'node:fs';
import net from 'node:net';
import { crc32 } from 'node:zlib';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const Here = path.dirname(fileURLToPath(import.meta.url));
export const RepoRoot = path.resolve(Here, '..', '..');
const BuildDir = process.env.SORVAN_BUILD_DIR || path.join(RepoRoot, 'build');
/** The chat page as the build assembles it from Plugins/Sorvanix/Config/ChatPage (the page the module embeds). */
export const UiHtml = path.join(BuildDir, 'ChatPage', 'ui.html');
const HostProgram = path.join(BuildDir, 'Programs', 'SorvanixEditor', 'SorvanixEditor');

/** How long a test waits for what a page or the host should do: long enough for a busy machine,
 *  since it only bounds a hang. */
export const patience = 180000;

export async function launchBrowser() {
  return chromium.launch({ executablePath: process.env.SORVAN_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
}

// Ports for the hosts' local API. A port is claimed by a file named after it in the machine's /tmp
// (not a run's own TMPDIR: runs side by side share the ports) holding the claimant's process id (the
// C++ suites claim ports the same way), so no two test programs pick one port before either binds
// it; the claims are given back when this process exits.
// The ports lie below the kernel's ephemeral range, which outgoing connections take theirs from.
const portClaims = new Set();
process.on('exit', () => { for (const file of portClaims) { try { unlinkSync(file); } catch { /* already gone */ } } });

const claimFileOf = (port) => path.join('/tmp', `sorvan-port-${port}.claim`);

function isStaleClaim(file) {
  try {
    const pid = Number(readFileSync(file, 'utf8'));
    if (!(pid > 0)) return false;
    process.kill(pid, 0);
    return false;
  } catch (error) {
    return error.code === 'ESRCH';
  }
}

function tryClaim(port) {
  const file = claimFileOf(port);
  for (let attempt = 0; attempt < 2; ++attempt) {
    try {
      const handle = openSync(file, 'wx');
      writeSync(handle, String(process.pid));
      closeSync(handle);
      portClaims.add(file);
      return true;
    } catch (error) {
      if (error.code !== 'EEXIST' || !isStaleClaim(file)) return false;
      try { unlinkSync(file); } catch { /* taken over by another claimant */ }
    }
  }
  return false;
}

function releaseClaim(port) {
  const file = claimFileOf(port);
  portClaims.delete(file);
  try { unlinkSync(file); } catch { /* already gone */ }
}

const canListenOn = (port) => new Promise((resolve) => {
  const server = net.createServer();
  server.once('error', () => resolve(false));
  server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
});

function ephemeralLow() {
  try {
    return Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768;
  } catch {
    return 32768;
  }
}

/** A loopback port for a host's local API, claimed for this process. */
export async function claimPort() {
  const low = 20000;
  const high = ephemeralLow() > low + 2000 ? ephemeralLow() : 30000;
  for (let attempt = 0; attempt < 500; ++attempt) {
    const port = low + Math.floor(Math.random() * (high - low));
    if (!tryClaim(port)) continue;
    if (await canListenOn(port)) return port;
    releaseClaim(port);
  }
  throw new Error('no free port could be claimed');
}

/** Starts a process that ends with this test process however this one ends: a runner killed mid-way
 *  would otherwise leave its hosts and services running, holding ports another run then claims. */
function spawnTied(program, args, options) {
  return spawn('setpriv', ['--pdeathsig', 'KILL', '--', program, ...args], options);
}

/** Reads lines of a child's output until one matches; rejects when the child ends or time runs out. */
function waitForLine(child, pattern, timeoutMs) {
  return new Promise((resolve, reject) => {
    let buffered = '';
    const timer = setTimeout(() => reject(new Error('timed out waiting for ' + pattern + '\n' + buffered.slice(-4000))), timeoutMs);
    const onData = (chunk) => {
      buffered += chunk.toString();
      const match = buffered.match(pattern);
      if (match) { clearTimeout(timer); resolve(match); }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', () => { clearTimeout(timer); reject(new Error('process ended:\n' + buffered.slice(-4000))); });
  });
}

/** The editor host on a fresh copy of the sample project with its own home folder; `prepare` gets
 *  { project, home } before the first start. `restart` starts it again on the same project and home, as
 *  a user reopening the editor would, `crash` after killing it; `nextStart` waits for the host to come back after restarting itself. */
export async function startHost(environment = {}, prepare = () => {}) {
  const folder = mkdtempSync(path.join(tmpdir(), 'sorvan-page-'));
  const project = path.join(folder, 'Project');
  const home = path.join(folder, 'home');
  cpSync(path.join(RepoRoot, 'Samples', 'DemoProject'), project, { recursive: true, filter: (source) => !/[\\/](Saved|Intermediate)$/.test(source) });
  prepare({ project, home });
  const env = { ...process.env, HOME: home, ANTHROPIC_API_KEY: '', OPENAI_API_KEY: '', MINIMAX_API_KEY: '', SORVANIX_PORT: String(await claimPort()), ...environment };
  let child; let output = '';
  const launch = async () => {
    child = spawnTied(HostProgram, [project], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (chunk) => { output += chunk.toString(); });
    child.stderr.on('data', (chunk) => { output += chunk.toString(); });
    return (await waitForLine(child, /Chat page: (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\/)/, 180000))[1];
  };
  const end = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.on('exit', resolve));
      child.kill('SIGINT');
      await ended;
    }
  };
  const host = {
    url: await launch(),
    project,
    home,
    output: () => output,
    pid: () => child.pid,
    async restart() {
      await end();
      host.url = await launch();
    },
    /** Sends the host a signal (SIGKILL: the editor dies under its pages; SIGSTOP/SIGCONT: it hangs and comes back). */
    signal(name) { child.kill(name); },
    /** Waits until the host has ended (after a signal that ends it). */
    ended() { return child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((resolve) => child.on('exit', resolve)); },
    /** Starts it again after it ended on its own (killed), on the same project and home. */
    async start() { host.url = await launch(); },
    /** Kills the host as a crash would (SIGKILL: no shut-down runs) and starts it again. */
    async crash() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.on('exit', resolve));
        child.kill('SIGKILL');
        await ended;
      }
      host.url = await launch();
    },
    nextStart() {
      const pattern = /Chat page: (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\/)/g;
      const starts = output.match(pattern).length;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('the host did not start again\n' + output.slice(-4000))), patience);
        const onData = () => {
          const found = [...output.matchAll(pattern)];
          if (found.length > starts) {
            clearTimeout(timer); child.stdout.off('data', onData); child.stderr.off('data', onData);
            host.url = found[found.length - 1][1];
            resolve(host.url);
          }
        };
        child.stdout.on('data', onData);
        child.stderr.on('data', onData);
      });
    },
    async stop() {
      await end();
      rmSync(folder, { recursive: true, force: true });
    },
  };
  return host;
}

/** A Python test service on loopback with its "/__control/" routes. */
async function startService(script) {
  const child = spawnTied('python3', ['-B', path.join(RepoRoot, 'Tests', script), '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const match = await waitForLine(child, /LISTENING (\d+)/, 180000);
  const base = 'http://127.0.0.1:' + match[1];
  const control = async (method, route, body) => {
    const reply = await fetch(base + '/__control/' + route, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
    return reply.json();
  };
  return {
    base,
    pid: () => child.pid,
    control,
    script: (replies) => control('POST', 'script', { replies }),
    requests: () => control('GET', 'requests'),
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.on('exit', resolve));
        child.kill();
        await ended;
      }
    },
  };
}

/** Polls `condition` (may be async) until it gives a truthy value, and returns that; rejects after `patience` naming what was awaited
 *  (`what` may be a function, read at the time out, to show the state then). */
export async function waitUntil(condition, what) {
  const deadline = Date.now() + patience;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting until ' + (typeof what === 'function' ? what() : what));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Every process on the machine: its parent and its name. */
function readProcessTable() {
  const parentOf = new Map(); const nameOf = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parentOf.set(Number(entry), Number(fields[1]));
      nameOf.set(Number(entry), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
    } catch { /* gone meanwhile */ }
  }
  return { parentOf, nameOf };
}

/** The processes below `root` (its children, theirs and so on), each with its name. */
export function descendantsOf(root) {
  const { parentOf, nameOf } = readProcessTable();
  const descends = (pid) => { for (let at = parentOf.get(pid); at; at = parentOf.get(at)) { if (at === root) return true; } return false; };
  return [...nameOf].filter(([pid]) => descends(pid)).map(([pid, name]) => ({ pid, name }));
}

/** Whether a process still runs (one that ended but was not yet reaped does not). */
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

/** The memory the browsers of this test process hold, in bytes: the proportional set size of each of
 *  their processes (shared pages counted once across them), summed. */
export function browserMemory() {
  let bytes = 0;
  for (const { pid, name } of descendantsOf(process.pid)) {
    if (!/chrom/i.test(name)) continue;
    try {
      const pss = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (pss) bytes += Number(pss[1]) * 1024;
    } catch { /* gone meanwhile */ }
  }
  return bytes;
}

/** The scripted model service on loopback. */
export function startMock() {
  return startService(path.join('MockModels', 'mock_models.py'));
}

/** A browser, the scripted model service and the editor host answering through it: what the page
 *  suites on the host start before their tests. What started is stopped again if a later step fails. */
export async function startPageHost() {
  const started = {};
  try {
    started.browser = await launchBrowser();
    started.mock = await startMock();
    started.host = await startHost({ ANTHROPIC_API_KEY: 'sk-page-test', SORVAN_HOST_ANTHROPIC_BASE_URL: started.mock.base, SORVANIX_EVAL_MODEL: 'sonnet' });
    return started;
  } catch (error) {
    await stopPageHost(started);
    throw error;
  }
}

/** Stops what startPageHost started, whatever part of it did. */
export async function stopPageHost({ browser, mock, host } = {}) {
  await browser?.close();
  await host?.stop();
  await mock?.stop();
}

/** The fake maker's service (sign-in, telemetry, releases, bug reports) on loopback; point
 *  SORVAN_BACKEND_URL (and SORVAN_RELEASE_URL) at its `base`. */
export function startFakeMaker() {
  return startService(path.join('Account', 'fake_maker_service.py'));
}

/** The mock model service's turn that answers with plain text. */
export function textReply(text) {
  return { kind: 'anthropic_stream', blocks: [{ type: 'text', text }], stop_reason: 'end_turn' };
}

/** Where the host keeps the sign-in session for a backend address, under a home folder. */
export function sessionFile(home, backendBase) {
  return path.join(home, '.sorvan', 'credentials-' + new URL(backendBase).host.replace(':', '-') + '.json');
}

/** The session a finished device sign-in leaves for a backend, written as the host would (owner-only). */
export function writeSession(home, backendBase, session) {
  const file = sessionFile(home, backendBase);
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify(session), { mode: 0o600 });
}

/** Opens the chat page and waits for its initial state. */
export async function openPage(browser, url, beforeLoad = () => {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(patience);
  // Listeners go on before the page loads: a stored conversation may be read, and logged, before it is ready.
  beforeLoad(page);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === 'true' && !!(window.ue && window.ue.sorvanix), null, { timeout: patience });
  return page;
}

/** What a page shows of its tabs and what the host keeps for them (the saved tabs and each
 *  conversation file), for a test's failure message. */
export async function savedState(host, page) {
  const saved = path.join(host.project, 'Saved', 'Sorvanix');
  const read = (file) => { try { return readFileSync(file, 'utf8'); } catch (error) { return '(' + error.code + ')'; } };
  let conversations = [];
  try { conversations = readdirSync(path.join(saved, 'sessions')); } catch { /* none written */ }
  const shown = await page.evaluate(() => JSON.stringify({ ready: document.body.dataset.ready, tabs: Array.from(document.querySelectorAll('.tab'), (tab) => (tab.classList.contains('active') ? '*' : '') + tab.querySelector('.title').textContent),
    messages: Array.from(document.querySelectorAll('#transcript .msg'), (message) => message.className) }))
    .catch((error) => '(page: ' + error.message + ')');
  return ['page: ' + shown, 'tabs.json: ' + read(path.join(saved, 'tabs.json')),
    ...conversations.map((name) => name + ' ends:\n' + read(path.join(saved, 'sessions', name)).trim().split('\n').slice(-3).map((line) => line.slice(0, 300)).join('\n'))].join('\n');
}

/** Scrolls a stored conversation down from its top until a message of `selector` whose text is `raw`
 *  is drawn (the page draws stored entries near the view only), and brings it into view. */
export async function scrollToStored(page, selector, raw) {
  await page.evaluate(() => { document.getElementById('transcript').scrollTop = 0; });
  await waitUntil(() => page.evaluate(([wanted, text]) => {
    const box = document.getElementById('transcript');
    const found = Array.from(box.querySelectorAll(wanted)).find((message) => message.dataset.raw === text);
    if (found) { found.scrollIntoView({ block: 'center' }); return true; }
    box.scrollTop += box.clientHeight / 2;
    return false;
  }, [selector, raw]), () => `a stored message of ${selector} reading ${JSON.stringify(raw.slice(0, 60))} is drawn`);
}

/** The texts of the messages of `selector` in a stored conversation, in order, as scrolling it from its
 *  top to its end draws them, a view at a time (the page draws stored entries near the view only).
 *  Each text is taken once: the messages looked for must differ. */
export function storedTexts(page, selector) {
  return page.evaluate(async (wanted) => {
    const box = document.getElementById('transcript');
    // The page takes a scroll in at its next frame: two frames later it has drawn what is near the view.
    const drawn = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));
    const seen = new Set(); const found = [];
    box.scrollTop = 0;
    for (await drawn(); ; await drawn()) {
      for (const message of box.querySelectorAll(wanted)) {
        const text = message.dataset.raw;
        if (!seen.has(text)) { seen.add(text); found.push(text); }
      }
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) { return found; }
      box.scrollTop += box.clientHeight;
    }
  }, selector);
}

export function texts(page, selector) {
  return page.$$eval(selector, (elements) => elements.map((element) => element.dataset.raw !== undefined ? element.dataset.raw : element.textContent));
}

/** The bytes of a zip archive holding `entries` ({ name, data }) uncompressed, in order. */
export function zipArchive(entries) {
  const locals = []; const centrals = []; let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, 'utf8'); const bytes = Buffer.from(data);
    const common = Buffer.alloc(26);
    common.writeUInt16LE(20, 0); common.writeUInt16LE(0x0800, 2); common.writeUInt16LE(0, 4);
    common.writeUInt16LE(0, 6); common.writeUInt16LE(0x21, 8); common.writeUInt32LE(crc32(bytes), 10);
    common.writeUInt32LE(bytes.length, 14); common.writeUInt32LE(bytes.length, 18);
    common.writeUInt16LE(nameBytes.length, 22); common.writeUInt16LE(0, 24);
    const local = Buffer.concat([Buffer.from([0x50, 0x4b, 0x03, 0x04]), common, nameBytes, bytes]);
    // Extra and comment lengths, disk, attributes (all zero), then where the local header starts.
    const tail = Buffer.alloc(16); tail.writeUInt32LE(offset, 12);
    centrals.push(Buffer.concat([Buffer.from([0x50, 0x4b, 0x01, 0x02, 20, 0]), common.subarray(0, 24), tail, nameBytes]));
    locals.push(local); offset += local.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.length, 8); end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

/**
 * A stand-in bridge for the page alone, installed before the page's own script: answers from a table,
 * records each call in window.__calls. The calls named in answers.__held answer only when the test calls
 * window.__release[name](), as a busy host answers late; that answers every call of the name made so far.
 */
export function fakeBridge(answers) {
  window.__calls = [];
  window.__release = {};
  const held = answers.__held || [];
  const pending = {};
  const answer = (name) => {
    if (!held.includes(name)) { return Promise.resolve(answers[name]); }
    // Every call waiting under the name answers, oldest first.
    window.__release[name] = () => { (pending[name] || []).splice(0).forEach((resolve) => resolve(answers[name])); };
    return new Promise((resolve) => { (pending[name] = pending[name] || []).push(resolve); });
  };
  const handler = { get: (target, name) => (...args) => { window.__calls.push([name, ...args]); return answer(name); } };
  window.addEventListener('load', () => { window.ue = { sorvanix: new Proxy({}, handler) }; });
}

/** The page alone on the stand-in bridge, given its initial state (with a model key or without) and ready. */
export async function openOnFakeBridge(browser, answers = {}, { hasKey = true, model = 'Sonnet', viewport } = {}) {
  const page = await browser.newPage(viewport ? { viewport } : {});
  page.setDefaultTimeout(patience);
  await page.addInitScript(fakeBridge, answers);
  await page.goto(pathToFileURL(UiHtml).href);
  await page.waitForFunction(() => !!(window.ue && window.ue.sorvanix));
  await page.evaluate(([key, label]) => window.onInitialState('', true, key, label, 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false), [hasKey, model]);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  return page;
}
