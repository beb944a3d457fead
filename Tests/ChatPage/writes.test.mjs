// The chat page on the editor host when the host cannot write its files: the conversation, the tabs,
// settings.json and the local API's token. The page names every such file and its cause, and nothing
// said is lost while the editor runs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, openPage, patience, startHost, startMock, textReply, texts, waitUntil } from './support.mjs';

describe('chat page when the host cannot write its files', () => {
  let browser; let mock; let host; let outside;
  before(async () => {
    browser = await launchBrowser();
    mock = await startMock();
    // The conversation folder is a link to a folder outside the project: the host writes no
    // conversation through it. settings.json holds another program's trailing comma, and a folder
    // stands where the token file goes.
    outside = mkdtempSync(path.join(tmpdir(), 'sorvan-page-outside-'));
    host = await startHost({ ANTHROPIC_API_KEY: 'sk-page-test', SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet' }, ({ project, home }) => {
      mkdirSync(path.join(project, 'Saved', 'Sorvanix'), { recursive: true });
      symlinkSync(outside, path.join(project, 'Saved', 'Sorvanix', 'sessions'));
      mkdirSync(path.join(home, '.sorvan', 'server_token'), { recursive: true });
      writeFileSync(path.join(home, '.sorvan', 'settings.json'), '{\n  "effort_level": "high",\n  "theme": "dark",\n}\n');
    });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
    rmSync(outside, { recursive: true, force: true });
  });

  const readOr = (file, otherwise) => { try { return readFileSync(file, 'utf8'); } catch { return otherwise; } };
  const showsAnswer = (page, text) => page.waitForFunction((want) => Array.from(document.querySelectorAll('.msg.assistant')).some((m) => m.dataset.raw === want), text, { timeout: patience });
  const cards = (page) => page.$$eval('.msg.error', (found) => found.map((card) => ({ text: card.textContent, buttons: card.querySelectorAll('button').length })));

  test('a conversation the host cannot write shows one card naming the file and the cause, and the next message carries it', async () => {
    await mock.script([textReply('Noted: PLUM.'), textReply('The word was PLUM.')]);
    const earlier = (await mock.requests()).requests.length;
    const page = await openPage(browser, host.url);
    await page.fill('#composer', 'Remember the word PLUM.');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'Noted: PLUM.');
    await page.waitForFunction(() => document.getElementById('stopBtn').hidden, null, { timeout: patience });
    const shown = await cards(page);
    assert.equal(shown.length, 1, JSON.stringify(shown));
    assert.match(shown[0].text, /This conversation could not be saved to .*\/Saved\/Sorvanix\/sessions\/[0-9a-f-]{36}\.jsonl: reached through a link/);
    // The run goes on and nothing is to be sent again: the card offers no Retry.
    assert.equal(shown[0].buttons, 0);

    await page.fill('#composer', 'Which word was it?');
    await page.keyboard.press('Enter');
    await showsAnswer(page, 'The word was PLUM.');
    const sent = (await mock.requests()).requests.slice(earlier);
    assert.equal(sent.length, 2);
    const history = JSON.stringify(sent[1].json.messages);
    assert.ok(history.indexOf('Remember the word PLUM.') >= 0 && history.indexOf('Noted: PLUM.') > history.indexOf('Remember the word PLUM.'), history);
    assert.equal((await cards(page)).length, 2, 'one card a run');

    // A reload shows the conversation again: the host holds it while it runs.
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === 'true', null, { timeout: patience });
    await showsAnswer(page, 'The word was PLUM.');
    assert.deepEqual(await texts(page, '.msg.user'), ['Remember the word PLUM.', 'Which word was it?']);
    assert.deepEqual(readdirSync(outside), [], 'nothing is written through the link');
    // History lists it from memory, and says that it is not saved.
    await page.click('#historyBtn');
    const row = page.locator('#historyList .history-item', { hasText: 'Remember the word PLUM.' });
    await row.waitFor();
    assert.match(await row.locator('.facts').textContent(), / · not saved$/);
    await page.close();
  });

  test('settings.json that was no JSON object, a token file that could not be written and unsaved tabs are named on the page', async () => {
    const settingsFile = path.join(host.home, '.sorvan', 'settings.json');
    const asides = readdirSync(path.join(host.home, '.sorvan')).filter((name) => name.startsWith('settings.json.unreadable-'));
    assert.equal(asides.length, 1);
    assert.equal(readFileSync(path.join(host.home, '.sorvan', asides[0]), 'utf8'), '{\n  "effort_level": "high",\n  "theme": "dark",\n}\n');

    const page = await openPage(browser, host.url);
    const banner = () => page.textContent('#writeProblemsText');
    await page.waitForFunction(() => !document.getElementById('writeProblems').hidden, null, { timeout: patience });
    assert.match(await banner(), /settings\.json is not a JSON object; it was moved to .*settings\.json\.unreadable-/);
    assert.match(await banner(), /The local API's token could not be written to .*\/\.sorvan\/server_token \(not a regular file\)/);

    // Settings shows where the local API is, and why its clients cannot use the token file.
    await page.click('#settingsBtn');
    await page.waitForFunction(() => /127\.0\.0\.1:\d+/.test(document.getElementById('localApi').textContent), null, { timeout: patience });
    assert.match(await page.textContent('#localApi'), /server_token \(not a regular file\)/);

    // A change that settings.json takes says nothing; one it cannot take says why, and still applies.
    await page.selectOption('#effortSelect', 'low');
    await waitUntil(() => /"effort_level": "low"/.test(readOr(settingsFile, '')), 'the effort reaches settings.json');
    assert.equal(await page.textContent('#settingsNote'), '');
    rmSync(settingsFile);
    mkdirSync(settingsFile);
    await page.selectOption('#effortSelect', 'max');
    await page.waitForFunction(() => document.getElementById('settingsNote').textContent !== '', null, { timeout: patience });
    assert.match(await page.textContent('#settingsNote'), /Settings were not saved: .*settings\.json could not be read \(not a regular file\), and it is not written over\./);
    assert.equal(await page.evaluate(() => window.ue.sorvanix.geteffortlevel()), 'max');
    rmSync(settingsFile, { recursive: true });

    // A key its file cannot take (a folder in its place) is not reported saved: the page says why.
    const keyFile = path.join(host.home, '.sorvan', 'anthropic_key.enc');
    mkdirSync(path.join(keyFile, 'inside'), { recursive: true });
    await page.fill('#keyInput', 'sk-ant-typed');
    await page.click('#saveKey');
    await page.waitForFunction(() => document.getElementById('keyNote').textContent !== '', null, { timeout: patience });
    assert.match(await page.textContent('#keyNote'), /^That key was not saved: Could not write .*\/\.sorvan\/anthropic_key\.enc: .+\.$/);
    rmSync(keyFile, { recursive: true });
    await page.click('#closeSettings');

    // The tabs file: a folder in its place, and every page says the tabs will not reopen.
    const tabsFile = path.join(host.project, 'Saved', 'Sorvanix', 'tabs.json');
    rmSync(tabsFile, { force: true });
    mkdirSync(tabsFile);
    await page.click('#newTab');
    await waitUntil(async () => /The open conversation tabs could not be saved to .*tabs\.json: not a regular file/.test(await banner()), 'the tabs line on the banner');
    rmSync(tabsFile, { recursive: true });
    await page.click('#newTab');
    await waitUntil(async () => !/tabs could not be saved/.test(await banner()), 'the tabs line goes once they are saved');
    await page.close();
  });
});
