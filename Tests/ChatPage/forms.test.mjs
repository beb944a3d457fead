// The module's native windows shown as forms on the chat page, against the real editor host, the
// mock model service and the fake maker's service.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, patience, startFakeMaker, startHost, startMock, textReply, writeSession } from './support.mjs';

const KeyHint = 'Enter Anthropic key (or set ANTHROPIC_API_KEY)';

/** Presses a toolbar button and waits for the window's form. */
async function openForm(page, button, title) {
  await page.click(`[data-sorvan-toolbar="${button}"]`);
  const newest = page.locator(`#sorvanWindows section[data-title="${title}"]`).last();
  await newest.waitFor();
  return page.locator(`#sorvanWindows section[data-window-id="${await newest.getAttribute('data-window-id')}"]`);
}

/** Sends raw inputs to the host's window route from the page; answers with the status of each. */
function sendInputs(page, inputs) {
  return page.evaluate(async (bodies) => {
    const statuses = [];
    for (const body of bodies) {
      const reply = await fetch(location.pathname + 'window', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      statuses.push(reply.status);
    }
    return statuses;
  }, inputs);
}

describe('native windows as forms on the chat page', () => {
  let browser; let mock; let maker; let host;
  before(async () => {
    browser = await launchBrowser();
    mock = await startMock();
    maker = await startFakeMaker();
    host = await startHost({ SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet', SORVAN_BACKEND_URL: maker.base });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await maker?.stop();
    await mock?.stop();
  });

  test('a window that opens takes the focus, and closing it gives the focus back', async () => {
    const page = await openPage(browser, host.url);
    const form = await openForm(page, 'Keystore', 'Sorvan Settings');
    await page.waitForFunction(() => document.getElementById('sorvanWindows').contains(document.activeElement), null, { timeout: patience });
    assert.ok(await page.evaluate(() => ['INPUT', 'TEXTAREA', 'BUTTON'].includes(document.activeElement.tagName)));
    await form.locator('[data-sorvan-close]').click();
    await page.waitForFunction(() => !document.querySelector('#sorvanWindows section'), null, { timeout: patience });
    await page.waitForFunction(() => document.activeElement !== document.body, null, { timeout: patience });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.sorvanToolbar), 'Keystore');
    await page.close();
  });

  test('the key form saves a typed key sealed, and Clear removes it', async () => {
    const page = await openPage(browser, host.url);
    const form = await openForm(page, 'Keystore', 'Sorvan Settings');
    const keyBox = form.locator(`input[placeholder="${KeyHint}"]`);
    const keyRow = form.locator('[data-kind="row"]', { has: page.locator(`input[placeholder="${KeyHint}"]`) });
    const status = form.locator('[data-kind="row"]', { has: page.getByText('Anthropic', { exact: true }) }).locator('[data-kind="text"]').last();
    assert.equal(await status.textContent(), 'not set');
    assert.equal(await keyBox.getAttribute('type'), 'password');
    assert.equal(await page.evaluate(() => window.ue.sorvanix.hasapikey()), false);

    const key = 'sk-ant-form-' + 'x'.repeat(24);
    await keyBox.fill('  ' + key + '  ');
    await keyRow.getByRole('button', { name: 'Save' }).click();
    await page.waitForFunction((element) => element.textContent === 'configured', await status.elementHandle());
    assert.equal(await status.getAttribute('data-color'), 'rgba(170,231,170,1.000)');
    // The box settles once the page's own inputs have all been answered, which may be after the status.
    await page.waitForFunction((element) => element.value === '', await keyBox.elementHandle());
    assert.equal(await page.evaluate(() => window.ue.sorvanix.hasapikey()), true);
    const keyFile = path.join(host.home, '.sorvan', 'anthropic_key.enc');
    assert.ok(existsSync(keyFile));
    assert.ok(!readFileSync(keyFile).toString('latin1').includes(key));

    await keyRow.getByRole('button', { name: 'Clear' }).click();
    await page.waitForFunction((element) => element.textContent === 'not set', await status.elementHandle());
    assert.equal(await page.evaluate(() => window.ue.sorvanix.hasapikey()), false);
    assert.ok(!existsSync(keyFile));

    // Enter in the key box saves as the Save button does.
    await keyBox.fill(key);
    await keyBox.press('Enter');
    await page.waitForFunction((element) => element.textContent === 'configured', await status.elementHandle());

    await form.locator('[data-sorvan-close]').click();
    await form.waitFor({ state: 'detached' });
    await page.close();
  });

  test('inputs naming no open window or widget, or with the wrong value, are refused', async () => {
    const page = await openPage(browser, host.url);
    const form = await openForm(page, 'Keystore', 'Sorvan Settings');
    const windowId = Number(await form.getAttribute('data-window-id'));
    const boxId = Number(await form.locator(`input[placeholder="${KeyHint}"]`).getAttribute('data-widget-id'));
    const saveId = Number(await form.getByRole('button', { name: 'Save' }).first().getAttribute('data-widget-id'));
    const cases = [
      [{ window: 987654, action: 'close' }, 400],
      [{ window: String(windowId), action: 'close' }, 400],
      [{ window: windowId, widget: 987654, action: 'click' }, 400],
      [{ window: windowId, widget: windowId, action: 'click' }, 400],
      [{ window: windowId, widget: boxId, action: 'type', value: 5 }, 400],
      [{ window: windowId, widget: boxId, action: 'type' }, 400],
      [{ window: windowId, widget: boxId, action: 'commit', value: 'sideways' }, 400],
      [{ window: windowId, widget: boxId, action: 'toggle', value: true }, 400],
      [{ window: windowId, widget: saveId, action: 'type', value: 'x' }, 400],
      [{ window: windowId, widget: saveId, action: 'click', value: 'now' }, 400],
      [{ window: windowId, widget: boxId, action: 'type', value: 'typed' }, 200],
      [{ window: windowId, action: 'close' }, 200],
      [{ window: windowId, widget: boxId, action: 'type', value: 'after close' }, 400],
    ];
    assert.deepEqual(await sendInputs(page, cases.map(([input]) => input)), cases.map(([, status]) => status));
    await form.waitFor({ state: 'detached' });
    await page.close();
  });

  test('the bug form refuses a blank description and sends one with the conversation attached', async () => {
    const { token } = await maker.control('POST', 'session', { email: 'tester@example.invalid' });
    writeSession(host.home, maker.base, { token, email: 'tester@example.invalid' });
    await mock.script([textReply('The pin is back.')]);
    const page = await openPage(browser, host.url);
    assert.equal(await page.evaluate(() => window.ue.sorvanix.hassorvansession()), true);
    await page.evaluate(() => window.ue.sorvanix.setapikey('sk-ant-bug-report'));
    await page.fill('#composer', 'Where did the exec pin go?');
    await page.click('#sendBtn');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'The pin is back.'), null, { timeout: patience });
    // The form attaches the editor's current conversation, which the run's conversation becomes once
    // the run has ended; its answer can be drawn before that on a busy machine.
    await page.waitForSelector('#stopBtn', { state: 'hidden', timeout: patience });

    const form = await openForm(page, 'Report Bug', 'Report a Bug');
    const submit = form.getByRole('button', { name: 'Submit' });
    await form.locator('textarea').fill('  \n ');
    await submit.click();
    const refusal = form.getByText('Please enter a description.', { exact: true });
    await refusal.waitFor();
    assert.equal(await refusal.getAttribute('data-color'), 'rgba(249,170,170,1.000)');

    await maker.script([{ path: '/api/v1/bugs/report', status: 400, body: { error: 'quota reached' } }]);
    const attach = form.locator('[data-kind="checkbox"] input');
    assert.equal(await attach.isEnabled(), true);
    await attach.check();
    await form.getByText(/^\d+ entries, ~\d+\.\d KB$/).waitFor();
    const description = 'The graph lost a pin\nafter "undo" \\ twice';
    await form.locator('textarea').fill(description);
    await form.getByText(`${description.length} / 10000`, { exact: true }).waitFor();
    await submit.click();
    await form.getByText('Failed: quota reached', { exact: true }).waitFor();
    await submit.click();
    const thanks = form.getByText('Reported. Thank you!', { exact: true });
    await thanks.waitFor();
    assert.equal(await thanks.getAttribute('data-color'), 'rgba(203,237,203,1.000)');

    const reports = (await maker.requests()).requests.filter((request) => request.path === '/api/v1/bugs/report');
    assert.equal(reports.length, 2);
    const sent = reports[1];
    assert.equal(sent.headers.authorization, 'Bearer ' + token);
    const body = JSON.parse(sent.body);
    assert.equal(body.data.description, description);
    assert.match(body.data.session_id, /\S/);
    const attached = JSON.stringify(body.data.telemetry);
    assert.ok(attached.includes('Where did the exec pin go?'), attached.slice(0, 2000));
    assert.ok(attached.includes('The pin is back.'), attached.slice(0, 2000));
    // A reported bug's window closes by itself.
    await form.waitFor({ state: 'detached', timeout: patience });
    await page.close();
  });
});
