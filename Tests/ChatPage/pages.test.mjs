// Three pages on one editor host, and the host stopped under them: each page shows and changes only
// its own conversation's queue, a conversation in use elsewhere is not deleted, pictures go to the
// editor as files, and a page whose editor is gone says so and loses nothing typed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { claimPort, launchBrowser, openPage, patience, startHost, startMock, startPageHost, stopPageHost, storedTexts, textReply, texts, waitUntil } from './support.mjs';

const longTurn = (text) => ({ kind: 'anthropic_stream', blocks: [{ type: 'text', text }], stop_reason: 'end_turn', hang_after_events: 5 });
const queuedTexts = (page) => page.$$eval('#queue .item span', (spans) => spans.map((span) => span.textContent));
const waitForQueue = (page, expected) => page.waitForFunction((want) => JSON.stringify(Array.from(document.querySelectorAll('#queue .item span'), (s) => s.textContent)) === want,
  JSON.stringify(expected), { timeout: patience });
const showsAnswer = (page, text) => page.waitForFunction((want) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === want), text, { timeout: patience });
const userTextsOf = (request) => request.json.messages.filter((message) => message.role === 'user').map((message) => typeof message.content === 'string' ? message.content
  : message.content.filter((block) => block.type === 'text').map((block) => block.text).join(''));

/**
 * A PNG of `size` bytes (57 at least) that the editor reads as one: a 1 x 1 header, pixel data of
 * patterned bytes and an end, each chunk with its check. The same function makes the same bytes here
 * and in the page.
 */
function makePicture(size) {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; ++n) { let c = n; for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1; table[n] = c; }
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  let at = 0;
  const put = (list) => { bytes.set(list, at); at += list.length; };
  const chunk = (type, length, fill) => {
    view.setUint32(at, length); at += 4;
    const start = at;
    put(Array.from(type, (c) => c.charCodeAt(0)));
    fill();
    let crc = -1;
    for (let index = start; index < at; ++index) crc = table[(crc ^ bytes[index]) & 0xFF] ^ (crc >>> 8);
    view.setUint32(at, (crc ^ -1) >>> 0); at += 4;
  };
  put([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  chunk('IHDR', 13, () => put([0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0]));
  const pixels = size - 57;
  chunk('IDAT', pixels, () => { for (let index = 0; index < pixels; ++index) bytes[at++] = (index * 7 + 3) % 251; });
  chunk('IEND', 0, () => {});
  return bytes;
}
const pictureBase64 = (size) => Buffer.from(makePicture(size)).toString('base64');
/** Pastes (or drops) files made in the page: { name, type, size, png } each, png making it a picture (makePicture). */
async function attachInPage(page, files, how = 'paste') {
  await page.evaluate(`window.makeTestPicture = ${makePicture.toString()}`);
  return page.evaluate(([specs, kind]) => {
    const data = new DataTransfer();
    for (const spec of specs) {
      let bytes = new Uint8Array(spec.size);
      for (let index = 0; index < spec.size; ++index) bytes[index] = (index * 7 + 3) % 251;
      if (spec.png) bytes = window.makeTestPicture(spec.size);
      data.items.add(new File([bytes], spec.name, { type: spec.type }));
    }
    const target = document.getElementById('composer');
    if (kind === 'paste') { target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true })); }
    else { target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true })); }
  }, [files, how]);
}

describe('three pages on one editor host', () => {
  let browser; let mock; let host;
  before(async () => { ({ browser, mock, host } = await startPageHost()); });
  after(async () => { await stopPageHost({ browser, mock, host }); });
  const requestCount = async () => (await mock.requests()).requests.length;

  async function newChatPage() {
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    return page;
  }

  test('each page lists and changes only its own conversation\'s queued messages; the host refuses another page\'s change', async () => {
    await mock.script([longTurn('A works on it'), textReply('Answer in B.'), textReply('Answer in C.'), textReply('Answer in B again.')]);
    const earlier = await requestCount();
    const [pageA, pageB, pageC] = [await newChatPage(), await newChatPage(), await newChatPage()];
    await pageA.fill('#composer', 'Long task of A');
    await pageA.keyboard.press('Enter');
    await waitUntil(async () => (await requestCount()) > earlier, 'A\'s run reaches the model service');
    // Each is listed before the next is sent: the editor runs queued messages in the order they reach
    // it, and two pages' sends may reach it in either order.
    for (const [page, text, listed] of [[pageB, 'B first', ['B first']], [pageC, 'C only', ['C only']], [pageB, 'B second', ['B first', 'B second']]]) {
      await page.fill('#composer', text);
      await page.keyboard.press('Enter');
      await waitForQueue(page, listed);
    }
    assert.deepEqual(await queuedTexts(pageA), []);

    // Page B reaches for C's message through the bridge: every change is refused and C's page still lists it as written.
    const idC = await pageC.$eval('#queue .item', (item) => item.dataset.id);
    // (B is on a new chat: it names no conversation, and the host takes the one it gave B's page.)
    const refusals = await pageB.evaluate(async (id) => {
      const bridge = window.ue.sorvanix;
      return [await bridge.editqueued(id, 'B wrote this', ''), await bridge.movequeued(id, 0, ''), await bridge.removequeued(id, ''), await bridge.steerqueued(id, '')];
    }, idC);
    assert.deepEqual(refusals, ['edit', 'move', 'remove', 'send'].map((verb) => `That message was sent in another conversation: ${verb} it from there.`));
    assert.deepEqual(await queuedTexts(pageC), ['C only']);

    // B's own edit acts, and only B's list changes.
    const second = pageB.locator('#queue .item', { has: pageB.getByText('B second', { exact: true }) });
    await second.getByRole('button', { name: 'Edit' }).click();
    await pageB.fill('#queue textarea', 'B second, edited');
    await pageB.keyboard.press('Enter');
    await waitForQueue(pageB, ['B first', 'B second, edited']);
    assert.deepEqual(await queuedTexts(pageC), ['C only']);
    assert.deepEqual(await queuedTexts(pageA), []);

    // A's Stop ends A's run; B's and C's messages then run, each in its own conversation, as their pages left them.
    await pageA.click('#stopBtn');
    await waitUntil(async () => (await requestCount()) >= earlier + 4, 'the queued messages reach the model service');
    const requests = (await mock.requests()).requests.slice(earlier + 1);
    const lasts = requests.map((request) => userTextsOf(request).at(-1));
    assert.deepEqual([...lasts].sort(), ['B first', 'B second, edited', 'C only']);
    const forC = userTextsOf(requests[lasts.indexOf('C only')]);
    assert.deepEqual(forC, ['C only']);
    await showsAnswer(pageC, 'Answer in C.');
    for (const page of [pageA, pageB, pageC]) { await page.close(); }
  });

  test('History asks before it deletes, and keeps a conversation open in another page; the page that deletes its own starts afresh', async () => {
    const sessions = path.join(host.project, 'Saved', 'Sorvanix', 'sessions');
    mkdirSync(sessions, { recursive: true });
    const shared = '1a0e0d0c-0b0a-4908-8706-050403020100';
    const alone = '2a0e0d0c-0b0a-4908-8706-050403020100';
    writeFileSync(path.join(sessions, shared + '.jsonl'), JSON.stringify({ type: 'user_message', content: 'Shared talk' }) + '\n');
    writeFileSync(path.join(sessions, alone + '.jsonl'), JSON.stringify({ type: 'user_message', content: 'Lonely talk' }) + '\n');
    const [first, second] = [await newChatPage(), await newChatPage()];
    const historyRow = async (page, title) => {
      if (await page.isHidden('#history')) { await page.click('#historyBtn'); }
      const row = page.locator('#historyList .history-item', { has: page.locator('.title', { hasText: title }) });
      await row.waitFor();
      return row;
    };
    await (await historyRow(first, 'Shared talk')).getByRole('button', { name: 'Open' }).click();
    await first.waitForFunction(() => Array.from(document.querySelectorAll('.msg.user')).some((m) => m.dataset.raw === 'Shared talk'), null, { timeout: patience });

    // One click only asks; Cancel leaves everything; the editor keeps what another page has open, and says why.
    let row = await historyRow(second, 'Shared talk');
    await row.getByRole('button', { name: 'Delete' }).click();
    assert.match(await row.locator('.confirm').textContent(), /Delete this conversation\? It cannot be restored\./);
    await row.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await row.locator('.confirm').count(), 0);
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm').getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm.note').waitFor();
    assert.equal(await row.locator('.confirm.note').textContent(), 'This conversation is open in another page: close its tab there before deleting it.');
    assert.ok(existsSync(path.join(sessions, shared + '.jsonl')));

    row = await historyRow(second, 'Lonely talk');
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm').getByRole('button', { name: 'Delete' }).click();
    await row.waitFor({ state: 'detached' });
    assert.ok(!existsSync(path.join(sessions, alone + '.jsonl')));

    // The page that shows the conversation may delete it: its tab starts a new chat and says so.
    row = await historyRow(first, 'Shared talk');
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.locator('.confirm').getByRole('button', { name: 'Delete' }).click();
    await row.waitFor({ state: 'detached' });
    assert.ok(!existsSync(path.join(sessions, shared + '.jsonl')));
    await first.click('#closeHistory');
    assert.equal(await first.textContent('#tabs .tab.active .title'), 'New chat');
    assert.equal(await first.textContent('#actionNote'), 'The conversation was deleted; this tab starts a new one.');
    assert.equal(await first.locator('#transcript .msg').count(), 0);
    await first.close();
    await second.close();
  });

  test('a conversation of several megabytes arrives whole and in order, in parts', async () => {
    const sessions = path.join(host.project, 'Saved', 'Sorvanix', 'sessions');
    mkdirSync(sessions, { recursive: true });
    const id = '5a0e0d0c-0b0a-4908-8706-050403020100';
    const lines = [JSON.stringify({ type: 'user_message', content: 'Many parts' })];
    for (let index = 1; index < 400; ++index) {
      lines.push(JSON.stringify({ type: 'assistant_message', content: [{ type: 'text', text: 'entry ' + index + ' ' + 'x'.repeat(10000) }] }));
    }
    writeFileSync(path.join(sessions, id + '.jsonl'), lines.join('\n') + '\n');
    const page = await newChatPage();
    await page.click('#historyBtn');
    await page.locator('#historyList .history-item', { has: page.locator('.title', { hasText: 'Many parts' }) }).getByRole('button', { name: 'Open' }).click();
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#transcript .msg.assistant')).some((m) => m.dataset.raw.startsWith('entry 399 ')), null, { timeout: patience });
    const shown = (await storedTexts(page, '#transcript .msg.assistant')).map((text) => text.split(' ').slice(0, 2).join(' '));
    assert.deepEqual(shown, Array.from({ length: 399 }, (_, index) => 'entry ' + (index + 1)));
    await page.close();
  });

  test('a pasted picture goes to the editor as a file: the message names it, the model gets it, the conversation keeps its title and opens again', async () => {
    await mock.script([textReply('Picture seen.')]);
    const earlier = await requestCount();
    const page = await newChatPage();
    const size = 20 * 1024 * 1024;
    await attachInPage(page, [{ name: 'big.png', type: 'image/png', size, png: true }]);
    await page.waitForSelector('#images .chip');
    // Bigger than the cap, or not a picture: refused with a note, nothing attached.
    await attachInPage(page, [{ name: 'huge.png', type: 'image/png', size: 33 * 1024 * 1024, png: true }]);
    assert.equal(await page.textContent('#actionNote'), 'Not attached: huge.png (33.0 MB; the largest is 32 MB).');
    await attachInPage(page, [{ name: 'notes.txt', type: 'text/plain', size: 10 }], 'drop');
    assert.equal(await page.textContent('#actionNote'), 'Not attached: notes.txt (only PNG and JPEG pictures can be attached).');
    await attachInPage(page, [{ name: 'dropped.png', type: 'image/png', size: 64, png: true }], 'drop');
    await page.waitForFunction(() => document.querySelectorAll('#images .chip').length === 2, null, { timeout: patience });
    assert.deepEqual(await page.$$eval('#images .chip', (chips) => chips.map((chip) => chip.firstChild.textContent)), ['🖼 big.png', '🖼 dropped.png']);

    await page.fill('#composer', 'Look at this picture');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'Picture seen.');
    const request = (await mock.requests()).requests[earlier];
    const images = request.json.messages.at(-1).content.filter((block) => block.type === 'image');
    assert.equal(images.length, 2);
    assert.equal(images[0].source.media_type, 'image/png');
    assert.ok(images[0].source.data === pictureBase64(size), 'the model gets the pasted bytes');

    const sessions = path.join(host.project, 'Saved', 'Sorvanix', 'sessions');
    const file = readdirSync(sessions).map((name) => readFileSync(path.join(sessions, name), 'utf8')).find((text) => text.includes('Look at this picture'));
    assert.ok(file.length < 64 * 1024, 'the conversation file names the pictures: ' + file.length + ' bytes');
    assert.match(file, /"images":\[\{"media_type":"image\/png","file":"pasted-[0-9a-f]{32}\.png"\}/);
    await page.close();

    const again = await newChatPage();
    await again.click('#historyBtn');
    const row = again.locator('#historyList .history-item', { has: again.locator('.title', { hasText: 'Look at this picture' }) });
    await row.getByRole('button', { name: 'Open' }).click();
    await again.waitForFunction(() => document.querySelector('#transcript .msg.user .attached')?.textContent === '🖼 2 images attached', null, { timeout: patience });
    assert.deepEqual(await texts(again, '.msg.assistant'), ['Picture seen.']);
    await again.close();
  });
});

describe('a page whose editor stops', () => {
  let browser; let mock; let host;
  before(async () => {
    browser = await launchBrowser();
    mock = await startMock();
    // The page keeps what is typed in its own storage, which belongs to its address: the host serves the page on one port at every start.
    host = await startHost({ ANTHROPIC_API_KEY: 'sk-page-test', SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet', SORVANIX_PAGE_PORT: String(await claimPort()) });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
  });
  const controls = (page) => page.evaluate(() => ({ gone: !document.getElementById('editorGone').hidden, send: !document.getElementById('sendBtn').disabled,
    stop: !document.getElementById('stopBtn').hidden && !document.getElementById('stopBtn').disabled }));

  test('says so within seconds, offers no run action, keeps what is typed and sent, and a page opened after the restart offers it again', async () => {
    await mock.script([longTurn('Working for a long time')]);
    // One browser profile: the pages share their storage, as the pages of one browser do.
    const context = await browser.newContext();
    const page = await openPage(context, host.url);
    await page.click('#newTab');
    await page.fill('#composer', 'Long job');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await page.fill('#composer', 'Typed before the editor hung');
    assert.deepEqual(await controls(page), { gone: false, send: true, stop: true });

    // A hung editor misses its beats; when it answers again the page goes on.
    host.signal('SIGSTOP');
    await page.waitForFunction(() => !document.getElementById('editorGone').hidden, null, { timeout: patience });
    assert.deepEqual(await controls(page), { gone: true, send: false, stop: false });
    host.signal('SIGCONT');
    await page.waitForFunction(() => document.getElementById('editorGone').hidden, null, { timeout: patience });
    assert.deepEqual(await controls(page), { gone: false, send: true, stop: true });

    // The editor dies: a message sent at that moment stays in the box, and so does what is typed after.
    host.signal('SIGKILL');
    await page.fill('#composer', 'Sent as the editor died');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('editorGone').hidden, null, { timeout: patience });
    await page.waitForFunction(() => document.getElementById('composer').value === 'Sent as the editor died', null, { timeout: patience });
    assert.deepEqual(await controls(page), { gone: true, send: false, stop: false });
    await page.waitForFunction(() => document.getElementById('runStatus').textContent === 'The editor stopped responding.', null, { timeout: patience });
    await page.fill('#composer', 'Typed while the editor was gone');
    await page.keyboard.press('Enter');
    await page.click('#sendBtn', { force: true });
    assert.equal(await page.inputValue('#composer'), 'Typed while the editor was gone');

    await host.ended();
    await host.start();
    // A page opened in the same browser after the restart.
    const reopened = await openPage(context, host.url);
    assert.equal(await reopened.inputValue('#composer'), 'Typed while the editor was gone');
    assert.equal(await reopened.textContent('#actionNote'), 'What you typed before the editor stopped is back in its conversation\'s message box.');
    assert.deepEqual(await controls(reopened), { gone: false, send: true, stop: false });
    await page.close();
    // Offered once: the next page opens without it.
    await reopened.close();
    const later = await openPage(context, host.url);
    assert.notEqual(await later.inputValue('#composer'), 'Typed while the editor was gone');
    await later.close();
    await context.close();
  });
});

/** A loopback relay in front of the page listener that can cut every connection and refuse new ones,
 *  as a dropped network does; pages opened through `url` speak to the listener through it. */
async function cuttableRelay(target) {
  const targetPort = Number(new URL(target).port);
  const sockets = new Set();
  let cut = false;
  const server = net.createServer((client) => {
    if (cut) { client.destroy(); return; }
    const upstream = net.connect(targetPort, '127.0.0.1');
    for (const socket of [client, upstream]) { sockets.add(socket); socket.on('close', () => sockets.delete(socket)); socket.on('error', () => {}); }
    // The listener accepts only its own address in Host and Origin.
    client.on('data', (chunk) => upstream.write(chunk.toString('latin1').split('127.0.0.1:' + relay.port).join('127.0.0.1:' + targetPort), 'latin1'));
    upstream.pipe(client);
    client.on('close', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const relay = {
    port: server.address().port,
    url: target.replace(':' + targetPort + '/', ':' + server.address().port + '/'),
    cut() { cut = true; for (const socket of sockets) { socket.destroy(); } },
    mend() { cut = false; },
    close() { relay.cut(); return new Promise((resolve) => server.close(resolve)); },
  };
  return relay;
}

describe('a page whose editor hangs', () => {
  let browser; let mock; let host;
  before(async () => {
    browser = await launchBrowser();
    mock = await startMock();
    // SIGUSR1 hangs the editor's game thread (its page listener goes on), SIGUSR2 ends the hang, and the
    // editor's clock then reads 40 s later, as after a hang that long.
    host = await startHost({ ANTHROPIC_API_KEY: 'sk-page-test', SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet',
      SORVANIX_PAGE_PORT: String(await claimPort()), SORVAN_HOST_HANG_SECONDS: '40' });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
  });
  const times = (text) => host.output().split(text).length - 1;
  const pageIdOf = (page) => new URL(page.url()).pathname.split('/')[3];
  // Asked while a page may still be loading after it moved to a new address: what is not there yet is no answer.
  const live = (page) => page.waitForFunction(() => {
    const gone = document.getElementById('editorGone');
    const send = document.getElementById('sendBtn');
    return document.body?.dataset.ready === 'true' && gone !== null && gone.hidden && send !== null && !send.disabled;
  }, null, { timeout: patience });

  test('a page whose stream stays open while the editor hangs says the editor is not responding, and goes on when it answers', async () => {
    const context = await browser.newContext();
    const page = await openPage(context, host.url);
    await live(page);
    await page.fill('#composer', 'Typed before the hang');
    const id = pageIdOf(page);
    const [hung, ticking] = [times('Game thread hung'), times('Game thread ticking again')];
    host.signal('SIGUSR1');
    await waitUntil(() => times('Game thread hung') > hung, 'the game thread hangs');
    await page.waitForFunction(() => !document.getElementById('editorGone').hidden, null, { timeout: patience });
    assert.ok(await page.$eval('#sendBtn', (button) => button.disabled), 'nothing can be sent while the editor hangs');
    assert.ok(!host.output().includes('Chat page ' + id + ' stream ended'), 'the page\'s stream stayed open through the hang');
    host.signal('SIGUSR2');
    await waitUntil(() => times('Game thread ticking again') > ticking, 'the game thread ticks again');

    await live(page);
    assert.equal(pageIdOf(page), id);
    assert.equal(await page.inputValue('#composer'), 'Typed before the hang');
    await context.close();
  });

  test('a page whose stream is cut while the editor hangs for 40 s is there when it answers again, with what was typed', async () => {
    const relay = await cuttableRelay(host.url);
    const context = await browser.newContext();
    const page = await openPage(context, relay.url);
    await page.fill('#composer', 'Typed before the hang');
    const id = pageIdOf(page);
    const [hung, ticking] = [times('Game thread hung'), times('Game thread ticking again')];
    host.signal('SIGUSR1');
    await waitUntil(() => times('Game thread hung') > hung, 'the game thread hangs');
    relay.cut();
    await waitUntil(() => host.output().includes('Chat page ' + id + ' stream ended'), 'the editor sees the page\'s stream end');
    host.signal('SIGUSR2');
    await waitUntil(() => times('Game thread ticking again') > ticking, 'the game thread ticks again');
    relay.mend();

    await live(page);
    assert.equal(pageIdOf(page), id);
    assert.equal(await page.inputValue('#composer'), 'Typed before the hang');
    assert.ok(!host.output().includes('Chat page ' + id + ' closed'), host.output().slice(-3000));
    await context.close();
    await relay.close();
  });

  test('a page the editor closed while it was cut off opens again as a live page, with its conversation and what was typed', async () => {
    // An address the editor does not know says so and leads to a live page.
    const dead = host.url + 'page/' + '0'.repeat(32) + '/';
    const reply = await fetch(dead);
    assert.equal(reply.status, 404);
    const closed = await reply.text();
    assert.ok(closed.includes('<h1 style="font-size:18px">This chat page was closed</h1>'), closed);
    assert.ok(closed.includes('<a id="openLive" href="' + new URL(host.url).pathname + '">Open a new chat page</a>'), closed);

    await mock.script([textReply('Kept across the closing.')]);
    const relay = await cuttableRelay(host.url);
    const context = await browser.newContext();
    const page = await openPage(context, relay.url);
    await page.click('#newTab');
    await page.fill('#composer', 'Remember this');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'Kept across the closing.');
    await page.fill('#composer', 'Not sent yet');
    const id = pageIdOf(page);

    // Cut off for longer than the editor waits for a page: the editor closes it.
    relay.cut();
    await waitUntil(() => host.output().includes('Chat page ' + id + ' closed'), 'the editor closes the page');
    relay.mend();

    await page.waitForFunction((old) => location.pathname.split('/')[3] !== old, id, { timeout: patience });
    await live(page);
    await showsAnswer(page, 'Kept across the closing.');
    assert.equal(await page.inputValue('#composer'), 'Not sent yet');
    assert.deepEqual(await texts(page, '.msg.assistant'), ['Kept across the closing.']);
    assert.ok((await texts(page, '.tab .title')).includes('Remember this'));
    await context.close();
    await relay.close();
  });
});
