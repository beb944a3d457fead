// Retry after a failed run, on the editor host with the mock model service: the conversation keeps the
// message that failed, and Retry asks it again instead of sending a copy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, patience, startHost, startMock, textReply, texts } from './support.mjs';

describe('retry after a failed run', () => {
  let browser; let mock; let host;
  before(async () => {
    browser = await launchBrowser();
    mock = await startMock();
    host = await startHost({ ANTHROPIC_API_KEY: 'sk-page-test', SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet' });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
  });

  test('Retry asks the failed message again: one bubble, one copy to the model, also after a reload', async () => {
    await mock.script([{ kind: 'http_error', status: 400, message: 'The request was refused this time.' }, textReply('Answer on the retry.')]);
    const page = await openPage(browser, host.url);
    await page.fill('#composer', 'Build the door');
    await page.keyboard.press('Enter');
    await page.click('.msg.error button:has-text("Retry")', { timeout: patience });
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Answer on the retry.'), null, { timeout: patience });
    assert.deepEqual(await texts(page, '.msg.user'), ['Build the door']);
    const { requests } = await mock.requests();
    assert.equal(requests.length, 2);
    const sent = requests[1].json.messages;
    assert.equal(sent.length, 1, JSON.stringify(sent));
    assert.equal(JSON.stringify(sent).split('Build the door').length - 1, 1, JSON.stringify(sent));

    // The stored conversation reads the same: the message once, the failure, then the retry's answer.
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await page.reload();
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === 'Answer on the retry.'), null, { timeout: patience });
    assert.deepEqual(await texts(page, '.msg.user'), ['Build the door']);
    assert.equal(await page.$$eval('.msg.error', (cards) => cards.length), 1);
    await page.close();
  });
});
