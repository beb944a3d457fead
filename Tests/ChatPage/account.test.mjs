// Sign-in and the provider key, driven from the chat page against the real editor host, the fake
// maker's service and the mock model service, the way a user would do them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { launchBrowser, openPage, patience, sessionFile, startFakeMaker, startHost, startMock, textReply, texts } from './support.mjs';

function ownerOnly(file) {
  return (statSync(file).mode & 0o777).toString(8);
}

/** Everything the host has logged: its console output and every file in its log folder. */
function hostLogs(host) {
  const match = host.output().match(/Log file: (.+)/);
  assert.ok(match, 'the host names its log file');
  const folder = path.dirname(match[1].trim());
  const files = readdirSync(folder).map((name) => path.join(folder, name)).filter((file) => statSync(file).isFile()).map((file) => readFileSync(file, 'utf8'));
  return [host.output(), ...files].join('\n');
}

async function openSettings(page) {
  await page.click('#settingsBtn');
  await page.waitForFunction(() => document.getElementById('keyProvider').textContent !== '' && document.getElementById('keyState').textContent !== '');
}

describe('account and keys from the chat page', () => {
  let browser; let fake; let mock; let host;
  before(async () => {
    browser = await launchBrowser();
    fake = await startFakeMaker();
    mock = await startMock();
    host = await startHost({ SORVAN_BACKEND_URL: fake.base, SORVAN_RELEASE_URL: fake.base, SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet' });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
    await fake?.stop();
  });

  test('signing in shows the issued code, follows the approval and stores an owner-only session', async () => {
    const page = await openPage(browser, host.url);
    await openSettings(page);
    assert.equal(await page.textContent('#accountState'), 'Not signed in');
    await page.click('#signIn');
    await page.waitForSelector('#loginLink');
    const shown = { code: await page.textContent('#loginCode'), confirm: await page.textContent('#loginConfirm'), url: await page.getAttribute('#loginLink', 'href') };
    assert.match(shown.code, /^[0-9A-F]{8}$/);
    assert.match(shown.confirm, /^\d{4}$/);

    // The link goes to the system browser; the user approves the code there.
    const before = page.url();
    await Promise.all([page.waitForResponse((reply) => reply.url().endsWith('/call') && reply.request().postData().includes('openinbrowser')), page.click('#loginLink')]);
    assert.equal(page.url(), before);
    assert.ok(host.output().includes('Opening ' + shown.url + ' in the system browser'), host.output().slice(-2000));
    const approval = await browser.newPage();
    await approval.goto(shown.url);
    assert.deepEqual([await approval.textContent('#code'), await approval.textContent('#confirm')], [shown.code, shown.confirm]);
    const email = 'page.user@example.invalid';
    await approval.fill('#email', email);
    await approval.click('#approve');
    assert.match(await approval.textContent('#result'), /^Approved/);
    await approval.close();

    await page.waitForFunction(() => document.getElementById('accountState').textContent.startsWith('Signed in'), null, { timeout: patience });
    assert.equal(await page.textContent('#accountState'), 'Signed in as ' + email);
    assert.equal(await page.isVisible('#signOut'), true);
    assert.equal(await page.isVisible('#signIn'), false);
    assert.equal(await page.evaluate(() => window.ue.sorvanix.getsessionemail()), email);

    const stored = sessionFile(host.home, fake.base);
    assert.equal(ownerOnly(stored), '600');
    const session = JSON.parse(readFileSync(stored, 'utf8'));
    assert.equal(session.email, email);
    const { requests } = await fake.requests();
    const checks = requests.filter((request) => request.path === '/auth/plugin/me');
    assert.ok(checks.length > 0 && checks.every((request) => request.headers.authorization === 'Bearer ' + session.token));
    await page.close();
  });

  test('an approved sign-in whose session file cannot be written says so and signs nobody in', async () => {
    const signedIn = await openPage(browser, host.url);
    await signedIn.evaluate(() => window.ue.sorvanix.sorvanlogout());
    await signedIn.close();
    const page = await openPage(browser, host.url);
    const stored = sessionFile(host.home, fake.base);
    mkdirSync(stored, { recursive: true });
    try {
      await openSettings(page);
      await page.click('#signIn');
      await page.waitForSelector('#loginLink');
      const approval = await browser.newPage();
      await approval.goto(await page.getAttribute('#loginLink', 'href'));
      await approval.fill('#email', 'unsaved@example.invalid');
      await approval.click('#approve');
      await approval.close();
      await page.waitForFunction(() => /could not be written/.test(document.getElementById('signInCode').textContent), null, { timeout: patience });
      assert.equal(await page.textContent('#signInCode'), 'Sign-in error: the sign-in was approved, but ' + stored + ' could not be written: not a regular file.');
      assert.equal(await page.evaluate(() => window.ue.sorvanix.hassorvansession()), false);
    } finally {
      rmSync(stored, { recursive: true, force: true });
    }
    await page.close();
  });

  test('a key saved from the settings is stored sealed, survives a restart and reaches the model', async () => {
    const key = 'sk-ant-page-' + randomBytes(12).toString('hex');
    const page = await openPage(browser, host.url);
    await openSettings(page);
    assert.deepEqual([await page.textContent('#keyProvider'), await page.textContent('#keyState')], ['Anthropic', '(not set)']);
    await page.fill('#keyInput', '  ' + key + ' ');
    await page.click('#saveKey');
    await page.waitForFunction(() => document.getElementById('keyState').textContent === '(set)');
    assert.equal(await page.inputValue('#keyInput'), '');
    await page.close();

    const keyFile = path.join(host.home, '.sorvan', 'anthropic_key.enc');
    assert.equal(ownerOnly(keyFile), '600');
    const sealed = readFileSync(keyFile);
    assert.equal(sealed.subarray(0, 4).toString('latin1'), 'ZQF1');
    assert.equal(sealed.includes(key), false);
    assert.equal(existsSync(path.join(host.home, '.sorvan', 'openai_key.enc')), false);

    await host.restart();
    await mock.script([textReply('Keyed answer.')]);
    const reopened = await openPage(browser, host.url);
    assert.equal(await reopened.textContent('#keyState'), '(set)');
    await reopened.fill('#composer', 'Which key?');
    await reopened.keyboard.press('Enter');
    await reopened.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Keyed answer.'), null, { timeout: patience });
    assert.deepEqual(await texts(reopened, '.msg.error'), []);
    const { requests } = await mock.requests();
    assert.ok(requests.length > 0);
    assert.deepEqual([...new Set(requests.map((request) => request.headers['x-api-key']))], [key]);
    await reopened.close();

    assert.equal(hostLogs(host).includes(key), false);
  });
});

describe('sign-in against a service that never answers', () => {
  let browser; let silent; let host;
  const held = [];
  before(async () => {
    browser = await launchBrowser();
    // Takes every connection and says nothing.
    silent = createServer((socket) => { held.push(socket); });
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    host = await startHost({ SORVAN_BACKEND_URL: 'http://127.0.0.1:' + silent.address().port });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    held.forEach((socket) => socket.destroy());
    await new Promise((resolve) => (silent ? silent.close(resolve) : resolve()));
  });

  test('the page says it is waiting, then that the sign-in failed, and a second try starts afresh', async () => {
    const page = await openPage(browser, host.url);
    await openSettings(page);
    // Well past the sign-in's own limit and well short of the engine's 180 s default.
    const limit = { timeout: 120000 };
    for (let attempt = 0; attempt < 2; ++attempt) {
      await page.click('#signIn');
      assert.equal(await page.textContent('#signInCode'), 'Contacting the sign-in service…');
      await page.waitForFunction(() => document.getElementById('signInCode').textContent.startsWith('Sign-in failed'), null, limit);
      assert.equal(await page.textContent('#signInCode'), 'Sign-in failed: Network error contacting Sorvan backend. Press Sign in to try again.');
      assert.equal(await page.isVisible('#signIn'), true);
    }
    await page.close();
  });
});
