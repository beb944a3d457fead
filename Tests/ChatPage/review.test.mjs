// The change review from the chat page: runs of the mock model edit a sample Blueprint through the
// agent's real tools, and the page's own banner buttons reject, reapply and accept the edits.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { claimPort, launchBrowser, openPage, patience, startHost, startMock, textReply, waitUntil } from './support.mjs';

const DemoActor = '/Game/Blueprints/BP_DemoActor';
const LastPrint = 'K2Node_CallFunction_10';

/** The reviews of the state file in Saved, each read from the file of its own that the state may name instead. */
function storedReviews(saved) {
  return Object.values(JSON.parse(readFileSync(path.join(saved, 'diff_state.json'), 'utf8')).sessions)
    .map((entry) => (entry.record ? JSON.parse(readFileSync(path.join(saved, entry.record), 'utf8')) : entry));
}

function toolTurn(id, name, input) {
  return { kind: 'anthropic_stream', blocks: [{ type: 'tool_use', id, name, input }], stop_reason: 'tool_use' };
}

describe('change review on the chat page', () => {
  let browser; let mock; let host; let api;
  before(async () => {
    const port = await claimPort();
    browser = await launchBrowser();
    mock = await startMock();
    host = await startHost({ ANTHROPIC_API_KEY: 'sk-review-test', SORVAN_HOST_ANTHROPIC_BASE_URL: mock.base, SORVANIX_EVAL_MODEL: 'sonnet', SORVANIX_PORT: String(port) });
    // One connection per request: a connection kept from before a kill of the host would be reset.
    api = (route, body) => new Promise((resolve, reject) => {
      // A restarted host writes a new token.
      const token = readFileSync(path.join(host.home, '.sorvan', 'server_token'), 'utf8').trim();
      const text = JSON.stringify(body);
      const request = http.request({ host: '127.0.0.1', port, path: `/api/v1/${route}`, method: 'POST', agent: false,
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text), 'X-Sorvan-Token': token } }, (reply) => {
        let answer = '';
        reply.setEncoding('utf8');
        reply.on('data', (chunk) => { answer += chunk; });
        reply.on('end', () => {
          try { assert.equal(reply.statusCode, 200, route); resolve(answer); } catch (error) { reject(error); }
        });
      });
      request.on('error', reject);
      request.end(text);
    });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await mock?.stop();
  });

  const describeGraph = () => api('describe_graph', { blueprint: DemoActor, graph: 'EventGraph' });
  // Reapplied nodes come back under new object names; what they do and how they are wired is the same.
  const flowOf = (text) => JSON.parse(text).data.description.split('### Nodes')[0];
  // A banner that never comes says what the page showed instead.
  const bannerShows = (page, pattern) => page.waitForFunction((source) => !document.getElementById('reviewBanner').hidden
    && new RegExp(source).test(document.getElementById('reviewText').textContent), pattern.source, { timeout: patience }).catch(async (error) => {
    const shown = await page.evaluate(() => (document.getElementById('reviewBanner').hidden ? '(hidden) ' : '') + document.getElementById('reviewText').textContent);
    throw new Error(`${error.message}\nwanted ${pattern}\nshown: ${shown}`);
  });
  // Picks an asset for the message by the first letters of its name. The picker keeps the rows of
  // its last search while hidden, so only an open picker shows this search's answer; an Enter
  // before it opens would send the text typed so far.
  const pick = async (page, typed, name) => {
    await page.type('#composer', typed);
    await page.waitForFunction((wanted) => !document.getElementById('picker').hidden
      && document.querySelector('#picker div.sel')?.textContent.startsWith(wanted + ' '), name, { timeout: patience });
    await page.keyboard.press('Enter');
  };
  const pickDemoActor = (page) => pick(page, 'Extend @BP_DemoAct', 'BP_DemoActor');
  const exportOf = async (blueprint, graph = 'EventGraph') => JSON.parse(await api('export_t3d', { blueprint, graph, strip: false })).data.t3d;
  const exportGraph = () => exportOf(DemoActor);
  const nodeNames = (text) => [...text.matchAll(/^Begin Object Class=\S+ Name="([^"]+)"/gm)].map((match) => match[1]);
  const send = async (page, text) => {
    await page.type('#composer', text);
    await page.keyboard.press('Enter');
  };
  // A run that adds a Delay to a new copy of the door called `name`, sent from a new tab of a new page as
  // `words`, the copy picked, then `tail`: the page once its banner shows, the copy's export before the
  // run and the id of the conversation the review is under.
  const runOnDoorCopy = async (name, words, tail) => {
    const door = '/Game/Blueprints/' + name;
    await api('manage_asset', { action: 'duplicate', asset_path: '/Game/Blueprints/BP_DemoDoor', new_name: name });
    await api('manage_asset', { action: 'save', asset_path: door });
    const before = await exportOf(door);
    await mock.script([toolTurn('toolu_' + name, 'insert_node', { blueprint: door, node: 'Delay' }), textReply('Added a Delay.')]);
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await pick(page, words + ' @' + name.slice(0, -2), name);
    await send(page, tail);
    await bannerShows(page, new RegExp('^1 node\\(s\\) changed by Sorvan in ' + name + '\\.'));
    const conversation = (id) => path.join(host.project, 'Saved', 'Sorvanix', 'sessions', id + '.jsonl');
    const sessionId = Object.keys(JSON.parse(readFileSync(path.join(host.project, 'Saved', 'Sorvanix', 'diff_state.json'), 'utf8')).sessions)
      .find((id) => existsSync(conversation(id)) && readFileSync(conversation(id), 'utf8').includes(words));
    assert.ok(sessionId, 'the review is in the state file');
    return { door, before, page, sessionId };
  };
  const visibleButtons = (page) => page.$$eval('#reviewBanner button', (buttons) => buttons.filter((b) => !b.hidden).map((b) => b.textContent));
  // A run that sets the last print's text, reviewed on the page it returns.
  const reviewedTextChange = async (id, value) => {
    await mock.script([
      toolTurn(id, 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value }] }),
      textReply('Changed the text.'),
    ]);
    const page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, 'please');
    await bannerShows(page, /^1 node\(s\) changed/);
    return page;
  };

  // A run of a new conversation on a page of its own, on BP_DemoActor, shown once its banner matches.
  const runOnNewTab = async (text, banner) => {
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await pickDemoActor(page);
    await send(page, text);
    await bannerShows(page, banner);
    return page;
  };

  test('reject restores the graph, reapply brings the edits back, a later run joins the review and accept clears the banner', async () => {
    const before = await describeGraph();
    await mock.script([
      toolTurn('toolu_1', 'insert_node', { blueprint: DemoActor, node: 'Print String', connect_from: { node: LastPrint, pin: 'then' } }),
      toolTurn('toolu_2', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'Reviewed' }] }),
      textReply(`Added a Print String to ${DemoActor} and changed the text.`),
    ]);
    const page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await page.type('#composer', 'please');
    await page.keyboard.press('Enter');

    await bannerShows(page, /^2 node\(s\) changed/);
    const edited = await describeGraph();
    assert.notEqual(edited, before);
    assert.match(edited, /Reviewed/);
    assert.deepEqual(await visibleButtons(page), ['Accept', 'Reject']);

    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.deepEqual(await visibleButtons(page), ['Reapply', '✕']);
    assert.equal(await describeGraph(), before);

    await page.click('#reapplyChanges');
    await bannerShows(page, /^2 node\(s\) changed/);
    const reapplied = await describeGraph();
    assert.equal(flowOf(reapplied), flowOf(edited));
    assert.equal(JSON.parse(reapplied).data.node_count, JSON.parse(edited).data.node_count);

    // The Blueprint opened from the answer's asset link is the one the next run edits, with no @-reference.
    await page.locator('.msg.assistant .asset', { hasText: DemoActor }).click();
    await page.waitForFunction((wanted) => document.getElementById('blueprintName').textContent === 'Focused: ' + wanted, DemoActor, { timeout: patience });
    await mock.script([
      toolTurn('toolu_3', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      textReply('Added a Delay.'),
    ]);
    await page.type('#composer', 'One more node');
    await page.keyboard.press('Enter');
    // The follow-up joins the review that awaits a decision: the banner counts both runs' changes.
    await bannerShows(page, /^3 node\(s\) changed/);
    const second = await describeGraph();
    assert.match(second, /Delay/);

    await page.click('#acceptChanges');
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    assert.equal(await describeGraph(), second);
    assert.equal((await mock.requests()).pending_replies, 0);
    await page.close();
  });

  // Each reject takes the run's node and default back out, each reapply brings the same graph back
  // (names, GUIDs, links and defaults), and a restart after a reject finds the graph rejected.
  test('three rejects and reapplies give the same graph each time, and a restart keeps the reject', async () => {
    const exportGraph = async () => JSON.parse(await api('export_t3d', { blueprint: DemoActor, graph: 'EventGraph', strip: false })).data.t3d;
    const before = await exportGraph();
    await mock.script([
      toolTurn('toolu_4', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      toolTurn('toolu_5', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'Cycled' }] }),
      textReply(`Added a Delay to ${DemoActor}.`),
    ]);
    let page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await page.type('#composer', 'again');
    await page.keyboard.press('Enter');
    await bannerShows(page, /^2 node\(s\) changed/);
    const edited = await exportGraph();
    assert.match(edited, /Cycled/);
    const guids = (text) => [...text.matchAll(/NodeGuid=([0-9A-F]{32})/g)].map((match) => match[1]);
    assert.equal(new Set(guids(edited)).size, guids(edited).length, 'no two nodes share a GUID');

    for (let cycle = 1; cycle <= 3; ++cycle) {
      await page.click('#rejectChanges');
      await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
      assert.equal(await exportGraph(), before, `reject ${cycle}`);
      await page.click('#reapplyChanges');
      await bannerShows(page, /^2 node\(s\) changed/);
      assert.equal(await exportGraph(), edited, `reapply ${cycle}`);
    }

    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    await page.close();
    await host.restart();
    assert.equal(await exportGraph(), before, 'the reject was saved');
    page = await openPage(browser, host.url);
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.deepEqual(await visibleButtons(page), ['Reapply', '✕']);
    await page.click('#reapplyChanges');
    await bannerShows(page, /^2 node\(s\) changed/);
    assert.equal(await exportGraph(), edited, 'reapply after the restart');
    await page.close();
  });

  // What the user decides is what the disk keeps: after a reject the Blueprint's file is the one
  // from before the run, byte for byte, after a reapply the run's; each holds over a restart of the
  // host, and the review itself (here one of a link and defaults only) comes back from its state file.
  test('reject and reapply of a new link and new defaults are kept on disk over restarts', async () => {
    const file = path.join(host.project, 'Content', 'Blueprints', 'BP_DemoActor.uasset');
    const reviewState = () => storedReviews(path.join(host.project, 'Saved', 'Sorvanix'));
    const exportGraph = async () => JSON.parse(await api('export_t3d', { blueprint: DemoActor, graph: 'EventGraph', strip: false })).data.t3d;
    const fileBefore = readFileSync(file, 'utf8');
    const graphBefore = await exportGraph();
    await mock.script([
      toolTurn('toolu_7', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [
        { action: 'connect', source_node: 'K2Node_IfThenElse_5', source_pin: 'else', target_node: 'K2Node_MacroInstance_2', target_pin: 'Exec' },
        { action: 'set_pin_default', node: 'K2Node_CallFunction_8', pin: 'InString', value: 'Kept "on" disk \u540d' },
        { action: 'set_pin_default', node: 'K2Node_CallFunction_8', pin: 'Duration', value: '1e-07' },
      ] }),
      textReply(`Rewired ${DemoActor}.`),
    ]);
    let page = await openPage(browser, host.url);
    // A conversation of its own: a message in the earlier test's would join that review, still undecided.
    await page.click('#newTab');
    await pickDemoActor(page);
    await page.type('#composer', 'rewire it');
    await page.keyboard.press('Enter');
    await bannerShows(page, /^3 node\(s\) changed/);
    const graphEdited = await exportGraph();
    const fileEdited = readFileSync(file, 'utf8');
    assert.match(graphEdited, /Kept \\"on\\" disk/);

    const rejectedKept = async (when) => {
      await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
      assert.equal(readFileSync(file, 'utf8'), fileBefore, `file ${when}`);
      assert.equal(await exportGraph(), graphBefore, `graph ${when}`);
      assert.ok(reviewState().some((session) => !session.has_pending_diff && session.can_reapply), `state ${when}`);
    };
    const reappliedKept = async (when) => {
      await bannerShows(page, /^3 node\(s\) changed/);
      assert.equal(await exportGraph(), graphEdited, `graph ${when}`);
      assert.equal(readFileSync(file, 'utf8'), fileEdited, `file ${when}`);
      assert.ok(reviewState().some((session) => session.has_pending_diff), `state ${when}`);
    };
    const restart = async () => {
      await page.close();
      await host.restart();
      page = await openPage(browser, host.url);
    };

    await page.click('#rejectChanges');
    await rejectedKept('after the reject');
    await restart();
    await rejectedKept('after a restart');
    await page.click('#reapplyChanges');
    await reappliedKept('after the reapply');
    await restart();
    await reappliedKept('after a restart');
    await page.click('#rejectChanges');
    await rejectedKept('after the second reject');
    await restart();
    await rejectedKept('after the last restart');
    await page.close();
  });

  // A run that deleted a linked node is rejected after a restart of the host: the node comes back
  // under its name with its links, and a value the user set after the run stays as the user set it,
  // which the banner says; after another restart the reapply leaves that value too, and says so.
  test('a deletion is rejected after a restart, and the value the user set after the run is kept and named', async () => {
    const exportGraph = async () => JSON.parse(await api('export_t3d', { blueprint: DemoActor, graph: 'EventGraph', strip: false })).data.t3d;
    const nodeCount = async () => JSON.parse(await describeGraph()).data.node_count;
    const flowBefore = flowOf(await describeGraph());
    const countBefore = await nodeCount();
    await mock.script([
      toolTurn('toolu_8', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [
        { action: 'delete_node', node: 'K2Node_CallFunction_8' },
        { action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'RunValue' },
      ] }),
      textReply(`Deleted a Print String of ${DemoActor}.`),
    ]);
    let page = await openPage(browser, host.url);
    // A conversation of its own: a message in the earlier test's would join that review, still undecided.
    await page.click('#newTab');
    await pickDemoActor(page);
    await page.type('#composer', 'delete it');
    await page.keyboard.press('Enter');
    await bannerShows(page, /^2 node\(s\) changed/);
    assert.equal(await nodeCount(), countBefore - 1);
    await page.close();

    await host.restart();
    // The user, after the run and the restart.
    await api('edit_graph', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'UserValue' }] });
    page = await openPage(browser, host.url);
    await bannerShows(page, /^2 node\(s\) changed/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\. Kept as you set them after the run: K2Node_CallFunction_10\.InString kept 'UserValue', set after the run \(the run set 'RunValue'/);
    const rejected = await exportGraph();
    assert.match(rejected, /Name="K2Node_CallFunction_8"/);
    assert.match(rejected, /UserValue/);
    assert.doesNotMatch(rejected, /RunValue/);
    assert.equal(await nodeCount(), countBefore);
    // The flow as before the run, but for the value the user set.
    const withoutStrings = (flow) => flow.replace(/InString="[^"]*"/g, 'InString=…');
    assert.equal(withoutStrings(flowOf(await describeGraph())), withoutStrings(flowBefore), 'the node is back with its links');
    await page.close();

    await host.restart();
    assert.equal(await exportGraph(), rejected, 'the reject was saved');
    page = await openPage(browser, host.url);
    await bannerShows(page, /^Changes rejected in BP_DemoActor\./);
    // Reapply is reject's mirror: the value the user set stays as set, and the banner says so.
    await page.click('#reapplyChanges');
    await bannerShows(page, /^1 node\(s\) changed by Sorvan in BP_DemoActor\. Kept as you set them: K2Node_CallFunction_10\.InString kept 'UserValue', set after the run \(the run set 'RunValue'/);
    assert.equal(await nodeCount(), countBefore - 1, 'the reapply deletes the node again');
    const reapplied = await exportGraph();
    assert.match(reapplied, /UserValue/);
    assert.doesNotMatch(reapplied, /RunValue/);
    await page.click('#acceptChanges');
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    await page.close();
  });

  // The banner is the host's to name: the page that sent the message knows the Blueprint, the others
  // only from what the host tells them.
  test('every page showing the review names its Blueprint: a second page, a reloaded one, one after a restart', async () => {
    await mock.script([
      toolTurn('toolu_6', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      textReply('Added a Delay.'),
    ]);
    const sender = await openPage(browser, host.url);
    const watcher = await openPage(browser, host.url);
    await pickDemoActor(sender);
    await sender.type('#composer', 'add a delay');
    await sender.keyboard.press('Enter');
    const named = /^1 node\(s\) changed by Sorvan in BP_DemoActor\.$/;
    await bannerShows(sender, named);
    await bannerShows(watcher, named);
    await watcher.reload();
    await watcher.waitForFunction(() => document.body.dataset.ready === 'true', null, { timeout: patience });
    await bannerShows(watcher, named);
    await sender.close();
    await watcher.close();

    await host.restart();
    const reopened = await openPage(browser, host.url);
    await bannerShows(reopened, named);
    assert.deepEqual(await visibleButtons(reopened), ['Accept', 'Reject']);
    await reopened.click('#acceptChanges');
    await reopened.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    await reopened.close();
  });
  // A new Actor Blueprint's event graph has no node: a run that pastes two nodes into it is reviewed
  // like any other, and reject takes both out.
  test('a run on a new Blueprint whose event graph is empty is reviewed, rejected and reapplied', async () => {
    const fresh = '/Game/Blueprints/BP_FreshReview';
    await api('create_asset', { asset_type: 'Blueprint', name: 'BP_FreshReview', path: '/Game/Blueprints' });
    assert.deepEqual(nodeNames(await exportOf(fresh)), []);
    const pasted = (name, y) => `Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name="${name}"\n`
      + '   FunctionReference=(MemberParent="/Script/CoreUObject.Class\'/Script/Engine.KismetSystemLibrary\'",MemberName="PrintString")\n'
      + `   NodePosX=0\n   NodePosY=${y}\n   NodeGuid=GUID_${name}\n`
      + `   CustomProperties Pin (PinId=LINK_${name}_IN,PinName="execute",PinType.PinCategory="exec")\n`
      + `   CustomProperties Pin (PinId=LINK_${name}_OUT,PinName="then",Direction="EGPD_Output",PinType.PinCategory="exec")\n`
      + 'End Object\n';
    await mock.script([
      toolTurn('toolu_20', 'write_blueprint', { blueprint: fresh, t3d: pasted('FirstPrint', 0) + pasted('SecondPrint', 200) }),
      textReply(`Pasted two nodes into ${fresh}.`),
    ]);
    const page = await openPage(browser, host.url);
    await pick(page, 'Fill @BP_FreshRev', 'BP_FreshReview');
    await send(page, 'please');
    await bannerShows(page, /^2 node\(s\) changed by Sorvan in BP_FreshReview\.$/);
    assert.equal(nodeNames(await exportOf(fresh)).length, 2);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_FreshReview\.$/);
    assert.deepEqual(nodeNames(await exportOf(fresh)), []);
    await page.click('#reapplyChanges');
    await bannerShows(page, /^2 node\(s\) changed by Sorvan in BP_FreshReview\.$/);
    await page.click('#acceptChanges');
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    await page.close();
  });

  // The editor is killed while the run waits for its last model reply, after its tools saved a
  // deletion, two new nodes, three links and a default: at the next start the run is pending review
  // in its conversation, and reject gives back the graph from before the run.
  test('a run killed mid-way is pending review at the next start, and reject restores the graph as it was', async () => {
    const before = await exportGraph();
    const hanging = { ...textReply('Done.'), hang_after_events: 0 };
    await mock.script([
      toolTurn('toolu_30', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'delete_node', node: 'K2Node_CallFunction_9' }] }),
      toolTurn('toolu_31', 'insert_node', { blueprint: DemoActor, node: 'Print String', connect_from: { node: LastPrint, pin: 'then' } }),
      toolTurn('toolu_32', 'insert_node', { blueprint: DemoActor, node: 'Delay', connect_from: { node: 'K2Node_IfThenElse_5', pin: 'else' } }),
      toolTurn('toolu_33', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [
        { action: 'connect', source_node: 'K2Node_IfThenElse_5', source_pin: 'then', target_node: 'K2Node_MacroInstance_2', target_pin: 'Exec' },
        { action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'Before the kill' },
      ] }),
      hanging,
    ]);
    const requestsBefore = (await mock.requests()).requests.length;
    let page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, 'then stop');
    // The fifth model request of the run is the one left hanging: every tool has run and saved.
    await waitUntil(async () => (await mock.requests()).requests.length >= requestsBefore + 5, 'the run waits for its last reply');
    const edited = await exportGraph();
    assert.match(edited, /Before the kill/);
    assert.doesNotMatch(edited, /Name="K2Node_CallFunction_9"/);
    await page.close();

    await host.crash();
    page = await openPage(browser, host.url);
    // One deleted, two added, and the nodes whose default or links changed (how many depends on what the earlier tests left).
    await bannerShows(page, /^\d+ node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before);
    await page.close();
    await host.restart();
    assert.equal(await exportGraph(), before, 'the reject was saved');
  });

  // The same on a Blueprint of 4,000 Print Strings: the run's baseline is what it touched, recorded
  // as it touched it in a journal beside the state file (the graph's node list and the nodes the
  // insert changed: a small part of the graph's text), so the start after the kill finds it, the
  // run is pending review, and reject gives back the graph from before the run.
  test('a run on a big graph killed mid-way is pending review at the next start, and reject restores it', async () => {
    const big = '/Game/Blueprints/BP_BigReview';
    await api('create_asset', { asset_type: 'Blueprint', name: 'BP_BigReview', path: '/Game/Blueprints' });
    // Chains of 100 Print Strings, pasted 1,000 at a time (a request body holds at most 1 MiB).
    const reference = '   FunctionReference=(MemberParent="/Script/CoreUObject.Class\'/Script/Engine.KismetSystemLibrary\'",MemberName="PrintString")\r\n';
    const id = (kind, index) => 'B16B16B1' + kind.toString(16).padStart(8, '0') + index.toString(16).padStart(16, '0').toUpperCase();
    for (let chunk = 0; chunk < 4; ++chunk) {
      let text = '';
      for (let each = 0; each < 1000; ++each) {
        const index = chunk * 1000 + each;
        const name = `K2Node_CallFunction_${index}`;
        const linkedIn = index % 100 ? `LinkedTo=(K2Node_CallFunction_${index - 1} ${id(3, index - 1)},),` : '';
        const linkedOut = (index + 1) % 100 ? `LinkedTo=(K2Node_CallFunction_${index + 1} ${id(1, index + 1)},),` : '';
        text += `Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name="${name}"\r\n${reference}   NodePosX=${(index % 50) * 320}\r\n   NodePosY=${Math.floor(index / 50) * 240}\r\n`
          + `   NodeGuid=${id(0xA, index)}\r\n`
          + `   CustomProperties Pin (PinId=${id(1, index)},PinName="execute",PinType.PinCategory="exec",${linkedIn})\r\n`
          + `   CustomProperties Pin (PinId=${id(2, index)},PinName="InString",PinType.PinCategory="string",DefaultValue="Step ${index}",)\r\n`
          + `   CustomProperties Pin (PinId=${id(3, index)},PinName="then",Direction="EGPD_Output",PinType.PinCategory="exec",${linkedOut})\r\nEnd Object\r\n`;
      }
      await api('inject_t3d', { blueprint: big, graph: 'EventGraph', t3d: text });
    }
    const before = await exportOf(big);
    assert.equal(nodeNames(before).length, 4000);
    await mock.script([
      toolTurn('toolu_34', 'insert_node', { blueprint: big, node: 'Delay', connect_from: { node: 'K2Node_CallFunction_2099', pin: 'then' } }),
      { ...textReply('Done.'), hang_after_events: 0 },
    ]);
    const requestsBefore = (await mock.requests()).requests.length;
    let page = await openPage(browser, host.url);
    await pick(page, 'Extend @BP_BigRev', 'BP_BigReview');
    await send(page, 'then stop');
    await waitUntil(async () => (await mock.requests()).requests.length >= requestsBefore + 2, 'the run waits for its last reply');
    assert.equal(nodeNames(await exportOf(big)).length, 4001);
    const saved = path.join(host.project, 'Saved', 'Sorvanix');
    const baselines = readdirSync(saved).filter((name) => /^diff_state\.baseline-.*\.json$/.test(name));
    // The earlier test's rejected review keeps its journal until it is decided for good.
    assert.ok(baselines.length >= 1);
    for (const baseline of baselines) {
      const journal = statSync(path.join(saved, baseline)).size;
      assert.ok(journal > 0 && journal < 1024 * 1024, `the journal holds what the run touched, not the graph: ${journal} bytes`);
    }
    assert.ok(statSync(path.join(saved, 'diff_state.json')).size < 64 * 1024);
    await page.close();

    await host.crash();
    page = await openPage(browser, host.url);
    await bannerShows(page, /^\d+ node\(s\) changed by Sorvan in BP_BigReview\.$/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_BigReview\.$/);
    assert.equal(await exportOf(big), before);
    await page.close();
  });

  // Two conversations' runs on one Blueprint, each pending: rejecting the first and then the second
  // ends where the first began, and a value the user set after both stays and is named.
  test('two pending runs on one Blueprint rejected first to last end where the first began, keeping the user\'s value', async () => {
    const before = await exportGraph();
    const durationOf = (text) => text.match(/Name="K2Node_CallFunction_10"[\s\S]*?PinName="Duration"[^\n]*?DefaultValue="([^"]*)"/)[1];
    await mock.script([
      toolTurn('toolu_40', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'R1' }] }),
      toolTurn('toolu_41', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      textReply('First run done.'),
    ]);
    const page = await openPage(browser, host.url);
    // A tab of its own: the page opens on the tab an earlier test left, whose title is taken.
    await page.click('#newTab');
    await pickDemoActor(page);
    await send(page, 'first run');
    await bannerShows(page, /^2 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await page.waitForFunction(() => !!document.querySelector('#tabs .tab.active .title')?.textContent.trim(), null, { timeout: patience });

    await page.click('#newTab');
    await mock.script([
      toolTurn('toolu_42', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [
        { action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'R2' },
        { action: 'set_pin_default', node: LastPrint, pin: 'Duration', value: '7.5' },
      ] }),
      toolTurn('toolu_43', 'insert_node', { blueprint: DemoActor, node: 'Print String' }),
      textReply('Second run done.'),
    ]);
    await pickDemoActor(page);
    await send(page, 'second run');
    await waitUntil(async () => (await mock.requests()).pending_replies === 0, 'the second run has used its replies');
    await bannerShows(page, /^2 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    // The user, after both runs.
    await api('edit_graph', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'Duration', value: '9.5' }] });

    // By their titles: the page also lists the tabs earlier tests left.
    await page.locator('#tabs .tab .title', { hasText: 'first run' }).click();
    await bannerShows(page, /^2 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\./);
    await page.locator('#tabs .tab .title', { hasText: 'second run' }).click();
    await bannerShows(page, /^2 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\. Kept as you set them after the run: K2Node_CallFunction_10\.Duration kept '9\.5', set after the run/);
    const rejected = await exportGraph();
    assert.equal(durationOf(rejected), '9.5');
    assert.doesNotMatch(rejected, /"R1"|"R2"/);
    // But for the user's value, the graph is the one before the first run.
    await api('edit_graph', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'Duration', value: durationOf(before) }] });
    assert.equal(await exportGraph(), before);
    await page.close();
  });

  // A later conversation's run deletes the node whose value an earlier run set: rejecting the earlier
  // run names nothing (the value is the later run's to put back, not a change it could not revert),
  // and rejecting the later one brings the node back holding the value from before both runs.
  test('a node a later run deleted comes back from both rejects with the value before the earlier run', async () => {
    const before = await exportGraph();
    await mock.script([
      toolTurn('toolu_46', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'R1' }] }),
      textReply('Set.'),
    ]);
    const page = await openPage(browser, host.url);
    // A tab of its own: the page opens on the tab an earlier test left, whose title is taken.
    await page.click('#newTab');
    await pickDemoActor(page);
    await send(page, 'set the string of the last print');
    await bannerShows(page, /^1 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await page.waitForFunction(() => !!document.querySelector('#tabs .tab.active .title')?.textContent.trim(), null, { timeout: patience });

    await page.click('#newTab');
    await mock.script([
      toolTurn('toolu_47', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'delete_node', node: LastPrint }] }),
      textReply('Deleted.'),
    ]);
    await pickDemoActor(page);
    await send(page, 'delete the last print');
    await waitUntil(async () => (await mock.requests()).pending_replies === 0, 'the second run has used its replies');
    await bannerShows(page, /^\d+ node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    assert.doesNotMatch(await exportGraph(), new RegExp(`Name="${LastPrint}"`));

    await page.locator('#tabs .tab .title', { hasText: 'set the string' }).click();
    await bannerShows(page, /^1 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    await page.locator('#tabs .tab .title', { hasText: 'delete the last' }).click();
    await bannerShows(page, /^\d+ node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before);
    await page.close();
  });

  // A chat run with two @-referenced Blueprints that also edits a function graph, a Blueprint it was
  // not given, and makes a material and a widget: every Blueprint it touched is reviewed whole, the
  // banner names what a reject leaves (the new assets), reject restores all three Blueprints, and the
  // user's link and value on the run's node, which go with it, are named too.
  test('reject restores every Blueprint the run touched and names what it leaves and what went with the run\'s nodes', async () => {
    const door = '/Game/Blueprints/BP_DemoDoor';
    const gameMode = '/Game/Blueprints/BP_DemoGameMode';
    const before = await exportGraph();
    const doorBefore = await exportOf(door);
    const gameModeBefore = await exportOf(gameMode);
    const applyDamageBefore = await exportOf(DemoActor, 'ApplyDamage');
    await mock.script([
      toolTurn('toolu_50', 'insert_node', { blueprint: DemoActor, node: 'Print String' }),
      toolTurn('toolu_51', 'insert_node', { blueprint: door, node: 'Delay' }),
      toolTurn('toolu_52', 'insert_node', { blueprint: DemoActor, node: 'Print String', graph: 'ApplyDamage' }),
      toolTurn('toolu_53', 'insert_node', { blueprint: gameMode, node: 'Delay' }),
      toolTurn('toolu_54', 'create_asset', { asset_type: 'Material', name: 'M_RunMade', path: '/Game/Materials' }),
      toolTurn('toolu_55', 'create_asset', { asset_type: 'WidgetBlueprint', name: 'WBP_RunMade', path: '/Game/UI' }),
      textReply('Edited all of them.'),
    ]);
    const page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await pick(page, ' and @BP_DemoDo', 'BP_DemoDoor');
    await send(page, ' too');
    const leaves = 'material /Game/Materials/M_RunMade; Widget Blueprint /Game/UI/WBP_RunMade.';
    const escaped = leaves.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
    const touched = 'BP_DemoActor, BP_DemoDoor and BP_DemoGameMode';
    await bannerShows(page, new RegExp(`^4 node\\(s\\) changed by Sorvan in ${touched}\\. Not covered by the review \\(a reject leaves them as they are\\): ` + escaped + '$'));

    // The user, after the run: a value on the run's node, and a link from it to a node of their own.
    const runNode = nodeNames(await exportGraph()).find((name) => !nodeNames(before).includes(name));
    const usersNode = JSON.parse(await api('insert_node', { blueprint: DemoActor, node: 'Delay' })).data.node_name;
    await api('edit_graph', { blueprint: DemoActor, graph: 'EventGraph', operations: [
      { action: 'set_pin_default', node: runNode, pin: 'InString', value: 'Mine' },
      { action: 'connect', source_node: runNode, source_pin: 'then', target_node: usersNode, target_pin: 'execute' },
    ] });

    await page.click('#rejectChanges');
    await bannerShows(page, new RegExp(`^Changes rejected in ${touched}\\. Removed with the run’s nodes and members: the value 'Mine' of ${runNode}\\.InString \\(the run left 'Hello'\\); the link ${runNode}\\.then -> ${usersNode}\\.execute\\. Not restored \\(the review does not cover them\\): ${escaped}$`));
    assert.equal(await exportOf(door), doorBefore, 'the second Blueprint is restored');
    assert.equal(await exportOf(gameMode), gameModeBefore, 'the Blueprint the run was not given is restored');
    assert.equal(await exportOf(DemoActor, 'ApplyDamage'), applyDamageBefore, 'the function graph is restored');
    assert.deepEqual(nodeNames(await exportGraph()), [...nodeNames(before), usersNode], 'the run\'s node is gone, the user\'s stays');
    await page.close();
  });

  // A run that changed nothing the review covers, only new assets: nothing to decide, and the banner
  // names what it changed that no decision restores.
  test('a run that changed only what the review does not cover names it, with nothing to decide', async () => {
    const before = await exportGraph();
    await mock.script([
      toolTurn('toolu_60', 'create_asset', { asset_type: 'Material', name: 'M_OnlyElsewhere', path: '/Game/Materials' }),
      toolTurn('toolu_61', 'create_asset', { asset_type: 'WidgetBlueprint', name: 'WBP_OnlyElsewhere', path: '/Game/UI' }),
      textReply('Made a material and a widget.'),
    ]);
    const page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, ' elsewhere');
    await bannerShows(page, /^No graph change to review in BP_DemoActor\. Changed, and not covered by the review \(no decision restores them\): material \/Game\/Materials\/M_OnlyElsewhere; Widget Blueprint \/Game\/UI\/WBP_OnlyElsewhere\.$/);
    assert.deepEqual(await visibleButtons(page), ['✕']);
    assert.equal(await exportGraph(), before);
    // A page opened later is told too.
    const later = await openPage(browser, host.url);
    await bannerShows(later, /^No graph change to review in BP_DemoActor\./);
    await later.close();
    // The conversation's next run replaces the notice.
    await mock.script([textReply('Nothing this time.')]);
    await pickDemoActor(page);
    await send(page, ' again');
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    await page.close();
  });

  // A run edits a copy of the door (its tools save it at its path) and then renames or moves it without
  // saving the rename: the old path's file still holds the run's Blueprint, and it is what other
  // assets load after a restart. Each decision leaves the old path leading to the Blueprint as decided,
  // over restarts between the steps.
  test('a decision on a Blueprint the run renamed or moved holds at its old path over restarts', async () => {
    const value = 'Set before the rename';
    const runOn = async (name, move, text) => {
      const old = '/Game/Blueprints/' + name;
      await api('manage_asset', { action: 'duplicate', asset_path: '/Game/Blueprints/BP_DemoDoor', new_name: name });
      await api('manage_asset', { action: 'save', asset_path: old });
      const before = await exportOf(old);
      await mock.script([
        toolTurn('toolu_r1', 'insert_node', { blueprint: old, node: 'Delay' }),
        toolTurn('toolu_r2', 'edit_blueprint', { blueprint: old, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: 'K2Node_CallFunction_0', pin: 'InString', value }] }),
        toolTurn('toolu_r3', 'manage_asset', { asset_path: old, ...move }),
        textReply('Changed and moved it.'),
      ]);
      const page = await openPage(browser, host.url);
      await page.click('#newTab');
      await pick(page, text + ' @' + name.slice(0, -1), name);
      await send(page, ' please');
      await bannerShows(page, new RegExp('^2 node\\(s\\) changed by Sorvan in ' + name + '\\.'));
      return { old, before, page };
    };
    const reviewPage = async (pattern, title) => {
      const page = await openPage(browser, host.url);
      await page.click('#historyBtn');
      await page.locator('#historyList .history-item', { hasText: title }).getByRole('button', { name: 'Open' }).click();
      await bannerShows(page, pattern);
      return page;
    };

    const renamed = await runOn('BP_RenameDoor', { action: 'rename', new_name: 'BP_RenameDoorR' }, 'Renaming run');
    let page = renamed.page;
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_RenameDoor\./);
    await page.close();
    await host.restart();
    for (const asset of [renamed.old, '/Game/Blueprints/BP_RenameDoorR']) {
      const text = await exportOf(asset);
      assert.doesNotMatch(text, new RegExp(value), `${asset} after the reject and a restart`);
      assert.deepEqual(nodeNames(text), nodeNames(renamed.before), `${asset} after the reject and a restart`);
    }
    page = await reviewPage(/^Changes rejected in BP_RenameDoor\./, 'Renaming run');
    await page.click('#reapplyChanges');
    await bannerShows(page, /^2 node\(s\) changed/);
    await page.close();
    await host.restart();
    for (const asset of [renamed.old, '/Game/Blueprints/BP_RenameDoorR']) {
      assert.match(await exportOf(asset), new RegExp(value), `${asset} after the reapply and a restart`);
    }

    const moved = await runOn('BP_MoveDoor', { action: 'move', new_path: '/Game/Moved' }, 'Moving run');
    page = moved.page;
    await page.click('#acceptChanges');
    // A banner that stays says why (a save that failed is told on it).
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience })
      .catch(async (error) => { throw new Error(`${error.message}; the banner says: ${await page.textContent('#reviewText')}`); });
    await page.close();
    await host.restart();
    for (const asset of [moved.old, '/Game/Moved/BP_MoveDoor']) {
      assert.match(await exportOf(asset), new RegExp(value), `${asset} after the accept and a restart`);
    }
  });

  // What the editor says of a conversation's review can reach a page after it went to another tab (an
  // answer on its way, a run's end): that review's banner, and its Accept and Reject, stay off the
  // tab the page shows now.
  test('a review told to a page after it went to another tab is not shown on that tab', async () => {
    const { page, sessionId } = await runOnDoorCopy('BP_CrossDoor', 'Crossing', ' now');

    await page.click('#newTab');
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden && document.querySelector('#tabs .tab.active .title')?.textContent === 'New chat',
      null, { timeout: patience });
    // Every banner the new tab shows is noted; the conversation's review is then asked for while the new tab is shown.
    await page.evaluate(() => {
      window.shownOnNewTab = [];
      const note = () => {
        if (!document.getElementById('reviewBanner').hidden && document.querySelector('#tabs .tab.active .title')?.textContent === 'New chat') {
          window.shownOnNewTab.push(document.getElementById('reviewText').textContent);
        }
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    assert.equal(await page.evaluate((id) => window.ue.sorvanix.requestdiffstate(id), sessionId), '');
    // Going back to the conversation asks again: its answer comes after the first on the page's one stream.
    await page.locator('#tabs .tab .title', { hasText: 'Crossing' }).click();
    await bannerShows(page, /^1 node\(s\) changed by Sorvan in BP_CrossDoor\./);
    assert.deepEqual(await page.evaluate(() => window.shownOnNewTab), []);
    await page.click('#acceptChanges');
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    await page.close();
  });

  // History's Delete of a conversation whose review awaits a decision names the review, and the
  // user's choice settles it with the delete: the graph is as chosen, and no record of it is left.
  test('deleting a conversation with a pending review asks, settles it as chosen, and leaves no record', async () => {
    const { door, before, page, sessionId } = await runOnDoorCopy('BP_DeleteDoor', 'Doomed', ' talk');
    assert.notDeepEqual(nodeNames(await exportOf(door)), nodeNames(before));

    await page.click('#historyBtn');
    const row = page.locator('#historyList .history-item', { hasText: 'Doomed' });
    await row.getByRole('button', { name: 'Delete' }).click();
    assert.equal(await row.locator('.confirm > span').first().textContent(),
      'Delete this conversation? It cannot be restored. Sorvan\u2019s changes in it await your review (1 node(s) in BP_DeleteDoor): keep them or undo them.');
    await row.getByRole('button', { name: 'Undo changes and delete' }).click();
    await page.waitForFunction(() => [...document.querySelectorAll('#historyList .history-item')].some((item) => item.textContent
      === 'Deleted. Sorvan\'s changes under review were undone (1 node(s) in BP_DeleteDoor).'), null, { timeout: patience });
    assert.deepEqual(nodeNames(await exportOf(door)), nodeNames(before));
    await page.close();
    await host.restart();
    assert.deepEqual(nodeNames(await exportOf(door)), nodeNames(before), 'the reject was saved');
    const sessions = JSON.parse(readFileSync(path.join(host.project, 'Saved', 'Sorvanix', 'diff_state.json'), 'utf8')).sessions;
    assert.ok(!(sessionId in sessions), 'no review record outlives its conversation');
  });

  // Two pages, each in a conversation of its own with a run pending review on its own Blueprint: each
  // page shows and decides its own review only, also after the other page opened a new chat.
  test('two pages each decide their own conversation\'s review', async () => {
    const door = '/Game/Blueprints/BP_DemoDoor';
    const actorBefore = await exportGraph();
    const doorBefore = await exportOf(door);
    const hidden = (page) => page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    const first = await openPage(browser, host.url);
    await first.click('#newTab');
    await mock.script([toolTurn('toolu_70', 'insert_node', { blueprint: DemoActor, node: 'Delay' }), textReply('Added a Delay.')]);
    await pickDemoActor(first);
    await send(first, ' please');
    await bannerShows(first, /^1 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await first.waitForFunction(() => !!document.querySelector('#tabs .tab.active .title')?.textContent.trim(), null, { timeout: patience });

    const second = await openPage(browser, host.url);
    await second.click('#newTab');
    await hidden(second);
    await mock.script([toolTurn('toolu_71', 'insert_node', { blueprint: door, node: 'Delay' }), textReply('Added a Delay to the door.')]);
    await pick(second, 'Extend @BP_DemoDo', 'BP_DemoDoor');
    await send(second, ' please');
    await bannerShows(second, /^1 node\(s\) changed by Sorvan in BP_DemoDoor\.$/);
    await waitUntil(async () => (await mock.requests()).pending_replies === 0, 'the second run has used its replies');
    await bannerShows(first, /^1 node\(s\) changed by Sorvan in BP_DemoActor\.$/);

    await first.click('#rejectChanges');
    await bannerShows(first, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), actorBefore, 'the first page rejected its own run');
    assert.notEqual(await exportOf(door), doorBefore, 'and left the other page\'s');
    await bannerShows(second, /^1 node\(s\) changed by Sorvan in BP_DemoDoor\.$/);

    // The second page opens a new chat: the first page's decisions are still its own.
    await second.click('#newTab');
    await hidden(second);
    await first.click('#reapplyChanges');
    await bannerShows(first, /^1 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await first.click('#acceptChanges');
    await hidden(first);
    assert.notEqual(await exportOf(door), doorBefore, 'the door\'s review still waits');

    // Back in its conversation, the second page rejects its own run.
    await second.locator('#tabs .tab .title', { hasText: 'DemoDoor' }).last().click();
    await bannerShows(second, /^1 node\(s\) changed by Sorvan in BP_DemoDoor\.$/);
    await second.click('#rejectChanges');
    await bannerShows(second, /^Changes rejected in BP_DemoDoor\.$/);
    assert.equal(await exportOf(door), doorBefore);
    await first.close();
    await second.close();
  });

  // The run's changes are its own tool calls': what the user does through the local API while the
  // run waits (here for the answer to its question) is not counted, and a reject keeps all of it.
  test('edits the user makes through the local API during a run are theirs: not counted, kept by a reject', async () => {
    const ApplyDamage = 'K2Node_CallFunction_9';
    const before = await exportGraph();
    await mock.script([
      toolTurn('toolu_s1', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'RunValue' }] }),
      toolTurn('toolu_s2', 'ask_user', { questions: [{ question: 'Go on with the Delay?', options: ['Yes', 'No'] }] }),
      toolTurn('toolu_s3', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      textReply('Set the text and added a Delay.'),
    ]);
    const page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, 'please');
    await page.waitForSelector('.question .q', { timeout: patience });
    // The user, while the run waits: a value on a node the run did not touch, a pasted node, a link.
    await api('edit_graph', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: ApplyDamage, pin: 'Amount', value: '42.5' }] });
    const pasted = JSON.parse(await api('insert_node', { blueprint: DemoActor, node: 'Branch' })).data.node_name;
    await api('edit_graph', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'connect', source_node: pasted, source_pin: 'then', target_node: ApplyDamage, target_pin: 'execute' }] });
    const withUsers = await exportGraph();
    await page.click('.question .options button:has-text("Yes")');
    await page.click('.question button.primary');

    await bannerShows(page, /^2 node\(s\) changed/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    const after = await exportGraph();
    // Every node of the user's stays and the run's Delay is gone; the user's link and value stay, the run's value is gone.
    assert.deepEqual(nodeNames(after), [...nodeNames(before), pasted]);
    assert.ok(after.includes(`LinkedTo=(${ApplyDamage} `), 'the user\'s link stays');
    assert.match(after, /DefaultValue="42\.5"/);
    assert.doesNotMatch(after, /RunValue/);
    await page.close();
  });

  // A member is the run's only where the run's own call changed it: the variable the user adds
  // through the local API while the run waits is not counted, and a reject after the editor was
  // killed takes back the run's variable and keeps the user's, in the file and over a restart.
  test('a variable the user adds during a run is theirs: not counted, kept by a reject after a kill', async () => {
    const file = path.join(host.project, 'Content', 'Blueprints', 'BP_DemoActor.uasset');
    await mock.script([
      toolTurn('toolu_m1', 'manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'add_variable', name: 'RunSpeed', type: 'float' }] }),
      { ...textReply('Done.'), hang_after_events: 0 },
    ]);
    const requestsBefore = (await mock.requests()).requests.length;
    let page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, 'a speed');
    // The run's second model request is the one left hanging: its tool has run and saved.
    await waitUntil(async () => (await mock.requests()).requests.length >= requestsBefore + 2, 'the run waits for its last reply');
    await api('manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'add_variable', name: 'UserSpeed', type: 'float' }] });
    assert.match(readFileSync(file, 'utf8'), /VarName="RunSpeed"/);
    await page.close();

    await host.crash();
    page = await openPage(browser, host.url);
    await bannerShows(page, /^1 node\(s\) changed by Sorvan in BP_DemoActor\./);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\./);
    const rejected = readFileSync(file, 'utf8');
    assert.doesNotMatch(rejected, /RunSpeed/);
    assert.match(rejected, /VarName="UserSpeed"/);
    await page.close();
    await host.restart();
    assert.equal(readFileSync(file, 'utf8'), rejected, 'the reject was saved');
    await api('manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'remove_variable', name: 'UserSpeed' }] });
  });

  // Every line of a node's record is the review's: a run that only disables a node and lays the
  // graph out is reviewed, and its reject gives the graph back to the byte.
  // However a run starts, what it changes awaits the user's decision; a follow-up joins the review
  // instead of accepting it, and one reject ends before the first undecided run.
  test('a message queued during a run joins its review: both runs counted, one reject ends before both', async () => {
    const before = await exportGraph();
    await mock.script([
      toolTurn('toolu_q1', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'Queued one' }] }),
      { ...textReply('First run done.'), delay_ms: 3000 },
      toolTurn('toolu_q2', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      textReply('Second run done.'),
    ]);
    const page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, 'first');
    await page.waitForFunction(() => !document.getElementById('stopBtn').hidden, null, { timeout: patience });
    await send(page, 'then a delay');
    await waitUntil(async () => (await mock.requests()).pending_replies === 0, 'both runs have used their replies');
    await bannerShows(page, /^2 node\(s\) changed/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before);
    await page.close();
  });

  test('Retry of a failed run is reviewed, and reject takes back all it changed', async () => {
    const before = await exportGraph();
    await mock.script([
      { kind: 'http_error', status: 400, message: 'Refused this time.' },
      toolTurn('toolu_r1', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'Retried' }] }),
      toolTurn('toolu_r2', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      textReply('Done on the retry.'),
    ]);
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await send(page, 'Change the print');
    await page.click('.msg.error button:has-text("Retry")', { timeout: patience });
    await bannerShows(page, /^2 node\(s\) changed/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before);
    await page.close();
  });

  // The build the page starts from an approved plan names no asset: the Blueprints it changes are
  // recorded at their first touch, its event graph and its function graph alike.
  test('"Approve and build" of a plan is reviewed, and reject takes back all the build changed', async () => {
    const before = await exportGraph();
    const applyDamageBefore = await exportOf(DemoActor, 'ApplyDamage');
    const earlier = (await mock.requests()).requests.length;
    await mock.script([
      toolTurn('toolu_p1', 'enter_plan_mode', {}),
      toolTurn('toolu_p2', 'exit_plan_mode', { title: 'Louder print', body: '1. Change the last print.\n2. Print on damage.' }),
      toolTurn('toolu_p3', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'Built' }] }),
      toolTurn('toolu_p4', 'insert_node', { blueprint: DemoActor, node: 'Print String', graph: 'ApplyDamage' }),
      textReply('Built the plan.'),
    ]);
    const page = await openPage(browser, host.url);
    await page.click('#newTab');
    await send(page, 'Plan a louder print');
    await page.click('.msg.plan button:has-text("Approve and build")', { timeout: patience });
    await bannerShows(page, /^2 node\(s\) changed/);
    // The build's first request, after the planning run's two, carries the approved plan.
    const build = JSON.stringify((await mock.requests()).requests[earlier + 2].json.messages);
    assert.ok(build.includes('Implement this approved plan') && build.includes('2. Print on damage.'), build);
    assert.match(await exportGraph(), /Built/);
    assert.notEqual(await exportOf(DemoActor, 'ApplyDamage'), applyDamageBefore);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before);
    assert.equal(await exportOf(DemoActor, 'ApplyDamage'), applyDamageBefore);
    await page.close();
  });

  test('a run that disables a node and lays the graph out is reviewed and rejected to the byte', async () => {
    const before = await exportGraph();
    await mock.script([
      toolTurn('toolu_l1', 'edit_blueprint', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_node_property', node: LastPrint, property: 'EnabledState', value: 'Disabled' }] }),
      toolTurn('toolu_l2', 'layout_graph', { blueprint: DemoActor, graph: 'EventGraph' }),
      textReply('Disabled the last print and tidied the graph.'),
    ]);
    const page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, 'please');
    await bannerShows(page, /node\(s\) changed/);
    assert.notEqual(await exportGraph(), before);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before);
    await page.close();
  });

  // Reject pressed on the banner while a follow-up run works (the buttons sit beside Stop) waits for
  // the run: the banner says so and never says rejected while the changes stay; once the run has
  // ended the reject takes back both runs' changes, the node the run made after the click too.
  test('a reject pressed while a follow-up run works waits for its end, then rejects its changes too', async () => {
    const before = await exportGraph();
    const page = await reviewedTextChange('toolu_w1', 'First run');
    const requestsBefore = (await mock.requests()).requests.length;
    await mock.script([
      toolTurn('toolu_w2', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      { ...toolTurn('toolu_w3', 'insert_node', { blueprint: DemoActor, node: 'Print String' }), delay_ms: 8000 },
      textReply('Added two nodes.'),
    ]);
    await send(page, 'two more nodes');
    // The run's second model request is held: its first node is in, its second is still to come.
    await waitUntil(async () => (await mock.requests()).requests.length >= requestsBefore + 2, 'the follow-up run waits for its second reply');
    await page.click('#rejectChanges');
    await bannerShows(page, /Reject waits for the run to end/);
    assert.doesNotMatch(await page.textContent('#reviewText'), /rejected/);
    assert.match(await exportGraph(), /Delay/, 'nothing is rejected while the run works');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before, 'both runs are rejected, the node made after the click too');
    assert.equal((await mock.requests()).pending_replies, 0);
    await page.close();
  });

  // The same reject when the editor is killed before the run ends: it was kept with the review, and
  // the next start makes it on both runs' changes, so the page opened after the restart shows it made.
  test('a reject that waits for a run is made at the next start when the editor is killed during the run', async () => {
    const before = await exportGraph();
    let page = await reviewedTextChange('toolu_k1', 'Before the kill');
    const requestsBefore = (await mock.requests()).requests.length;
    await mock.script([
      toolTurn('toolu_k2', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      { ...textReply('Done.'), hang_after_events: 0 },
    ]);
    await send(page, 'one more node');
    // The run's second model request is the one left hanging: its node is in.
    await waitUntil(async () => (await mock.requests()).requests.length >= requestsBefore + 2, 'the follow-up run waits for its last reply');
    await page.click('#rejectChanges');
    await bannerShows(page, /Reject waits for the run to end/);
    assert.match(await exportGraph(), /Delay/, 'nothing is rejected while the run works');
    await page.close();

    await host.crash();
    page = await openPage(browser, host.url);
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    assert.equal(await exportGraph(), before, 'both runs are rejected at the start');
    await page.close();
    await host.restart();
    assert.equal(await exportGraph(), before, 'the reject was saved');
  });

  // The run record of a review that waits, cut after it was written (a crash of the disk's, a copy
  // stopped half way): the review is still decided from the state, and the page says the record could
  // not be read whole, where it is kept, and that a later run is reviewed on its own.
  test('a cut run record of a review that waits is named on the page after a restart', async () => {
    const before = await exportGraph();
    let page = await reviewedTextChange('toolu_c1', 'Cut record');
    await page.close();
    const saved = path.join(host.project, 'Saved', 'Sorvanix');
    host.signal('SIGKILL');
    await host.ended();
    // The newest review that waits is this one; its record may be in the state or in a file of its own.
    const sessions = storedReviews(saved)
      .filter((entry) => entry.has_pending_diff && entry.baseline_journal)
      .sort((a, b) => (BigInt(a.armed_at || 0) < BigInt(b.armed_at || 0) ? -1 : 1));
    const journal = path.join(saved, sessions[sessions.length - 1].baseline_journal);
    const whole = readFileSync(journal);
    assert.equal(readFileSync(journal + '.written', 'utf8').trim(), String(whole.length));
    writeFileSync(journal, whole.subarray(0, Math.floor(whole.length / 2)));
    await host.start();
    page = await openPage(browser, host.url);
    await bannerShows(page, /^1 node\(s\) changed by Sorvan in BP_DemoActor\. The record of this review could not be read whole: .+ holds \d+ bytes of whole records, not the \d+ that were written; it is kept as .+\.unusable-.+\. A later run is reviewed on its own\.$/);
    const shown = await page.textContent('#reviewText');
    assert.ok(shown.includes(path.basename(journal) + ' holds '), shown);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\. The record of this review could not be read whole: /);
    assert.equal(await exportGraph(), before);
    await page.close();
  });

  // The review's marker on an event a run added is the page's alone: a copy of the event made during
  // the review holds none, a copy that holds it (as earlier versions made them) pasted into another
  // Blueprint after a restart carries none, and a reapply after a restart saves none.
  test('no saved or copied text holds the review marker, after a paste or a reapply over restarts', async () => {
    const Door = '/Game/Blueprints/BP_DemoDoor';
    const fileOf = (asset) => readFileSync(path.join(host.project, 'Content', asset.replace('/Game/', '') + '.uasset'), 'utf8');
    await mock.script([
      toolTurn('toolu_m1', 'insert_node', { blueprint: DemoActor, node: 'Add Custom Event...' }),
      textReply('Added an event.'),
    ]);
    let page = await openPage(browser, host.url);
    await pickDemoActor(page);
    await send(page, 'an event');
    await bannerShows(page, /^1 node\(s\) changed/);
    const copy = await exportGraph();
    assert.doesNotMatch(copy, /Added by Sorvan/, 'the copy made during the review');
    const events = copy.split(/(?=^Begin Object )/m).filter((block) => /K2Node_CustomEvent/.test(block.split('\n')[0]));
    const event = events[events.length - 1];
    const asEarlierVersionsCopied = event.replace(/^(\s*)(NodeGuid=)/m, '$1NodeComment="Added by Sorvan"\n$1bCommentBubblePinned=True\n$1bCommentBubbleVisible=True\n$1$2');
    assert.match(asEarlierVersionsCopied, /Added by Sorvan/);
    await page.click('#rejectChanges');
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    await page.close();

    await host.restart();
    await api('inject_t3d', { blueprint: Door, graph: 'EventGraph', t3d: asEarlierVersionsCopied });
    assert.doesNotMatch(await exportOf(Door), /Added by Sorvan/, 'the pasted node in memory');
    assert.doesNotMatch(fileOf(Door), /Added by Sorvan/, 'the Blueprint pasted into, on disk');

    page = await openPage(browser, host.url);
    await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
    await page.click('#reapplyChanges');
    await bannerShows(page, /^1 node\(s\) changed/);
    assert.doesNotMatch(fileOf(DemoActor), /Added by Sorvan/, 'the reapply\u2019s save');
    await api('edit_graph', { blueprint: DemoActor, graph: 'EventGraph', operations: [{ action: 'set_pin_default', node: LastPrint, pin: 'InString', value: 'Saved after the reapply' }] });
    assert.match(fileOf(DemoActor), /Saved after the reapply/);
    assert.doesNotMatch(fileOf(DemoActor), /Added by Sorvan/, 'a later save during the review');
    await page.click('#acceptChanges');
    await page.waitForFunction(() => document.getElementById('reviewBanner').hidden, null, { timeout: patience });
    await page.close();
  });

  // The user's work on the run's members, with the decision through the page: a child Blueprint's
  // node that reads the run's variable keeps it, the user's input on the run's function goes with the
  // function, the banner names both as a user reads them, and every Blueprint compiles after the reject.
  test('a reject keeps the run\'s variable a child Blueprint reads and names the user\'s input that went with the run\'s function', async () => {
    await mock.script([
      toolTurn('toolu_u1', 'manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'add_variable', name: 'RunVar', type: 'float' }, { action: 'add_function', name: 'RunFn' }] }),
      toolTurn('toolu_u2', 'compile_blueprint', { blueprint: DemoActor }),
      textReply('Added a variable and a function.'),
    ]);
    const page = await runOnNewTab('members please', /^2 node\(s\) changed by Sorvan in BP_DemoActor\./);
    // The user, after the run: a child Blueprint that reads the variable, and an input on the function.
    const child = JSON.parse(await api('create_asset', { asset_type: 'Blueprint', name: 'BP_ReviewChild', path: '/Game/Blueprints', parent_class: '/Game/Blueprints/BP_DemoActor.BP_DemoActor_C' })).data.asset_path;
    const get = JSON.parse(await api('insert_node', { blueprint: child, node: 'Get RunVar' })).data.node_name;
    await api('manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'add_function_param', function: 'RunFn', param_name: 'Amount', type: 'int' }] });
    const compiles = async (blueprint) => JSON.parse(await api('compile', { blueprint })).data.status;
    assert.equal(await compiles(child), 'compiled');

    await page.click('#rejectChanges');
    await bannerShows(page, new RegExp(`^Changes rejected in BP_DemoActor\\. 1 change\\(s\\) could not be reverted: variable RunVar of /Game/Blueprints/BP_DemoActor \\(kept: BP_ReviewChild's Get RunVar \\(${get}\\) in EventGraph uses it\\)\\. `
      + 'Removed with the run’s nodes and members: your input Amount on RunFn went with it\\.$'));
    assert.equal(await compiles(child), 'compiled');
    assert.equal(await compiles(DemoActor), 'compiled');
    await page.click('#dismissReview');
    await api('manage_asset', { asset_path: '/Game/Blueprints/BP_ReviewChild', action: 'delete' });
    await api('manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'remove_variable', name: 'RunVar' }] });
    await page.close();
  });

  // Two conversations' runs set one variable's category, each on a page of its own: rejecting the
  // earlier first and then the later (or the other way round) gives the Blueprint's file back its
  // category from before both, and neither banner names the other run's change as the user's.
  for (const earlierFirst of [true, false]) {
    test(`two conversations that set one category end where they began when the ${earlierFirst ? 'earlier' : 'later'} is rejected first`, async () => {
      const file = path.join(host.project, 'Content', 'Blueprints', 'BP_DemoActor.uasset');
      const category = () => readFileSync(file, 'utf8').match(/VarName="Health"[\s\S]*?Category=INVTEXT\("([^"]*)"\)/)[1];
      const before = category();
      const pages = [];
      for (const [id, value] of [['toolu_c1', 'RunA'], ['toolu_c2', 'RunB']]) {
        await mock.script([
          toolTurn(id, 'manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'set_variable_property', name: 'Health', property: 'category', value }] }),
          textReply(`Category ${value}.`),
        ]);
        pages.push(await runOnNewTab(`category ${value}`, /^1 node\(s\) changed by Sorvan in BP_DemoActor\./));
      }
      assert.equal(category(), 'RunB');
      for (const page of earlierFirst ? pages : [...pages].reverse()) {
        const shown = await page.evaluate(() => document.getElementById('reviewBanner').hidden ? '' : document.getElementById('reviewText').textContent);
        if (!/^1 node\(s\) changed/.test(shown)) {
          continue;
        }
        await page.click('#rejectChanges');
        await bannerShows(page, /^Changes rejected in BP_DemoActor\.$/);
      }
      assert.equal(category(), before);
      for (const page of pages) {
        await page.close();
      }
    });
  }

  // A reject pressed on one conversation's page while another conversation's run works on the same
  // Blueprint is the user's: that run's banner counts and names only what the run itself changed.
  test('a reject on one page while another conversation\'s run works is not on that run\'s banner', async () => {
    await mock.script([
      toolTurn('toolu_o1', 'manage_blueprint', { blueprint: DemoActor, operations: [{ action: 'add_variable', name: 'EarlierVar', type: 'float' }] }),
      textReply('Added a variable.'),
    ]);
    const earlier = await runOnNewTab('a variable', /^1 node\(s\) changed by Sorvan in BP_DemoActor\./);

    await mock.script([
      toolTurn('toolu_o2', 'insert_node', { blueprint: DemoActor, node: 'Delay' }),
      toolTurn('toolu_o3', 'ask_user', { questions: [{ question: 'Keep going?', options: ['Yes', 'No'] }] }),
      textReply('Added a Delay.'),
    ]);
    const later = await openPage(browser, host.url);
    await later.click('#newTab');
    await pickDemoActor(later);
    await send(later, 'a delay');
    await later.waitForSelector('.question .q', { timeout: patience });
    await earlier.click('#rejectChanges');
    await bannerShows(earlier, /^Changes rejected in BP_DemoActor\.$/);
    await later.click('.question .options button:has-text("Yes")');
    await later.click('.question button.primary');
    await bannerShows(later, /^1 node\(s\) changed by Sorvan in BP_DemoActor\.$/);
    await later.click('#rejectChanges');
    await bannerShows(later, /^Changes rejected in BP_DemoActor\.$/);
    assert.doesNotMatch(readFileSync(path.join(host.project, 'Content', 'Blueprints', 'BP_DemoActor.uasset'), 'utf8'), /EarlierVar/);
    await earlier.close();
    await later.close();
  });

  // A review state cut short (a full disk, a copy stopped half way) is not read: the host keeps it
  // aside under a name of its own, so the next save does not write over it, and the page names it.
  test('a damaged review state is kept aside and named on the page', async () => {
    const saved = path.join(host.project, 'Saved', 'Sorvanix');
    const state = path.join(saved, 'diff_state.json');
    const written = readFileSync(state, 'utf8');
    const damaged = written.slice(0, Math.floor(written.length / 2));
    host.signal('SIGKILL');
    await host.ended();
    writeFileSync(state, damaged);
    await host.start();
    const page = await openPage(browser, host.url);
    await page.waitForFunction(() => !document.getElementById('writeProblems').hidden, null, { timeout: patience });
    const aside = readdirSync(saved).filter((name) => name.startsWith('diff_state.json.unreadable-'));
    assert.equal(aside.length, 1);
    assert.equal(readFileSync(path.join(saved, aside[0]), 'utf8'), damaged);
    const shown = await page.textContent('#writeProblemsText');
    assert.match(shown, /The changes of Sorvan's earlier runs that awaited review could not be read from .*diff_state\.json/);
    assert.ok(shown.includes(`It is kept as ${path.join(saved, aside[0])}.`), shown);
    await page.close();
  });
});
