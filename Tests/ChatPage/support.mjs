// Shared pieces of the chat page tests: the headless browser, the editor host on a copy of the
// sample project, and the mock model service.
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const Here = path.dirname(fileURLToPath(import.meta.url));
export const RepoRoot = path.resolve(Here, '..', '..');
export const UiHtml = path.join(RepoRoot, 'Plugins', 'Sorvanix', 'Config', 'ui.html');
const BuildDir = process.env.SORVAN_BUILD_DIR || path.join(RepoRoot, 'build');
const HostProgram = path.join(BuildDir, 'Programs', 'SorvanixEditor', 'SorvanixEditor');

export async function launchBrowser() {
  return chromium.launch({ executablePath: process.env.SORVAN_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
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

/** The editor host on a fresh copy of the sample project with its own home folder; `restart` starts it
 *  again on the same project and home, as a user reopening the editor would. */
export async function startHost(environment = {}) {
  const folder = mkdtempSync(path.join(tmpdir(), 'sorvan-page-'));
  const project = path.join(folder, 'Project');
  const home = path.join(folder, 'home');
  cpSync(path.join(RepoRoot, 'Samples', 'DemoProject'), project, { recursive: true, filter: (source) => !/[\\/](Saved|Intermediate)$/.test(source) });
  const env = { ...process.env, HOME: home, ANTHROPIC_API_KEY: '', OPENAI_API_KEY: '', MINIMAX_API_KEY: '', SORVANIX_PORT: String(20000 + Math.floor(Math.random() * 20000)), ...environment };
  let child; let output = '';
  const launch = async () => {
    child = spawn(HostProgram, [project], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (chunk) => { output += chunk.toString(); });
    child.stderr.on('data', (chunk) => { output += chunk.toString(); });
    return (await waitForLine(child, /Chat page: (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\/)/, 60000))[1];
  };
  const end = async () => {
    if (child.exitCode === null) {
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
    async restart() {
      await end();
      host.url = await launch();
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
  const child = spawn('python3', ['-B', path.join(RepoRoot, 'Tests', script), '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const match = await waitForLine(child, /LISTENING (\d+)/, 20000);
  const base = 'http://127.0.0.1:' + match[1];
  const control = async (method, route, body) => {
    const reply = await fetch(base + '/__control/' + route, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
    return reply.json();
  };
  return {
    base,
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

/** The scripted model service on loopback. */
export function startMock() {
  return startService(path.join('MockModels', 'mock_models.py'));
}

/** The fake maker's service (sign-in, telemetry, releases, bug reports) on loopback; point
 *  SORVAN_BACKEND_URL (and SORVAN_RELEASE_URL) at its `base`. */
export function startFakeMaker() {
  return startService(path.join('Account', 'fake_maker_service.py'));
}

/** Opens the chat page and waits for its initial state. */
export async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === 'true' && !!(window.ue && window.ue.sorvanix), null, { timeout: 20000 });
  return page;
}

export function texts(page, selector) {
  return page.$$eval(selector, (elements) => elements.map((element) => element.dataset.raw !== undefined ? element.dataset.raw : element.textContent));
}
