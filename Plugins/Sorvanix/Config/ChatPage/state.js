// Page state, the bridge, and the callbacks the module calls.
var $ = function (id) { return document.getElementById(id); };
var state = {
  ready: false, started: false, tabsKnown: false, running: false,
  // The titles of saved tabs that named no conversation, which the page did not open.
  refusedTabs: [],
  refs: [], images: [], tabs: [], activeTab: 0,
  hasKey: true, provider: 'Anthropic', modelId: '', modelName: '', thinkingName: '', effort: '',
  focusedBlueprint: '',
  // The conversation this page shows, and while it loads, what was heard of it meanwhile (drawn after
  // what the load reads) and the record of its run that was under way when the load began.
  view: { id: '', loading: false, load: 0, heard: [], runAtStart: [] },
  queueSeen: false,
  // The active run as this page heard it (the host replays it to a page that opens or returns to its conversation).
  live: { session: '', events: [] },
  // The conversation of the active chat run, as the host names it (null: not named, taken as this page's).
  runSession: null,
  // The new chat this page sent a message from: it takes the conversation id of the run that message starts.
  awaitingTab: null,
  lastSent: null,
  // Pictures on their way to the editor, and a send that waits for them.
  attaching: 0, sendWhenAttached: false,
  // The editor stopped answering: nothing is sent, and what is typed is kept in the page.
  editorGone: false,
  // The last decision the host told of ('accepted', 'rejected'...), which a later save failure is about.
  lastDecision: '',
  updateUrl: '',
  loginPoll: 0,
  // What could not be saved, by kind of file (the host's and this page's own), and whether the user put the banner away.
  writeProblems: {}, writeProblemsDismissed: false
};

function bridge() { return window.ue && window.ue.sorvanix; }
function callBridge(name) {
  var b = bridge(); var args = Array.prototype.slice.call(arguments, 1);
  if (!b || typeof b[name] !== 'function') { return Promise.resolve(undefined); }
  return b[name].apply(null, args);
}
function parseJson(text, fallback) { try { return JSON.parse(text); } catch (e) { return fallback; } }
function isWebAddress(url) { return /^https?:\/\//i.test(url); }

// The host keeps one key per provider and picks it by the model id the same way.
function providerOf(model) {
  var id = String(model || '').toLowerCase();
  if (/^(gpt-|gpt5|o3|o4|codex)/.test(id)) { return 'OpenAI'; }
  return id.indexOf('minimax-') === 0 ? 'MiniMax' : 'Anthropic';
}

// The conversation this page shows ('' for a new chat).
function conversationId() { var tab = state.tabs[state.activeTab]; return tab ? tab.id : ''; }
// Whether the active run is this page's conversation's: only then does the page show it working and
// offer Stop and Steer; a run of another conversation is only said to be going on.
function runIsMine() { return state.running && (state.runSession === null || state.runSession === conversationId()); }
function setRunning(running) {
  state.running = running;
  if (!running) { state.runSession = null; clearRetry(); }
  updateRunControls();
}
function updateRunControls() {
  var mine = runIsMine();
  $('stopBtn').hidden = !mine; $('steerBtn').hidden = !mine;
  $('stopBtn').disabled = state.editorGone; $('steerBtn').disabled = state.editorGone; $('sendBtn').disabled = state.editorGone;
  $('sendBtn').textContent = state.running ? 'Queue' : 'Send';
  $('runElsewhere').hidden = !state.running || mine;
  // Queued messages are sent at once when nothing runs, or steer the run.
  renderQueue(queueItems);
  setWorking(mine && liveRunBelongsHere() && !liveHasOutput());
}
// What the host answered when it refused a run action of this page (empty: it acted).
function showRefusal(text) {
  $('actionNote').textContent = text || '';
  $('actionNote').hidden = !text;
}
// Run actions name this page's conversation; the host acts only on that conversation's run.
function runAction(name) {
  var args = Array.prototype.slice.call(arguments, 1).concat([conversationId()]);
  showRefusal('');
  return callBridge.apply(null, [name].concat(args)).then(function (refusal) { showRefusal(refusal); return refusal; });
}
// The Stop button goes away with the run: the focus goes to the message box, not the page.
function stopRun() { $('composer').focus(); return runAction('abort'); }
// A short status line for screen readers: the start and end of a run and its errors, not every chunk.
function announce(text) {
  var line = $('runStatus');
  line.textContent = '';
  setTimeout(function () { line.textContent = text; }, 50);
}
function announceLive(type, event) {
  if (type === 'error') { announce('Error: ' + (event.message || event.error || 'the run failed')); }
  if (type === 'done') { announce(event.status === 'aborted' ? 'Sorvan stopped.' : 'Sorvan finished.'); }
}
window.onEditorConnection = function (connected) {
  state.editorGone = !connected;
  $('editorGone').hidden = connected;
  if (connected) { announce('The editor responds again.'); } else { rescueTyped(); announce('The editor stopped responding.'); }
  updateRunControls();
};
// A run script names its conversation: the page takes only its own conversation's. Scripts that name
// none (an older host) and those that come before the page knows its conversation are taken too.
function belongsHere(sessionId) {
  return typeof sessionId !== 'string' || !state.tabsKnown || sessionId === conversationId();
}
// What the editor says of a conversation's review is shown only while this page shows that conversation:
// one on its way while the page went to another tab would put that review's banner, and its Accept and
// Reject, on this conversation.
window.forConversation = function (id, run) { if (belongsHere(String(id).toLowerCase())) { run(); } };
// The new chat this page sent from becomes the conversation its message runs in.
function adoptSentConversation(sessionId) {
  var tab = state.tabs[state.activeTab];
  if (!state.tabsKnown || typeof sessionId !== 'string' || !sessionId || !tab || tab.id || state.awaitingTab !== tab) { return; }
  state.awaitingTab = null;
  tab.id = sessionId; state.view.id = sessionId; saveTabs(); renderTabs();
}

function showModelLine() {
  var parts = [state.modelName, state.thinkingName, state.effort].filter(function (part) { return !!part; });
  $('modelName').textContent = parts.join(' · ');
  $('modelName').title = parts.join(' · ');
}

// ---- what could not be saved ----
// One line per kind of file; a kind that saves again leaves the list. A new or changed line shows the
// banner again after it was put away.
function setWriteProblem(what, text) {
  var known = state.writeProblems[what] || '';
  if (known === (text || '')) { return; }
  if (text) { state.writeProblems[what] = text; state.writeProblemsDismissed = false; } else { delete state.writeProblems[what]; }
  renderWriteProblems();
}
function renderWriteProblems() {
  var lines = Object.keys(state.writeProblems).map(function (what) { return state.writeProblems[what]; });
  $('writeProblemsText').textContent = showBidiControls(lines.join('\n'));
  $('writeProblems').hidden = !lines.length || state.writeProblemsDismissed;
}
window.onWriteProblem = function (what, text) { setWriteProblem(String(what || ''), String(text || '')); };

// ---- callbacks ----
window.onAgentEvent = function (type, event, sessionId) {
  if (!belongsHere(sessionId)) { return; }
  event = event || {};
  if (type === 'session_start' && event.session_id) { adoptRunSession(event.session_id); }
  // A retry's wait counts from when it was announced, also when the run is drawn again later.
  if (type === 'retry' && !event.received_at) { event.received_at = Date.now(); }
  state.live.events.push([type, event]);
  announceLive(type, event);
  if (state.view.loading) { state.view.heard.push([type, event]); } else { applyEvent(type, event); }
};
window.onAgentStarted = function (sessionId) {
  state.runSession = typeof sessionId === 'string' ? sessionId : null; setRunning(true);
  if (runIsMine()) { announce('Sorvan is working.'); }
};
window.onAgentStopped = function (nextFollows) { if (!nextFollows) { setRunning(false); } };
// The first call of every run: the live record starts afresh, and a replayed run is drawn once after what the file holds.
// A retried run answers the message the conversation shows already: it draws none.
window.onUserMessageBroadcast = function (text, sessionId, images, retried) {
  adoptSentConversation(sessionId);
  if (!belongsHere(sessionId)) { return; }
  // The run is under way from here: a key notice of an earlier refused send is stale now.
  removeKeyNotices();
  var user = { text: text, images: Number(images) || 0, retried: retried === true };
  state.live = { session: typeof sessionId === 'string' ? sessionId : '', events: [['user', user]] };
  updateRunControls();
  // Drawn at once, also while the conversation loads: the load draws it again after what it read.
  if (state.view.loading) { state.view.heard.push(['user', user]); }
  applyEvent('user', user);
};
// Only the pages showing the run's conversation are told: a new chat takes its id, and a tab that
// showed the run follows it when it ends under another id.
window.onSessionIdAssigned = function (id) {
  var tab = state.tabs[state.activeTab];
  if (!tab || !id || tab.id === id) { return; }
  if (tab.id ? tab.id === state.live.session : state.awaitingTab === tab) { state.awaitingTab = null; tab.id = id; state.view.id = id; saveTabs(); renderTabs(); }
};
window.onQueueState = function (items) { state.queueSeen = true; renderQueue(items || []); };
window.onBlueprintChanged = function (path) { state.focusedBlueprint = path || ''; $('blueprintName').textContent = path ? ('Focused: ' + path) : ''; $('blueprintName').title = path || ''; };
window.onInitialState = function (blueprint, serverRunning, hasKey, modelName, thinking, thinkingName, budget, effort, signedIn, email, consentKnown, consented) {
  window.onBlueprintChanged(blueprint);
  state.modelName = modelName; state.thinkingName = thinkingName; state.effort = effort;
  showModelLine();
  $('thinkingSelect').value = thinking; $('budgetInput').value = budget; $('effortSelect').value = effort;
  state.hasKey = !!hasKey;
  $('keyState').textContent = hasKey ? '(set)' : '(not set)';
  $('accountState').textContent = signedIn ? ('Signed in as ' + email) : 'Not signed in';
  $('signIn').hidden = signedIn; $('signOut').hidden = !signedIn;
  $('telemetryBanner').hidden = !(signedIn && consentKnown && !consented);
  state.ready = true;
  showKeyNotice();
};
// The review banner names the Blueprints it is about, as the host tells every page showing the review
// (the first is the primary; details.blueprints lists them all when there are more).
function shortName(path) { return String(path || '').replace(/^.*\//, '').replace(/\..*$/, ''); }
function reviewedIn(blueprint, details) {
  var paths = details && Array.isArray(details.blueprints) && details.blueprints.length ? details.blueprints : [blueprint];
  var names = paths.map(shortName).filter(function (name) { return name; });
  $('reviewText').title = paths.filter(function (path) { return path; }).join('\n');
  if (!names.length) { return ''; }
  return ' in ' + (names.length > 1 ? names.slice(0, -1).join(', ') + ' and ' + names[names.length - 1] : names[0]);
}
function listOf(details, key) { return details && Array.isArray(details[key]) ? details[key] : []; }
function sentence(label, items) { return items.length ? ' ' + label + ': ' + items.join('; ') + '.' : ''; }
// The run record of a review that waits could not be read whole: the review is decided as shown, a later run is reviewed on its own.
function recordProblem(details) {
  return details && details.record_problem ? ' The record of this review could not be read whole: ' + String(details.record_problem)
    + '. A later run is reviewed on its own.' : '';
}
window.onDiffReady = function (count, canReapply, blueprint, kept, details) {
  // What the run changed that a reject would not restore is named before the decision too.
  $('reviewText').textContent = count + ' node(s) changed by Sorvan' + reviewedIn(blueprint, details) + '.'
    + sentence('Kept as you set them', Array.isArray(kept) ? kept : [])
    + sentence('Changed to keep the graph valid', listOf(details, 'relinked'))
    + sentence('Could not be made again by the reapply', listOf(details, 'not_reverted'))
    + sentence('Not covered by the review (a reject leaves them as they are)', listOf(details, 'uncovered'))
    + recordProblem(details)
    // A decision pressed while a run of the conversation works is made once the run has ended, on its changes too.
    + (details && details.waiting ? ' ' + (details.waiting === 'accept' ? 'Accept' : 'Reject') + ' waits for the run to end: it is made then, on the run\u2019s changes too.' : '');
  $('reviewBanner').hidden = false; $('acceptChanges').hidden = false; $('rejectChanges').hidden = false; $('reapplyChanges').hidden = true;
  $('dismissReview').hidden = true;
};
// A decision that could not save the Blueprint (or an old path of it a rename left) says why; the change
// stays in the editor unsaved. After an accept the banner is away: it comes back to say so.
window.onReviewSaveFailed = function (reason) {
  if ($('reviewBanner').hidden) {
    $('reviewText').textContent = state.lastDecision === 'accepted' ? 'Changes accepted.' : 'Changes rejected.';
    $('acceptChanges').hidden = true; $('rejectChanges').hidden = true; $('reapplyChanges').hidden = true;
    $('dismissReview').hidden = false;
  }
  $('reviewText').textContent += ' Not saved: ' + reason;
  $('reviewBanner').hidden = false;
};
// Reapplied nodes whose names were taken meanwhile came back under the names listed.
window.onReviewNodesRenamed = function (list) {
  $('reviewText').textContent += ' Reapplied under new names: ' + list + '.';
};
// A reject reports the changes it could not revert (deleted nodes, nodes or pins gone since), the values
// it left as the user set them, the user's work that went with the run's nodes, and what it does not restore.
window.onDiffResolved = function (how, canReapply, notReverted, blueprint, conflicts, details) {
  state.lastDecision = how;
  var left = how === 'rejected' ? (notReverted || 0) : 0;
  var kept = how === 'rejected' && Array.isArray(conflicts) ? conflicts : [];
  var named = listOf(details, 'not_reverted'); var wentWith = listOf(details, 'went_with'); var uncovered = listOf(details, 'uncovered');
  if (how === 'unchanged' && uncovered.length) {
    // A run that changed nothing the review covers still says what it changed that no decision restores.
    $('reviewText').textContent = 'No graph change to review' + reviewedIn(blueprint, details) + '.'
      + sentence('Changed, and not covered by the review (no decision restores them)', uncovered);
    $('reviewBanner').hidden = false;
    $('acceptChanges').hidden = true; $('rejectChanges').hidden = true; $('reapplyChanges').hidden = true;
    $('dismissReview').hidden = false;
    return;
  }
  if (how === 'unreviewable') {
    // The run's baseline was lost: its changes stay as it left them, with nothing to decide.
    $('reviewText').textContent = 'The changes of Sorvan\u2019s run' + reviewedIn(blueprint, details) + ' cannot be reviewed: '
      + String(details && details.unreviewable || '') + '. They stay as the run left them.';
    $('reviewBanner').hidden = false;
    $('acceptChanges').hidden = true; $('rejectChanges').hidden = true; $('reapplyChanges').hidden = true;
    $('dismissReview').hidden = false;
    return;
  }
  if (how !== 'rejected' || (!canReapply && !left && !kept.length && !wentWith.length && !uncovered.length && !listOf(details, 'relinked').length && !listOf(details, 'renamed').length
    && !listOf(details, 'broken').length)) { $('reviewBanner').hidden = true; return; }
  $('reviewText').textContent = 'Changes rejected' + reviewedIn(blueprint, details) + '.'
    + (named.length ? sentence(left + ' change(s) could not be reverted', named) : (left ? ' ' + left + ' change(s) could not be reverted.' : ''))
    + (kept.length ? ' Kept as you set them after the run: ' + kept.join('; ') + '.' : '')
    + sentence('Removed with the run\u2019s nodes and members', wentWith)
    + sentence('Left broken', listOf(details, 'broken'))
    + sentence('Brought back under new names (theirs were taken)', listOf(details, 'renamed'))
    + sentence('Changed to keep the graph valid', listOf(details, 'relinked'))
    + sentence('Not restored (the review does not cover them)', uncovered)
    + recordProblem(details);
  $('reviewBanner').hidden = false;
  $('acceptChanges').hidden = true; $('rejectChanges').hidden = true; $('reapplyChanges').hidden = !canReapply;
  // Nothing waits on a rejected review: its banner can be put away.
  $('dismissReview').hidden = false;
};
function showLoginCode(result) {
  var box = $('signInCode'); box.textContent = '';
  var code = document.createElement('code'); code.id = 'loginCode'; code.textContent = result.code;
  var confirm = document.createElement('strong'); confirm.id = 'loginConfirm'; confirm.textContent = result.confirm_number;
  var link = document.createElement('a'); link.id = 'loginLink'; link.rel = 'noreferrer'; link.textContent = result.verification_url;
  if (isWebAddress(result.verification_url)) { link.href = result.verification_url; }
  box.appendChild(document.createTextNode('To sign in, open ')); box.appendChild(link);
  box.appendChild(document.createTextNode(', check that it shows the code ')); box.appendChild(code);
  box.appendChild(document.createTextNode(' and the number ')); box.appendChild(confirm);
  box.appendChild(document.createTextNode(', and approve it.'));
}
window.onSorvanLoginResult = function (result) {
  clearInterval(state.loginPoll);
  if (result.error) { $('signInCode').textContent = 'Sign-in failed: ' + result.error + ' Press Sign in to try again.'; return; }
  showLoginCode(result);
  var poll = function () { callBridge('pollsorvanlogin', result.code); };
  state.loginPoll = setInterval(poll, Math.max(1, result.poll_interval_seconds || 5) * 1000);
};
window.onSorvanLoginPollResult = function (result) {
  if (result.status === 'pending') { return; }
  clearInterval(state.loginPoll);
  $('signInCode').textContent = result.status === 'claimed' ? ('Signed in as ' + result.email) : ('Sign-in ' + result.status + (result.error ? ': ' + result.error : ''));
};
window.onTelemetryConsentResult = function (ok) { if (ok) { $('telemetryBanner').hidden = true; } };
window.onUpdateCheckResult = function (result) {
  if (result.error || !result.hasUpdate || !result.hasMatchingAsset) { return; }
  state.updateUrl = result.url;
  $('updateText').textContent = 'Sorvan ' + result.latest + ' is available (you have ' + result.current + ').';
  $('updateText').title = $('updateText').textContent;
  $('updateBanner').hidden = false;
};
window.onUpdateInstallResult = function (result) {
  $('updateText').textContent = result.ok ? 'Update installed. Restart the editor to use it.' : ('Update failed: ' + result.error);
  $('updateText').title = $('updateText').textContent;
  $('restartEditor').hidden = !result.ok; $('installUpdate').hidden = result.ok; $('installUpdate').disabled = false;
};

// ---- start ----
// The page starts once the bridge is bound and the initial state is in: the host sends a run that is
// under way (and the queue) before the initial state, so by then this page knows all of it.
function start() {
  if (!bridge() || !state.ready) { setTimeout(start, 20); return; }
  if (state.started) { return; }
  state.started = true;
  restoreTabs().then(function () {
    if (state.running && state.live.session) { showRunConversation(state.live.session); }
    var tab = state.tabs[state.activeTab];
    var firstUser = document.querySelector('#transcript .msg.user');
    if (!tab.title && firstUser) { tab.title = tabTitleOf(firstUser.dataset.raw); saveTabs(); }
    var restored = offerRescued();
    if (restored) { saveTabs(); }
    renderTabs();
    loadDraft();
    var notes = [refusedTabsNote(), restored ? 'What you typed before the editor stopped is back in its conversation\'s message box.' : ''];
    showRefusal(notes.filter(function (note) { return !!note; }).join(' '));
    updateRunControls();
    // A new chat has nothing stored: what arrived meanwhile stays on screen. The review is asked for
    // once the saved conversation is the current one (bridge calls may be served in any order), so a
    // restarted editor shows its review.
    var askForReview = function () { callBridge('requestdiffstate', conversationId()); };
    (tab.id ? openConversation(tab.id) : Promise.resolve()).then(askForReview, askForReview);
    markTabsRestored();
    // Ready once the page shows its own tabs: what is done from here on is not undone by the restore.
    document.body.dataset.ready = 'true';
  });
  callBridge('getqueuejson').then(function (text) { if (!state.queueSeen) { renderQueue(parseJson(text || '[]', [])); } });
  callBridge('getwriteproblems').then(function (text) {
    var problems = parseJson(text || '{}', {});
    Object.keys(problems).forEach(function (what) { setWriteProblem(what, String(problems[what] || '')); });
  });
  callBridge('autocheckforupdate');
  showOnboarding();
  warmMarkdown();
}
