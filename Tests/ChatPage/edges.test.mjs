// The chat page alone, with a fake bridge: what it sends and refuses, how it names tabs, where the
// focus goes, what it announces, and what its queue and History buttons ask of the host.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openOnFakeBridge } from './support.mjs';

describe('chat page edges with a fake bridge', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });

  const open = (answers = {}) => openOnFakeBridge(browser, answers);
  const calls = (page, name) => page.evaluate((wanted) => window.__calls.filter((call) => call[0] === wanted), name);

  test('text of blanks and invisible characters alone is not sent; with a visible character it is', async () => {
    const page = await open();
    for (const text of ['\u200B', '\u200B\u200C\u200D\u2060\uFEFF', ' \u200B\n\t\u00AD', '\u202E\u2066']) {
      await page.fill('#composer', text);
      await page.keyboard.press('Enter');
      assert.equal(await page.inputValue('#composer'), text, JSON.stringify(text));
    }
    assert.deepEqual(await calls(page, 'sendmessagewithrefs'), []);
    await page.fill('#composer', '\u200Bhi');
    await page.keyboard.press('Enter');
    assert.deepEqual((await calls(page, 'sendmessagewithrefs')).map((call) => call[1]), ['\u200Bhi']);
    await page.close();
  });

  test('a tab title is cut between characters, never inside an emoji, a flag or a letter with its marks', async () => {
    const page = await open();
    const cases = [
      ['a'.repeat(39) + '👍🏽 rest', 'a'.repeat(39)],
      ['a'.repeat(38) + '😀 rest', 'a'.repeat(38) + '😀'],
      ['b'.repeat(37) + '🇫🇷🇩🇪', 'b'.repeat(37)],
      ['c'.repeat(38) + 'e\u0301\u0302x', 'c'.repeat(38)],
      ['👨‍👩‍👧 family ' + 'd'.repeat(40), '👨‍👩‍👧 family ' + 'd'.repeat(24)],
    ];
    for (const [text, title] of cases) {
      await page.click('#newTab');
      const shown = await page.evaluate((message) => {
        window.onUserMessageBroadcast(message);
        return document.querySelector('#tabs .tab.active .title').textContent;
      }, text);
      assert.equal(shown, title, JSON.stringify(text));
      assert.ok(!/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(shown), 'no half of a surrogate pair');
    }
    await page.close();
  });

  test('a refused key leads to Settings beside Retry; Stop leaves the focus in the message box', async () => {
    const page = await open();
    await page.fill('#composer', 'Hello');
    await page.keyboard.press('Enter');
    await page.evaluate(() => window.onAgentStarted(''));
    await page.evaluate(() => window.onAgentEvent('error', { type: 'error', http_status: 401, error_code: 'authentication_error', message: 'invalid x-api-key', suggestions: [] }));
    const card = page.locator('#transcript .msg.error').last();
    assert.deepEqual(await card.locator('button').allTextContents(), ['Retry', 'Open Settings']);
    await card.getByRole('button', { name: 'Open Settings' }).click();
    assert.equal(await page.isVisible('#settings'), true);
    await page.click('#closeSettings');

    await page.evaluate(() => window.onAgentStarted(''));
    await page.click('#stopBtn');
    assert.deepEqual((await calls(page, 'abort')).length, 1);
    await page.evaluate(() => { window.onAgentEvent('done', { status: 'aborted' }); window.onAgentStopped(false); });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'composer');
    await page.close();
  });

  test('a short status line announces start, end and errors; the transcript is not read out chunk by chunk', async () => {
    const page = await open();
    assert.equal(await page.getAttribute('#transcript', 'aria-live'), null);
    assert.equal(await page.getAttribute('#runStatus', 'role'), 'status');
    await page.evaluate(() => {
      window.__announced = [];
      new MutationObserver(() => { const text = document.getElementById('runStatus').textContent; if (text) { window.__announced.push(text); } })
        .observe(document.getElementById('runStatus'), { childList: true, characterData: true, subtree: true });
    });
    await page.evaluate(() => window.onAgentStarted(''));
    await page.waitForFunction(() => window.__announced.length === 1);
    await page.evaluate(() => {
      window.onAgentEvent('text_start', {});
      for (let index = 0; index < 500; ++index) { window.onAgentEvent('text_delta', { text: 'word ' }); }
      window.onAgentEvent('text_end', {});
    });
    await page.evaluate(() => window.onAgentEvent('error', { message: 'The service is overloaded' }));
    await page.waitForFunction(() => window.__announced.length === 2);
    await page.evaluate(() => window.onAgentEvent('done', { status: 'completed' }));
    await page.waitForFunction(() => window.__announced.length === 3);
    assert.deepEqual(await page.evaluate(() => window.__announced), ['Sorvan is working.', 'Error: The service is overloaded', 'Sorvan finished.']);
    await page.close();
  });

  test('the queue\'s buttons name the page\'s conversation and show what the host refused; pictures need the editor\'s file path', async () => {
    const page = await open({ removequeued: 'That message was sent in another conversation: remove it from there.', movequeued: '', editqueued: '' });
    await page.evaluate(() => { window.onAgentStarted('0f0e0d0c-0b0a-4908-8706-050403020100'); window.onQueueState([{ id: 'Q1', text: 'first' }, { id: 'Q2', text: 'second' }]); });
    await page.locator('#queue .item', { hasText: 'second' }).getByRole('button', { name: '↑' }).click();
    await page.locator('#queue .item', { hasText: 'first' }).getByRole('button', { name: 'Remove' }).click();
    await page.waitForFunction(() => document.getElementById('actionNote').textContent !== '');
    assert.deepEqual(await calls(page, 'movequeued'), [['movequeued', 'Q2', 0, '']]);
    assert.deepEqual(await calls(page, 'removequeued'), [['removequeued', 'Q1', '']]);
    assert.equal(await page.textContent('#actionNote'), 'That message was sent in another conversation: remove it from there.');

    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], 'shot.png', { type: 'image/png' }));
      document.getElementById('composer').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    assert.equal(await page.textContent('#actionNote'), 'Not attached: shot.png (this editor takes no pictures).');
    assert.equal(await page.locator('#images .chip').count(), 0);
    await page.close();
  });

  test('History\'s Delete asks first; Cancel sends nothing, and a refusal is shown in the row', async () => {
    const sessions = JSON.stringify([{ id: '0f0e0d0c-0b0a-4908-8706-050403020100', title: 'Kept talk' }]);
    const page = await open({ listsessions: sessions, deletesession: { deleted: false, note: 'Sorvan is running in this conversation: stop the run or wait for it to end before deleting it.' } });
    await page.click('#historyBtn');
    const row = page.locator('#historyList .history-item');
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await calls(page, 'deletesession'), []);
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm').getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm.note').waitFor();
    assert.equal(await row.locator('.confirm.note').textContent(), 'Sorvan is running in this conversation: stop the run or wait for it to end before deleting it.');
    assert.deepEqual(await calls(page, 'deletesession'), [['deletesession', '0f0e0d0c-0b0a-4908-8706-050403020100', '']]);
    assert.equal(await row.count(), 1);
    await page.close();
  });

  test('History\'s Delete names a review awaiting a decision and sends the choice; the row says what became of the changes', async () => {
    const pending = '0f0e0d0c-0b0a-4908-8706-0504030201aa';
    const rejected = '0f0e0d0c-0b0a-4908-8706-0504030201bb';
    const sessions = JSON.stringify([
      { id: pending, title: 'Reviewed talk', review: { state: 'pending', blueprint: 'BP_DemoActor', changes: '2 node(s) in BP_DemoActor' } },
      { id: rejected, title: 'Rejected talk', review: { state: 'rejected', blueprint: 'BP_DemoDoor' } },
    ]);
    const undone = 'Sorvan\'s changes under review were undone (2 node(s) in BP_DemoActor).';
    const page = await open({ listsessions: sessions, deletesession: { deleted: true, note: undone } });
    await page.click('#historyBtn');
    const rows = page.locator('#historyList .history-item');
    const question = (row) => row.locator('.confirm > span').first().textContent();

    await rows.nth(0).getByRole('button', { name: 'Delete' }).click();
    assert.equal(await question(rows.nth(0)), 'Delete this conversation? It cannot be restored. Sorvan\u2019s changes in it await your review (2 node(s) in BP_DemoActor): keep them or undo them.');
    assert.deepEqual(await rows.nth(0).locator('.confirm button').allTextContents(), ['Keep changes and delete', 'Undo changes and delete', 'Cancel']);
    await rows.nth(0).getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await calls(page, 'deletesession'), []);
    await rows.nth(0).getByRole('button', { name: 'Delete' }).click();
    await rows.nth(0).getByRole('button', { name: 'Undo changes and delete' }).click();
    await page.waitForFunction((text) => document.querySelector('#historyList .history-item')?.textContent === 'Deleted. ' + text, undone);
    assert.deepEqual(await calls(page, 'deletesession'), [['deletesession', pending, 'reject']]);

    // Rejected changes it could still reapply are named as lost; the delete sends no choice.
    await rows.nth(1).getByRole('button', { name: 'Delete' }).click();
    assert.equal(await question(rows.nth(1)), 'Delete this conversation? It cannot be restored, and its rejected changes in BP_DemoDoor can no longer be reapplied.');
    assert.deepEqual(await rows.nth(1).locator('.confirm button').allTextContents(), ['Delete', 'Cancel']);
    await rows.nth(1).locator('.confirm').getByRole('button', { name: 'Delete' }).click();
    await page.waitForFunction(() => document.querySelectorAll('#historyList .history-item')[1]?.textContent.startsWith('Deleted. '));
    assert.deepEqual((await calls(page, 'deletesession')).at(-1), ['deletesession', rejected, '']);
    await page.close();
  });

  test('an accept that could not save an old path of its Blueprint brings the banner back to say so', async () => {
    const page = await open();
    const reason = '/Game/A/BP_Old (the old path of /Game/B/BP_New, which other assets still load): Could not write BP_Old.uasset';
    await page.evaluate(() => window.onDiffReady(2, false, '/Game/A/BP_Old'));
    await page.evaluate((text) => { window.onDiffResolved('accepted'); window.onReviewSaveFailed(text); }, reason);
    assert.equal(await page.isVisible('#reviewBanner'), true);
    assert.equal(await page.textContent('#reviewText'), 'Changes accepted. Not saved: ' + reason);
    assert.deepEqual(await page.$$eval('#reviewBanner button', (buttons) => buttons.filter((b) => !b.hidden).map((b) => b.id)), ['dismissReview']);
    await page.close();
  });

  test('a Delete refused because a review became pending meanwhile asks about it the next time', async () => {
    const id = '0f0e0d0c-0b0a-4908-8706-0504030201cc';
    const refusal = 'Sorvan\'s changes in this conversation await your review: keep or undo them to delete it.';
    const page = await open({ listsessions: JSON.stringify([{ id, title: 'Talk' }]),
      deletesession: { deleted: false, note: refusal, review: { state: 'pending', blueprint: 'BP_DemoActor', changes: '1 node(s) in BP_DemoActor' } } });
    await page.click('#historyBtn');
    const row = page.locator('#historyList .history-item');
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm').getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm.note').waitFor();
    assert.equal(await row.locator('.confirm.note').textContent(), refusal);
    await row.getByRole('button', { name: 'Delete' }).click();
    assert.deepEqual(await row.locator('.confirm:not(.note) button').allTextContents(), ['Keep changes and delete', 'Undo changes and delete', 'Cancel']);
    await row.getByRole('button', { name: 'Keep changes and delete' }).click();
    assert.deepEqual((await calls(page, 'deletesession')).at(-1), ['deletesession', id, 'accept']);
    await page.close();
  });
});
