// Takes the README's pictures of the chat page in headless Chromium, at a window's size and at an
// editor panel's size, during a run: Markdown with a table and code, tool cards, and a queued message.
//   node Scripts/chat-page-screenshots.mjs [build dir]
// Uses the assembled page of the build with a stand-in bridge, and the playwright-core of Tests/ChatPage.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const RepoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(RepoRoot, 'Tests', 'ChatPage', 'package.json'));
const { chromium } = require('playwright-core');
const BuildDir = process.argv[2] || path.join(RepoRoot, 'build');

const Answer = [
  'The door opens on overlap now. Here is what changed in **BP_Door**:',
  '',
  '| Node | Change |',
  '|---|---|',
  '| OnComponentBeginOverlap | checks the `Player` tag |',
  '| Timeline_Open | plays at *1.5x* |',
  '',
  '```cpp',
  'void ADoor::OpenDoor(float Alpha)',
  '{',
  '    DoorMesh->SetRelativeRotation(FMath::Lerp(ClosedRotation, OpenRotation, Alpha));',
  '}',
  '```',
  '',
  'Next I will compile /Game/Blueprints/BP_Door and check the warnings.',
].join('\n');

function fakeBridge() {
  window.addEventListener('load', () => { window.ue = { sorvanix: new Proxy({}, { get: () => () => Promise.resolve(undefined) }) }; });
}

const browser = await chromium.launch({ executablePath: process.env.SORVAN_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  for (const [name, viewport] of [['chat-page.png', { width: 1400, height: 900 }], ['chat-page-panel.png', { width: 420, height: 800 }]]) {
    const page = await browser.newPage({ viewport });
    await page.addInitScript(fakeBridge);
    await page.goto(pathToFileURL(path.join(BuildDir, 'ChatPage', 'ui.html')).href);
    await page.waitForFunction(() => !!(window.ue && window.ue.sorvanix));
    await page.evaluate((answer) => {
      window.onInitialState('/Game/Blueprints/BP_Door', true, true, 'Claude Sonnet 4.6', 'adaptive', 'Adaptive', 4000, 'high', false, '', false, false);
      window.onUserMessageBroadcast('Make @BP_Door open when the player walks into it');
      window.onAgentStarted();
      window.onAgentEvent('thinking', { text: 'The trigger box exists; the overlap event is not linked yet.' });
      window.onAgentEvent('tool_call', { step: 1, tool: 'describe_graph', args: { blueprint_path: '/Game/Blueprints/BP_Door' } });
      window.onAgentEvent('tool_result', { step: 1, result: { success: true, data: { nodes: 9 } } });
      window.onAgentEvent('tool_call', { step: 2, tool: 'edit_graph', args: { blueprint_path: '/Game/Blueprints/BP_Door' } });
      window.onAgentEvent('tool_result', { step: 2, result: { success: true, data: { results: [{ success: true }] } } });
      window.onAgentEvent('todos', { todos: [{ content: 'Link the overlap event', status: 'completed' }, { content: 'Compile and check warnings', status: 'in_progress' }] });
      window.onAgentEvent('text_start', {});
      window.onAgentEvent('text_delta', { text: answer });
      window.onAgentEvent('text_end', {});
      window.onAgentEvent('tool_call', { step: 3, tool: 'compile', args: { blueprint_path: '/Game/Blueprints/BP_Door' } });
      window.onQueueState([{ id: 'q1', text: 'Then add a sound when it opens' }]);
    }, Answer);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(RepoRoot, 'Docs', name) });
    await page.close();
  }
} finally {
  await browser.close();
}
