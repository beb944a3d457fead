// The telemetry notice and the self-update, from the chat page on the real editor host, against the
// fake maker's service.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { cpSync, existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { RepoRoot, launchBrowser, openPage, patience, startFakeMaker, startHost, startMock, textReply, waitUntil, writeSession, zipArchive } from './support.mjs';

async function requestsTo(maker, prefix) {
  return (await maker.requests()).requests.filter((request) => request.path.startsWith(prefix));
}

describe('telemetry notice', () => {
  let browser; let maker; let mock; let host; let token;
  before(async () => {
    browser = await launchBrowser();
    maker = await startFakeMaker();
    mock = await startMock();
    ({ token } = await maker.control('POST', 'session', { email: 'ada@example.invalid' }));
    host = await startHost({ SORVAN_BACKEND_URL: maker.base, SORVAN_RELEASE_URL: maker.base, ANTHROPIC_API_KEY: 'sk-page-test',
      SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet' }, ({ home }) => {
      writeSession(home, maker.base, { token, machine_id: 'm-1', user_id: 'u-1', email: 'ada@example.invalid', display_name: 'Ada' });
    });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
    await maker?.stop();
  });

  async function run(page, prompt) {
    await mock.script([textReply('Noted: ' + prompt)]);
    await page.fill('#composer', prompt);
    await page.keyboard.press('Enter');
    await page.waitForFunction((text) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === text), 'Noted: ' + prompt, { timeout: patience });
  }

  test('a signed-in user without consent sees the notice; accepting records it and only then are runs reported', async () => {
    const page = await openPage(browser, host.url);
    assert.equal(await page.textContent('#accountState'), 'Signed in as ada@example.invalid');
    await page.waitForSelector('#telemetryBanner', { state: 'visible', timeout: patience });
    assert.match(await page.textContent('#telemetryBanner span'), /conversation text/);

    // A run before consent is recorded on the machine and not sent.
    await run(page, 'Rename BP_Door to BP_Gate');
    const record = path.join(host.project, 'Saved', 'Logs', 'Sorvanix-telemetry.jsonl');
    await waitUntil(() => existsSync(record) && readFileSync(record, 'utf8').includes('/api/v1/telemetry/runs/end'), 'the first run in the local record');
    assert.deepEqual(await requestsTo(maker, '/api/v1/telemetry/'), []);

    await page.click('#acceptTelemetry');
    await page.waitForSelector('#telemetryBanner', { state: 'hidden', timeout: patience });
    const consents = await requestsTo(maker, '/auth/plugin/telemetry/consent');
    assert.deepEqual(consents.map((request) => [request.method, request.headers.authorization]), [['POST', 'Bearer ' + token]]);

    await run(page, 'Add a Health variable to BP_Gate');
    await waitUntil(async () => (await requestsTo(maker, '/api/v1/telemetry/runs/end')).length === 1, 'the second run\'s end report');
    const starts = await requestsTo(maker, '/api/v1/telemetry/runs/start');
    assert.deepEqual(starts.map((request) => [request.headers.authorization, JSON.parse(request.body).data.initial_prompt]),
      [['Bearer ' + token, 'Add a Health variable to BP_Gate']]);

    const reopened = await openPage(browser, host.url);
    assert.equal(await reopened.isHidden('#telemetryBanner'), true);
    await reopened.close();
    await page.close();
  });
});

describe('updates from the chat page', () => {
  const Descriptor = readFileSync(path.join(RepoRoot, 'Plugins', 'Sorvanix', 'Sorvanix.uplugin'), 'utf8');
  const NewDescriptor = Descriptor.replace('"VersionName": "0.7.1"', '"VersionName": "0.8.0"');
  const Archive = zipArchive([
    { name: 'Sorvanix/Sorvanix.uplugin', data: NewDescriptor },
    { name: 'Sorvanix/Resources/ReleaseNotes.txt', data: 'What is new in 0.8.0.' },
  ]);
  let browser; let maker; let host; let plugin;

  const live = (relative) => path.join(plugin, relative);
  async function publish(sha256) {
    await fetch(maker.base + '/__control/file/sorvanix-0.8.0.zip', { method: 'POST', body: Archive });
    await maker.control('POST', 'release', { manifest: { latest: { version: '0.8.0', notes: 'Faster reads.', assets: [
      { engine: '5.6', platform: 'Linux', url: maker.base + '/releases/sorvanix-0.8.0.zip', size: Archive.length, sha256 } ] } } });
  }
  async function installFromBanner() {
    const page = await openPage(browser, host.url);
    await page.waitForSelector('#updateBanner', { state: 'visible', timeout: patience });
    assert.equal(await page.textContent('#updateText'), 'Sorvan 0.8.0 is available (you have 0.7.1).');
    await page.click('#installUpdate');
    await page.waitForFunction(() => /^Update (installed|failed)/.test(document.getElementById('updateText').textContent), null, { timeout: patience });
    return page;
  }

  before(async () => {
    browser = await launchBrowser();
    maker = await startFakeMaker();
    await publish('0'.repeat(64));
    // The plugin installed in the project, outside the repository: the folder an update writes.
    host = await startHost({ SORVAN_BACKEND_URL: maker.base, SORVAN_RELEASE_URL: maker.base }, ({ project }) => {
      plugin = path.join(project, 'Plugins', 'Sorvanix');
      const source = path.join(RepoRoot, 'Plugins', 'Sorvanix');
      cpSync(source, plugin, { recursive: true, filter: (file) => !file.startsWith(path.join(source, 'Source')) });
    });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await maker?.stop();
  });

  test('an archive whose SHA-256 differs from the release is refused and nothing is written', async () => {
    const page = await installFromBanner();
    assert.equal(await page.textContent('#updateText'), 'Update failed: Downloaded archive\'s SHA-256 does not match the release.');
    assert.equal(await page.isVisible('#installUpdate'), true);
    assert.equal(await page.isEnabled('#installUpdate'), true);
    assert.equal(await page.isHidden('#restartEditor'), true);
    assert.equal((await maker.requests()).requests.filter((request) => request.path === '/releases/sorvanix-0.8.0.zip').length, 1);
    assert.equal(readFileSync(live('Sorvanix.uplugin'), 'utf8'), Descriptor);
    for (const leftover of ['Sorvanix.uplugin.old', 'Resources/ReleaseNotes.txt', 'Intermediate/Update/pending.zip', 'Intermediate/Update/staged']) {
      assert.equal(existsSync(live(leftover)), false, leftover);
    }
    await page.close();
  });

  test('Install puts the release into the installed plugin, and Restart starts the editor on it', async () => {
    await publish(createHash('sha256').update(Archive).digest('hex'));
    await host.restart();
    const page = await installFromBanner();
    assert.equal(await page.textContent('#updateText'), 'Update installed. Restart the editor to use it.');
    assert.equal(await page.isVisible('#restartEditor'), true);
    assert.equal(await page.isHidden('#installUpdate'), true);
    assert.equal(readFileSync(live('Sorvanix.uplugin'), 'utf8'), NewDescriptor);
    assert.equal(readFileSync(live('Sorvanix.uplugin.old'), 'utf8'), Descriptor);
    assert.equal(readFileSync(live('Resources/ReleaseNotes.txt'), 'utf8'), 'What is new in 0.8.0.');
    assert.equal(readFileSync(path.join(RepoRoot, 'Plugins', 'Sorvanix', 'Sorvanix.uplugin'), 'utf8'), Descriptor);

    const restarted = host.nextStart();
    await page.click('#restartEditor');
    const reopened = await openPage(browser, await restarted);
    const check = await reopened.evaluate(() => new Promise((resolve) => { window.onUpdateCheckResult = resolve; window.ue.sorvanix.checkforupdate(); }));
    assert.deepEqual([check.current, check.latest, check.hasUpdate, check.error], ['0.8.0', '0.8.0', false, '']);
    assert.equal(existsSync(live('Sorvanix.uplugin.old')), false);
    await reopened.close();
    await page.close();
  });
});
