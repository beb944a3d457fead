// The chat page on the editor host: what a page does acts only on its own conversation, a run's
// events are drawn only into theirs, and drafts stay with the conversation they were written in.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, patience, startPageHost, stopPageHost, textReply, texts, waitUntil } from './support.mjs';

const Refused = /running in another conversation/;

describe('chat page conversations on the editor host', () => {
  let browser; let mock; let host;
  before(async () => { ({ browser, mock, host } = await startPageHost()); });
  after(async () => { await stopPageHost({ browser, mock, host }); });

  const longTurn = (text) => ({ kind: 'anthropic_stream', blocks: [{ type: 'text', text }], stop_reason: 'end_turn', hang_after_events: 5 });
  const requestCount = async () => (await mock.requests()).requests.length;
  const showsAnswer = (page, text) => page.waitForFunction((want) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === want), text, { timeout: patience });
  const runControls = (page) => page.evaluate(() => ({ stop: !document.getElementById('stopBtn').hidden, steer: !document.getElementById('steerBtn').hidden,
    working: !!document.querySelector('#transcript .working'), elsewhere: !document.getElementById('runElsewhere').hidden }));
  const ownRun = { stop: true, steer: true, working: false, elsewhere: false };
  const otherRun = { stop: false, steer: false, working: false, elsewhere: true };

  test('page B on its own new chat cannot steer, stop or answer page A\'s run: the host refuses and B says so; A\'s own steer and stop act on A', async () => {
    await mock.script([longTurn('Page A works on it'), longTurn('Steered run of A')]);
    const earlier = await requestCount();
    const pageA = await openPage(browser, host.url);
    await pageA.click('#newTab');
    await pageA.fill('#composer', 'Long task from A');
    await pageA.keyboard.press('Enter');
    await waitUntil(async () => (await requestCount()) > earlier, 'A\'s turn reaches the model service');
    await pageA.waitForFunction(() => document.querySelectorAll('.msg.assistant').length === 1, null, { timeout: patience });
    assert.deepEqual(await runControls(pageA), ownRun);

    // B opens on A's running conversation, then goes to a new chat of its own.
    const pageB = await openPage(browser, host.url);
    await pageB.waitForFunction(() => !document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await pageB.click('#newTab');
    await pageB.waitForFunction(() => document.getElementById('stopBtn').hidden && !document.getElementById('runElsewhere').hidden, null, { timeout: patience });
    assert.deepEqual(await runControls(pageB), otherRun);

    // B's steer, sent as a page that still showed A's run would send it, is refused and its text comes back.
    const press = (page, id) => page.evaluate((button) => { document.getElementById(button).hidden = false; document.getElementById(button).click(); }, id);
    await pageB.fill('#composer', 'Steer from B');
    await press(pageB, 'steerBtn');
    await pageB.waitForFunction(() => !document.getElementById('actionNote').hidden, null, { timeout: patience });
    assert.match(await pageB.textContent('#actionNote'), Refused);
    assert.equal(await pageB.inputValue('#composer'), 'Steer from B');
    // B's stop and answer, and the same calls naming no conversation or an unknown one, are refused too.
    await press(pageB, 'stopBtn');
    await pageB.waitForFunction(() => /no run to stop/.test(document.getElementById('actionNote').textContent), null, { timeout: patience });
    const refusals = await pageB.evaluate(async () => [
      await window.ue.sorvanix.abort('0f0e0d0c-0b0a-4908-8706-050403020100'),
      await window.ue.sorvanix.steernow('Steer again from B', '[]', '', ''),
      await window.ue.sorvanix.answerquestion('q-none', '{}', ''),
    ]);
    refusals.forEach((refusal) => assert.match(refusal, Refused));
    assert.deepEqual(await runControls(pageA), ownRun);
    assert.deepEqual(await texts(pageA, '.msg.user'), ['Long task from A']);
    assert.deepEqual(await texts(pageB, '.msg'), []);
    assert.equal(await requestCount(), earlier + 1, 'nothing of B reached the model');

    // A's own steer stops A's run and runs in A's conversation; B stays out of it.
    await pageA.fill('#composer', 'Steer from A');
    await pageA.click('#steerBtn');
    // The steered answer's bubble shows before its words stream in: wait for the words.
    await pageA.waitForFunction(() => {
      const answers = document.querySelectorAll('.msg.assistant');
      return document.querySelectorAll('.msg.user').length === 2 && answers.length === 2 && /^Steered/.test(answers[1].dataset.raw ?? answers[1].textContent)
        && !document.getElementById('stopBtn').hidden;
    }, null, { timeout: patience });
    assert.deepEqual(await texts(pageA, '.msg.user'), ['Long task from A', 'Steer from A']);
    assert.match((await texts(pageA, '.msg.assistant'))[1], /^Steered/);
    const steered = JSON.stringify((await mock.requests()).requests[earlier + 1].json.messages);
    assert.ok(steered.includes('Long task from A') && steered.includes('Steer from A') && !steered.includes('from B'), steered);
    assert.deepEqual(await runControls(pageB), otherRun);
    assert.deepEqual(await texts(pageB, '.msg'), []);

    // B's Stop button is not there; a stop B sends anyway is refused, and A's run goes on until A stops it.
    assert.match(await pageB.evaluate(() => window.ue.sorvanix.abort('')), Refused);
    assert.deepEqual(await runControls(pageA), ownRun);
    await pageA.click('#stopBtn');
    for (const page of [pageA, pageB]) {
      await page.waitForFunction(() => document.getElementById('stopBtn').hidden && document.getElementById('runElsewhere').hidden, null, { timeout: patience });
    }
    assert.ok((await pageA.$$eval('.msg .stopped', (marks) => marks.length)) >= 1);
    assert.equal(await requestCount(), earlier + 2);
    await pageA.close();
    await pageB.close();
  });

  test('switching tabs while an answer streams never shows it under another conversation, a new chat or an existing one', async () => {
    const words = Array.from({ length: 90 }, (_, index) => 'streamword' + index).join(' ');
    await mock.script([textReply('Earlier answer.'), { kind: 'anthropic_stream', blocks: [{ type: 'text', text: words }], stop_reason: 'end_turn', chunk: 12, event_delay_ms: 60 }]);
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await page.fill('#composer', 'Earlier question');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'Earlier answer.');
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });
    const activeTab = () => page.evaluate(() => Array.from(document.querySelectorAll('#tabs .tab')).findIndex((tab) => tab.classList.contains('active')));
    const existing = await activeTab();

    await page.click('#newTab');
    await page.fill('#composer', 'Stream a long answer');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#transcript .msg.assistant')?.dataset.raw.includes('streamword'), null, { timeout: patience });
    const running = await activeTab();
    // Every change of what the page shows is checked: the stream's words only under its own tab.
    await page.evaluate(() => {
      window.__leaks = [];
      new MutationObserver(() => {
        const shown = document.querySelector('#tabs .tab.active .title')?.textContent;
        if (shown !== 'Stream a long answer' && document.getElementById('transcript').textContent.includes('streamword')) { window.__leaks.push(shown); }
      }).observe(document.getElementById('transcript'), { childList: true, subtree: true, characterData: true });
    });
    const tab = (index) => page.locator('#tabs .tab .title').nth(index);
    for (let round = 0; round < 3; ++round) {
      await tab(existing).click();
      await page.waitForTimeout(150);
      await tab(running).click();
      await page.waitForTimeout(100);
      await page.click('#newTab');
      await page.waitForTimeout(150);
      await tab(running).click();
      await page.waitForTimeout(100);
    }
    await tab(running).click();
    await showsAnswer(page, words);
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await tab(existing).click();
    await page.waitForFunction(() => document.querySelectorAll('#transcript .msg.assistant').length === 1, null, { timeout: patience });
    assert.deepEqual(await texts(page, '#transcript .msg'), ['Earlier question', 'Earlier answer.']);
    assert.deepEqual(await page.evaluate(() => window.__leaks), []);
    await page.close();
  });

  test('drafts (text and pasted pictures) stay with their conversation across tab switches and a reload, and a sent picture shows in the message', async () => {
    await mock.script([textReply('First answer.'), textReply('Picture seen.')]);
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await page.fill('#composer', 'First question');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'First answer.');
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });

    await page.fill('#composer', 'Draft for the first conversation');
    await page.evaluate(() => {
      const pixel = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII='), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([pixel], 'shot.png', { type: 'image/png' }));
      document.getElementById('composer').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.waitForSelector('#images .chip');
    const composerState = () => page.evaluate(() => [document.getElementById('composer').value, Array.from(document.querySelectorAll('#images .chip'), (chip) => chip.firstChild.textContent)]);
    await page.click('#newTab');
    assert.deepEqual(await composerState(), ['', []]);
    await page.fill('#composer', 'Draft for the new chat');

    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === 'true', null, { timeout: patience });
    assert.deepEqual(await composerState(), ['Draft for the new chat', []]);
    await page.locator('#tabs .tab .title', { hasText: 'First question' }).click();
    assert.deepEqual(await composerState(), ['Draft for the first conversation', ['🖼 shot.png']]);

    await page.focus('#composer');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'Picture seen.');
    assert.deepEqual(await page.$$eval('#transcript .msg.user', (all) => all.map((m) => [m.dataset.raw, m.querySelector('.attached')?.textContent || ''])),
      [['First question', ''], ['Draft for the first conversation', '🖼 1 image attached']]);
    const sent = JSON.stringify((await mock.requests()).requests.at(-1).json.messages);
    assert.ok(sent.includes('"type":"image"'), sent.slice(0, 400));
    await page.locator('#tabs .tab .title', { hasText: 'New chat' }).click();
    assert.deepEqual(await composerState(), ['Draft for the new chat', []]);
    await page.close();
  });
});
