// The chat page on the editor host: pages that open, reload or sit on other conversations while a run
// is under way learn what they need and lose nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, patience, savedState, startHost, startPageHost, stopPageHost, textReply, texts, waitUntil, writeSession } from './support.mjs';

const LongTurn = { kind: 'anthropic_stream', blocks: [{ type: 'text', text: 'Working on it for a long time' }], stop_reason: 'end_turn', hang_after_events: 5 };

describe('chat page sessions on the editor host', () => {
  let browser; let mock; let host;
  before(async () => { ({ browser, mock, host } = await startPageHost()); });
  after(async () => { await stopPageHost({ browser, mock, host }); });

  const lastUserTexts = async (from) => (await mock.requests()).requests.slice(from).map((request) => {
    const users = request.json.messages.filter((message) => message.role === 'user');
    const content = users[users.length - 1].content;
    return typeof content === 'string' ? content : content.filter((block) => block.type === 'text').map((block) => block.text).join('');
  });
  const running = (page) => page.waitForFunction(() => !document.getElementById('stopBtn').hidden, null, { timeout: patience });
  const queuedTexts = (page) => page.$$eval('#queue .item span', (spans) => spans.map((span) => span.textContent));
  const heldItem = (page, text) => page.locator('#queue .item.held', { has: page.getByText(text, { exact: true }) });
  const showsAnswer = (page, text) => page.waitForFunction((want) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === want), text, { timeout: patience });

  test('a page reloaded or opened during a run shows the run, and what it sends is queued, never dropped', async () => {
    await mock.script([LongTurn, textReply('First queued reply.'), textReply('Second queued reply.')]);
    const earlier = (await mock.requests()).requests.length;
    const first = await openPage(browser, host.url);
    await first.fill('#composer', 'Start the long job');
    await first.keyboard.press('Enter');
    await running(first);
    await first.waitForFunction(() => document.querySelectorAll('.msg.assistant').length > 0, null, { timeout: patience });

    await first.reload();
    await first.waitForFunction(() => document.body.dataset.ready === 'true', null, { timeout: patience });
    const second = await openPage(browser, host.url);
    for (const page of [first, second]) {
      await running(page);
      await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.user')).map((m) => m.dataset.raw).join('|') === 'Start the long job', null, { timeout: patience });
      assert.equal(await page.textContent('#sendBtn'), 'Queue');
    }

    await first.fill('#composer', 'sent after the reload');
    await first.keyboard.press('Enter');
    // Listed before the second page sends: two pages' sends may reach the editor in either order.
    await first.waitForFunction(() => Array.from(document.querySelectorAll('#queue .item span')).map((s) => s.textContent).join('|') === 'sent after the reload', null, { timeout: patience });
    await second.fill('#composer', 'sent from the second page');
    await second.click('#sendBtn');
    for (const page of [first, second]) {
      await page.waitForFunction(() => Array.from(document.querySelectorAll('#queue .item span')).map((s) => s.textContent).join('|') === 'sent after the reload|sent from the second page', null, { timeout: patience });
    }
    // A Stop leaves both waiting in the stopped conversation; each is sent by hand, from either page.
    await first.click('#stopBtn');
    for (const page of [first, second]) {
      await page.waitForFunction(() => document.getElementById('stopBtn').hidden && document.querySelectorAll('#queue .item.held').length === 2, null, { timeout: patience });
    }
    await heldItem(first, 'sent after the reload').getByRole('button', { name: 'Send' }).click();
    await showsAnswer(first, 'First queued reply.');
    await first.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });
    assert.deepEqual(await queuedTexts(second), ['sent from the second page']);
    await heldItem(second, 'sent from the second page').getByRole('button', { name: 'Send' }).click();
    await showsAnswer(first, 'Second queued reply.');
    assert.ok((await first.$$eval('.msg .stopped', (marks) => marks.length)) >= 1);
    const received = await lastUserTexts(earlier);
    assert.equal(received.length, 3, received.join('\n'));
    ['Start the long job', 'sent after the reload', 'sent from the second page'].forEach((text, index) => assert.ok(received[index].endsWith(text), received[index]));
    assert.equal(await first.evaluate(() => fetch('/favicon.ico').then((reply) => reply.status)) === 403, false);
    await first.close();
    await second.close();
  });

  test('two pages on different conversations see only their own, and each keeps its own tabs', async () => {
    await mock.script([textReply('Reply for page A.'), textReply('Reply for page B.')]);
    const pageA = await openPage(browser, host.url);
    const pageB = await openPage(browser, host.url);
    await pageB.click('#newTab');
    await pageA.click('#newTab');
    await pageA.fill('#composer', 'Message from A');
    await pageA.keyboard.press('Enter');
    await showsAnswer(pageA, 'Reply for page A.');
    await pageA.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await pageB.fill('#composer', 'Message from B');
    await pageB.keyboard.press('Enter');
    await showsAnswer(pageB, 'Reply for page B.');
    await pageB.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });

    const shown = async (page) => [await texts(page, '.msg.user'), await texts(page, '.msg.assistant'), await page.textContent('.tab.active .title')];
    const expectedA = [['Message from A'], ['Reply for page A.'], 'Message from A'];
    const expectedB = [['Message from B'], ['Reply for page B.'], 'Message from B'];
    assert.deepEqual(await shown(pageA), expectedA);
    assert.deepEqual(await shown(pageB), expectedB);
    for (const [page, expected] of [[pageA, expectedA], [pageB, expectedB]]) {
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.ready === 'true' && document.querySelectorAll('.msg.assistant').length > 0, null, { timeout: patience });
      assert.deepEqual(await shown(page), expected);
    }
    await pageA.close();
    await pageB.close();
  });

  test('Stop keeps what streamed, marked as stopped, and after a host restart and a reload the conversation file draws it again', async () => {
    await mock.script([LongTurn]);
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await page.fill('#composer', 'Start and stop');
    await page.keyboard.press('Enter');
    await running(page);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw.length > 0), null, { timeout: patience });
    await page.click('#stopBtn');
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden && !!document.querySelector('.msg.assistant .stopped'), null, { timeout: patience });
    const stopped = async (shownPage) => shownPage.$$eval('.msg.assistant', (all) => all.map((m) => [m.dataset.raw, m.querySelector('.stopped')?.textContent]));
    const shown = await stopped(page);
    assert.equal(shown.length, 1);
    assert.ok(shown[0][0].length > 0 && 'Working on it for a long time'.startsWith(shown[0][0]), shown[0][0]);
    assert.equal(shown[0][1], 'Stopped');
    // A replay that never comes says what the page opened and what the host kept for it.
    const replayed = async (shownPage) => shownPage.waitForFunction(() => document.body.dataset.ready === 'true' && !!document.querySelector('.msg.assistant .stopped'), null, { timeout: patience })
      .catch(async (error) => { throw new Error(error.message + '\n' + await savedState(host, shownPage)); });
    // The editor closed right after the Stop, then opened again.
    await page.close();
    await host.restart();
    const reopened = await openPage(browser, host.url);
    await replayed(reopened);
    assert.deepEqual(await stopped(reopened), shown);
    await reopened.reload();
    await replayed(reopened);
    assert.deepEqual(await stopped(reopened), shown);
    await reopened.close();
  });

  test('a tab save the host answers late does not undo the later ones: the editor reopens on the conversation', async () => {
    await mock.script([textReply('Kept across the restart.')]);
    const page = await openPage(browser, host.url);
    // The save of the new chat (before the conversation has an id) is answered only once the run has
    // ended; every other bridge call goes through. The host serves bridge calls in any order.
    const tabSaves = [];
    let release; const released = new Promise((resolve) => { release = resolve; });
    let held = null;
    await page.route('**/call', async (route) => {
      const call = route.request().postDataJSON();
      const saved = call.name === 'savetabstate' ? JSON.parse(call.args[0]) : null;
      const active = saved && saved.tabs[saved.active];
      if (active && !active.id && !held) { held = saved; await released; }
      const response = await route.fetch();
      if (saved) { tabSaves.push(saved); }
      await route.fulfill({ response });
    });
    await page.click('#newTab');
    await page.fill('#composer', 'Keep my conversation');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'Kept across the restart.');
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });
    assert.ok(held, 'a save was made before the conversation had an id');
    release();
    await waitUntil(() => tabSaves.includes(held) && tabSaves.some((saved) => saved.tabs[saved.active].id), 'the held save and one naming the conversation are answered');
    await page.close();
    await host.restart();
    const reopened = await openPage(browser, host.url);
    assert.equal(await reopened.textContent('.tab.active .title'), 'Keep my conversation', await savedState(host, reopened));
    await showsAnswer(reopened, 'Kept across the restart.');
    await reopened.close();
  });

  test('a Stop by button or Escape leaves its queued messages waiting; the user sends or removes each, and a restart drops them all', async () => {
    await mock.script([LongTurn, LongTurn, LongTurn]);
    const earlier = (await mock.requests()).requests.length;
    const requests = async () => (await mock.requests()).requests.length - earlier;
    let page = await openPage(browser, host.url);
    await page.click('#newTab');
    const users = () => texts(page, '.msg.user');
    const item = (text) => page.locator('#queue .item', { has: page.getByText(text, { exact: true }) });
    const streaming = (count) => page.waitForFunction((want) => Array.from(document.querySelectorAll('.msg.assistant')).filter((m) => m.dataset.raw.length > 0).length >= want, count, { timeout: patience });
    // Either the page settles as stopped, or a queued message starts: which one happened is asserted after.
    const settled = (userCount) => page.waitForFunction((want) => document.getElementById('stopBtn').hidden || document.querySelectorAll('.msg.user').length > want, userCount, { timeout: patience });
    const note = () => page.$eval('#queue', (queue) => queue.querySelector('.note')?.textContent ?? null);
    const heldTexts = () => page.$$eval('#queue .item.held span', (spans) => spans.map((span) => span.textContent));

    await page.fill('#composer', 'Start the long job');
    await page.keyboard.press('Enter');
    await running(page);
    await streaming(1);
    for (const text of ['first queued', 'second queued', 'third queued']) {
      await page.fill('#composer', text);
      await page.keyboard.press('Enter');
      await page.waitForFunction((want) => Array.from(document.querySelectorAll('#queue .item span')).some((s) => s.textContent === want), text, { timeout: patience });
    }
    assert.equal(await note(), null);
    await page.click('#stopBtn');
    await settled(1);
    assert.deepEqual(await users(), ['Start the long job']);
    assert.deepEqual(await heldTexts(), ['first queued', 'second queued', 'third queued']);
    assert.equal(await note(), 'Not sent: send or remove each message.');
    assert.equal(await requests(), 1);
    // A reload shows them waiting still.
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === 'true' && document.querySelectorAll('#queue .item.held').length === 3, null, { timeout: patience });
    assert.equal(await note(), 'Not sent: send or remove each message.');

    await item('second queued').getByRole('button', { name: 'Send' }).click();
    await running(page);
    await streaming(2);
    assert.deepEqual(await heldTexts(), ['first queued', 'third queued']);
    // Escape stops as the button does.
    await page.locator('#composer').press('Escape');
    await settled(2);
    assert.deepEqual(await users(), ['Start the long job', 'second queued']);
    assert.deepEqual(await heldTexts(), ['first queued', 'third queued']);
    assert.equal(await requests(), 2);

    await item('first queued').getByRole('button', { name: 'Remove' }).click();
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#queue .item span')).map((s) => s.textContent).join('|') === 'third queued', null, { timeout: patience });
    assert.equal(await note(), 'Not sent: send or remove each message.');

    // The queue lives as long as the editor: after a restart nothing waits and nothing starts.
    await page.close();
    await host.restart();
    page = await openPage(browser, host.url);
    await page.waitForFunction(() => document.body.dataset.ready === 'true' && document.querySelectorAll('.msg.user').length === 2, null, { timeout: patience });
    assert.equal(await page.$$eval('#queue .item', (rows) => rows.length), 0);
    assert.equal(await note(), null);
    assert.equal(await requests(), 2);
    await page.close();
  });

  // A saved tab names a conversation or is refused: one whose id names none is not opened and the page
  // says so; and a page that asks the host to show such an id is on no conversation, so what it sends
  // starts one of its own instead of going into the conversation it showed before.
  test('a saved tab whose id names no conversation is refused, and nothing sent there goes into another conversation', async () => {
    await mock.script([textReply('First answer.'), textReply('Answer in a conversation of its own.')]);
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await page.fill('#composer', 'The first conversation');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'First answer.');
    // The page keeps its tabs in its own storage: the new chat has the conversation's id once the run named it.
    const activeId = () => { const saved = JSON.parse(sessionStorage.getItem('sorvanix.tabs') || '{}'); return saved.tabs && saved.tabs[saved.active].id; };
    // A function, not a text: the page's content policy refuses the eval a text needs once it is polled.
    // Both hold once reached: the id stays, and no other run starts.
    await page.waitForFunction(activeId, null, { timeout: patience });
    await page.waitForSelector('#stopBtn', { state: 'hidden', timeout: patience });
    const first = await page.evaluate(activeId);
    await page.close();
    writeFileSync(path.join(host.project, 'Saved', 'Sorvanix', 'tabs.json'),
      JSON.stringify({ tabs: [{ id: 'not-a-conversation', title: 'Stale tab' }, { id: first, title: 'The first conversation' }], active: 0 }));

    const reopened = await openPage(browser, host.url);
    await showsAnswer(reopened, 'First answer.');
    assert.deepEqual(await texts(reopened, '#tabs .tab .title'), ['The first conversation']);
    assert.equal(await reopened.textContent('#actionNote'), 'A saved tab named no conversation and was not opened: Stale tab.');
    const earlier = (await mock.requests()).requests.length;
    await reopened.evaluate(async () => {
      await window.ue.sorvanix.setsessionid('not-a-conversation');
      await window.ue.sorvanix.sendmessagewithrefs('Sent from the stale tab', '[]', '');
    });
    await waitUntil(async () => (await mock.requests()).requests.length > earlier, 'the message reaches the model service');
    assert.deepEqual(await lastUserTexts(earlier), ['Sent from the stale tab']);
    const sent = (await mock.requests()).requests[earlier].json.messages.filter((message) => message.role === 'user');
    assert.equal(sent.length, 1, 'a conversation of its own: no earlier message goes with it');
    await reopened.close();
  });

  test('clearing the stored key says that the environment still supplies one', async () => {
    const page = await openPage(browser, host.url);
    await page.click('#settingsBtn');
    await page.waitForFunction(() => document.getElementById('keyState').textContent !== '');
    await page.click('#clearKey');
    await page.waitForFunction(() => document.getElementById('keyNote').textContent !== '', null, { timeout: patience });
    assert.equal(await page.textContent('#keyNote'), 'The stored key is cleared, but ANTHROPIC_API_KEY in the environment still supplies one.');
    await page.close();
  });
});

describe('texts the host puts into page scripts', () => {
  test('a stored account e-mail holding quotes, backslashes, line breaks and </script> reaches the page as text', async () => {
    // Every program-to-page call goes through the one script-text escaper, not a quote-only one.
    const email = "a\\');window.__pwned=1;//\n</script><script>window.__pwned=2</script>@example.invalid";
    const backend = 'http://127.0.0.1:9';
    const browser = await launchBrowser();
    const host = await startHost({ SORVAN_BACKEND_URL: backend }, ({ home }) => writeSession(home, backend, { token: 'stored-token', email }));
    try {
      const page = await openPage(browser, host.url);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.equal(await page.textContent('#accountState'), 'Signed in as ' + email);
      await page.close();
    } finally {
      await browser.close();
      await host.stop();
    }
  });
});
