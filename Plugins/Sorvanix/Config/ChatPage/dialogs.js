// Conversations (tabs and history), the dialogs, the banners and the keyboard.

// ---- tabs: each page keeps its own; the last saved set seeds a page opened afresh ----
var tabsKey = 'sorvanix.tabs';
function saveTabs() {
  saveDrafts();
  sendTabState(JSON.stringify({tabs: state.tabs.map(function (tab) { return {id: tab.id, title: tab.title}; }), active: state.activeTab}));
}
// This page's tabs with their drafts, kept for a reload; pictures that do not fit are left out.
function saveDrafts() {
  var withDrafts = function (keepImages) {
    return JSON.stringify({tabs: state.tabs.map(function (tab) {
      var draft = tab.draft && (keepImages ? tab.draft : {text: tab.draft.text, refs: tab.draft.refs, images: []});
      return draft ? {id: tab.id, title: tab.title, draft: draft} : {id: tab.id, title: tab.title};
    }), active: state.activeTab});
  };
  var withPictures = state.tabs.some(function (tab) { return tab.draft && tab.draft.images && tab.draft.images.length; });
  try { sessionStorage.setItem(tabsKey, withDrafts(true)); setWriteProblem('drafts', ''); return; } catch (e) { /* too big: try without the pictures */ }
  try {
    sessionStorage.setItem(tabsKey, withDrafts(false));
    setWriteProblem('drafts', withPictures ? 'The pictures of unsent messages are too large to keep across a reload of this page; their text is kept.' : '');
  } catch (e) {
    // The page still works; what is typed is lost on a reload, and the user is told so.
    setWriteProblem('drafts', 'Unsent messages and this page\'s tabs cannot be kept across a reload of this page (' + (e && e.message || e) + ').');
  }
}
// The host may serve two bridge calls in either order, and an older set of tabs saved last would
// reopen the editor on a new chat instead of the conversation. So one save is out at a time; the
// tabs as they are when it is answered go next.
var tabSaves = {sending: false, next: null};
function sendTabState(text) {
  if (tabSaves.sending) { tabSaves.next = text; return; }
  tabSaves.sending = true;
  var answered = function (answer) {
    var next = tabSaves.next;
    tabSaves.sending = false; tabSaves.next = null;
    var outcome = parseJson(answer || '', null);
    if (outcome && typeof outcome.saved === 'boolean') { setWriteProblem('tabs', outcome.saved ? '' : String(outcome.error || 'The tabs were not saved.')); }
    if (next !== null) { sendTabState(next); }
  };
  callBridge('savetabstate', text).then(answered, function () { answered(''); });
}
// A tab is a new chat (no id) or names a conversation by its id; a saved tab with any other id is
// refused, so nothing typed in it goes into another conversation, and the page says so.
var conversationIdForm = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
function readTabs(text) {
  var saved = parseJson(text || '', null);
  if (!saved || !Array.isArray(saved.tabs) || !saved.tabs.length) { return null; }
  var active = saved.tabs[saved.active];
  var tabs = [];
  var activeAt = 0;
  saved.tabs.forEach(function (tab) {
    if (!tab || typeof tab !== 'object') { return; }
    var id = String(tab.id || '');
    if (id && !conversationIdForm.test(id)) { state.refusedTabs.push(String(tab.title || id)); return; }
    var kept = {id: id.toLowerCase(), title: String(tab.title || '')};
    if (tab.draft && typeof tab.draft === 'object') { kept.draft = tab.draft; }
    if (tab === active) { activeAt = tabs.length; }
    tabs.push(kept);
  });
  return tabs.length ? {tabs: tabs, active: activeAt} : null;
}
function refusedTabsNote() {
  return state.refusedTabs.length ? 'A saved tab named no conversation and was not opened: ' + state.refusedTabs.join(', ') + '.' : '';
}
// Tab actions taken before the saved tabs are read wait for them: the restore would undo them.
var markTabsRestored;
var tabsRestored = new Promise(function (resolve) { markTabsRestored = resolve; });
function restoreTabs() {
  var own = null;
  try { own = readTabs(sessionStorage.getItem(tabsKey)); } catch (e) { own = null; }
  var apply = function (saved) {
    state.tabs = saved ? saved.tabs : [{id: '', title: ''}];
    state.activeTab = saved ? saved.active : 0;
    state.tabsKnown = true;
  };
  if (own) { apply(own); return Promise.resolve(); }
  return callBridge('loadtabstate').then(function (text) { apply(withoutEmptyTabs(readTabs(text))); });
}
// A page opened afresh takes the saved conversations, not the saved pages' empty new chats: those
// would pile up, one more with every page. A page that was on a new chat opens on one.
function withoutEmptyTabs(saved) {
  if (!saved) { return null; }
  var active = saved.tabs[saved.active];
  var tabs = saved.tabs.filter(function (tab) { return !!tab.id; });
  if (!active.id) { tabs.push({id: '', title: ''}); }
  return tabs.length ? {tabs: tabs, active: active.id ? tabs.indexOf(active) : tabs.length - 1} : null;
}
// A page that opens during a run shows that run's conversation.
function showRunConversation(id) {
  var found = state.tabs.findIndex(function (tab) { return tab.id === id; });
  if (found < 0) {
    var active = state.tabs[state.activeTab];
    if (!active.id && !active.draft) { active.id = id; found = state.activeTab; }
    else { state.tabs.push({id: id, title: ''}); found = state.tabs.length - 1; }
  }
  state.activeTab = found;
  saveTabs();
}
function adoptRunSession(id) {
  state.live.session = id;
  var tab = state.tabs[state.activeTab];
  if (state.started && tab && !tab.id && state.view.id === '') { tab.id = id; state.view.id = id; saveTabs(); renderTabs(); }
}
// A tab's title is the start of its first message, cut between characters as the reader sees them
// (never inside an emoji, a flag or a letter with its marks).
var tabTitleLength = 40;
function tabTitleOf(text) {
  var flat = String(text || '').replace(/\s+/g, ' ').trim();
  var parts = typeof Intl !== 'undefined' && Intl.Segmenter
    ? Array.from(new Intl.Segmenter(undefined, {granularity: 'grapheme'}).segment(flat), function (part) { return part.segment; })
    : Array.from(flat);
  var title = '';
  for (var index = 0; index < parts.length && title.length + parts[index].length <= tabTitleLength; ++index) { title += parts[index]; }
  return title;
}
function titleActiveTab(text) {
  var tab = state.tabs[state.activeTab];
  if (tab && !tab.title && text) { tab.title = tabTitleOf(text); saveTabs(); renderTabs(); }
}
function renderTabs() {
  var box = $('tabs'); box.textContent = '';
  state.tabs.forEach(function (tab, index) {
    var holder = document.createElement('span');
    holder.className = 'tab' + (index === state.activeTab ? ' active' : '');
    var button = document.createElement('button'); button.className = 'title';
    if (index === state.activeTab) { button.setAttribute('aria-current', 'page'); }
    var shown = showBidiControls(tab.title || 'New chat');
    button.textContent = shown; button.title = shown;
    button.addEventListener('click', function () { switchTab(index); });
    holder.appendChild(button);
    if (state.tabs.length > 1) {
      var close = document.createElement('button'); close.className = 'close'; close.textContent = '✕';
      close.title = 'Close ' + shown; close.setAttribute('aria-label', close.title);
      close.addEventListener('click', function (event) { event.stopPropagation(); closeTab(index); });
      holder.appendChild(close);
    }
    box.appendChild(holder);
  });
  var active = box.children[state.activeTab];
  if (active && active.scrollIntoView) { active.scrollIntoView({block: 'nearest', inline: 'nearest'}); }
}
function openConversation(id) {
  // What is heard of the conversation while it loads is drawn after what the load reads, and so is a
  // run of it that is under way now, whole: the editor's read stops where that run began. Opened again
  // while it still loads, the conversation keeps what was heard since the first opening.
  if (!(state.view.loading && state.view.id === (id || ''))) {
    state.view.id = id || '';
    state.view.heard = [];
    state.view.runAtStart = liveRunBelongsHere() ? state.live.events.slice() : [];
  }
  // A load still on its way belongs to the conversation left: it is not read on, and what it read is
  // not drawn over what this one shows (a message sent meanwhile among it).
  var load = ++state.view.load;
  state.view.loading = false;
  if (!id) {
    clearTranscript();
    if (liveRunBelongsHere()) { showConversation(storedConversation(), state.live.events.slice(), ''); }
    return Promise.resolve();
  }
  var current = function () { return state.view.load === load; };
  state.view.loading = true;
  showLoading();
  return callBridge('setsessionid', id).then(function () { return current() ? callBridge('loadsession', id).then(storedEntries) : null; }).then(function (loaded) {
    if (!current()) { return; }
    state.view.loading = false;
    var after = loaded.mark ? loaded.mark.run.concat(state.view.heard.slice(loaded.mark.heard)) : state.view.runAtStart.concat(state.view.heard);
    state.view.heard = []; state.view.runAtStart = [];
    try { showConversation(loaded.stored, after, loaded.problem); } catch (error) { showPageError('The conversation could not be shown', error); }
  }, function (error) {
    if (!current()) { return; }
    state.view.loading = false;
    showPageError('The conversation could not be loaded', error);
  });
}
// The editor reads a conversation off its game thread and sends the entries in parts when they are
// in (window.onSessionLoaded); the call answers at once with the request's number. Each part is asked
// for once the one before has arrived, so the page is never handed more than it can read. The editor
// marks, among the run scripts it sends, the moment its read is taken (window.onSessionLoadStarted):
// what this page heard before it is in the read, unless it belongs to the run then under way, which
// the read leaves out whole. A load that answers with the entries themselves read them when it answered.
// Each part is made into items as it comes (replay.js).
var sessionLoads = {waiting: {}, early: {}, parts: {}, marks: {}};
function storedEntries(text) {
  var answer = parseJson(text || '[]', []);
  if (Array.isArray(answer)) { return {stored: addEntries(storedConversation(), answer), mark: null, problem: ''}; }
  var request = answer && answer.pending;
  if (!request) { return {stored: storedConversation(), mark: null, problem: ''}; }
  if (sessionLoads.early[request]) { var loaded = sessionLoads.early[request]; delete sessionLoads.early[request]; return loaded; }
  return new Promise(function (resolve) { sessionLoads.waiting[request] = resolve; });
}
window.onSessionLoadStarted = function (request) {
  Object.keys(sessionLoads.marks).forEach(function (older) { if (Number(older) < request) { delete sessionLoads.marks[older]; } });
  sessionLoads.marks[request] = {heard: state.view.heard.length, run: liveRunBelongsHere() ? state.live.events.slice() : []};
};
window.onSessionLoaded = function (request, entries, more, facts) {
  // The next part is asked for once this one is here: the editor makes it ready while this one is stored.
  if (more) { callBridge('nextsessionpart', request); }
  // A newer load replaced the older ones in the editor: what came of those is dropped.
  if (!sessionLoads.parts[request]) {
    Object.keys(sessionLoads.parts).forEach(function (older) { if (Number(older) < request) { delete sessionLoads.parts[older]; } });
  }
  var stored = addEntries(sessionLoads.parts[request] || storedConversation(), Array.isArray(entries) ? entries : []);
  if (more) { sessionLoads.parts[request] = stored; return; }
  delete sessionLoads.parts[request];
  // A conversation the editor could not read says why (too large, say); it then has no entries.
  var loaded = {stored: stored, mark: sessionLoads.marks[request] || null, problem: facts && typeof facts.problem === 'string' ? facts.problem : ''};
  delete sessionLoads.marks[request];
  var resolve = sessionLoads.waiting[request];
  delete sessionLoads.waiting[request];
  if (resolve) { resolve(loaded); } else { sessionLoads.early[request] = loaded; }
};
// The conversation being read replaces the one shown at once: the page says it is loading.
function showLoading() {
  clearTranscript();
  var line = document.createElement('div'); line.className = 'loading'; line.setAttribute('role', 'status');
  line.textContent = 'Loading the conversation…';
  transcript().appendChild(line);
}
function switchTab(index, closing) {
  // The draft of a tab being closed goes with it.
  if (!closing) { storeDraft(); }
  state.activeTab = index; var tab = state.tabs[index];
  // A refusal was about the conversation left.
  showRefusal('');
  renderTabs(); saveTabs(); loadDraft(); updateRunControls();
  // The review banner is the conversation's: the host tells the one now shown, once it is the current one.
  $('reviewBanner').hidden = true;
  var askForReview = function () { callBridge('requestdiffstate', conversationId()); };
  if (tab && tab.id) { openConversation(tab.id).then(askForReview, askForReview); } else { callBridge('newsession'); openConversation(''); }
}
function closeTab(index) {
  state.tabs.splice(index, 1);
  if (!state.tabs.length) { state.tabs.push({id: '', title: ''}); }
  var wasActive = index === state.activeTab;
  if (state.activeTab > index || state.activeTab >= state.tabs.length) { state.activeTab = Math.max(0, state.activeTab - 1); }
  if (wasActive) { switchTab(state.activeTab, true); } else { renderTabs(); saveTabs(); }
}
function openSession(id, title) {
  return tabsRestored.then(function () { return openSessionTab(id, title); });
}
function openSessionTab(id, title) {
  storeDraft();
  var tab = state.tabs[state.activeTab];
  var found = state.tabs.findIndex(function (other) { return other.id === id; });
  if (found >= 0) { state.activeTab = found; }
  else if (tab && !tab.id && !tab.draft) { tab.id = id; tab.title = title || ''; }
  else { state.tabs.push({id: id, title: title || ''}); state.activeTab = state.tabs.length - 1; }
  renderTabs(); saveTabs(); loadDraft(); updateRunControls();
  return openConversation(id);
}

// ---- dialogs: Escape closes the topmost one ----
// A dialog takes the focus, keeps it (the page behind is inert while it is open) and gives it back.
var dialogStack = [];
var dialogReturn = {};
function focusablesIn(element) {
  return Array.prototype.filter.call(element.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])'),
    function (control) { return !control.disabled && !control.hidden && control.offsetParent !== null; });
}
function updateInert() {
  var top = dialogStack.length ? $(dialogStack[dialogStack.length - 1]) : null;
  Array.prototype.forEach.call(document.body.children, function (child) {
    if (child.tagName === 'SCRIPT' || child.id === 'sorvanWindows') { return; }
    child.inert = !!top && child !== top;
  });
}
function showDialog(id, focusFirst) {
  var element = $(id);
  if (element.hidden) { dialogReturn[id] = document.activeElement; }
  element.hidden = false;
  dialogStack = dialogStack.filter(function (d) { return d !== id; }); dialogStack.push(id);
  updateInert();
  var first = focusFirst || focusablesIn(element)[0];
  if (first && !element.contains(document.activeElement)) { first.focus(); }
}
function hideDialog(id) {
  var element = $(id);
  var wasOpen = !element.hidden;
  element.hidden = true;
  dialogStack = dialogStack.filter(function (d) { return d !== id; });
  updateInert();
  var back = dialogReturn[id]; delete dialogReturn[id];
  if (wasOpen && back && back.isConnected && typeof back.focus === 'function') { back.focus(); }
}
// Tab and Shift+Tab go round the topmost dialog's controls.
function keepFocusInDialog(event) {
  if (event.key !== 'Tab' || !dialogStack.length) { return; }
  var controls = focusablesIn($(dialogStack[dialogStack.length - 1]));
  if (!controls.length) { event.preventDefault(); return; }
  var first = controls[0]; var last = controls[controls.length - 1];
  var inside = controls.indexOf(document.activeElement) >= 0;
  if (event.shiftKey && (document.activeElement === first || !inside)) { event.preventDefault(); last.focus(); }
  else if (!event.shiftKey && (document.activeElement === last || !inside)) { event.preventDefault(); first.focus(); }
}
function closeTopmost() {
  if (!$('picker').hidden) { $('picker').hidden = true; return true; }
  // The host's native windows sit above everything else.
  var windows = document.querySelectorAll('#sorvanWindows > section');
  var closer = windows.length ? windows[windows.length - 1].querySelector('[data-sorvan-close]') : null;
  if (closer && closer.style.display !== 'none') { closer.click(); return true; }
  var open = dialogStack.filter(function (id) { return !$(id).hidden; });
  if (open.length) { hideDialog(open[open.length - 1]); return true; }
  if (queueEdit.id) { queueEdit = { id: '', value: '' }; callBridge('getqueuejson').then(function (text) { renderQueue(parseJson(text || '[]', [])); }); return true; }
  return false;
}

// When a conversation last changed, how long it is, and whether its file holds it.
function sessionFacts(session) {
  var when = new Date(session.modified || session.created || '');
  var pad = function (number) { return (number < 10 ? '0' : '') + number; };
  var date = isNaN(when.getTime()) ? '' : when.getFullYear() + '-' + pad(when.getMonth() + 1) + '-' + pad(when.getDate()) + ' ' + pad(when.getHours()) + ':' + pad(when.getMinutes());
  var turns = Number(session.turn_count) || 0;
  return [date, turns === 1 ? '1 turn' : turns + ' turns', session.saved === false ? 'not saved' : ''].filter(Boolean).join(' · ');
}
function showHistory() {
  callBridge('listsessions').then(function (text) {
    var list = $('historyList'); list.textContent = '';
    var sessions = parseJson(text || '[]', []);
    if (!sessions.length) { list.textContent = 'No saved conversations yet.'; }
    sessions.forEach(function (session) {
      var row = document.createElement('div'); row.className = 'history-item';
      var title = document.createElement('span'); title.className = 'title'; title.textContent = showBidiControls(session.title || session.id); title.title = title.textContent; row.appendChild(title);
      var facts = document.createElement('span'); facts.className = 'facts status'; facts.textContent = sessionFacts(session); row.appendChild(facts);
      var open = document.createElement('button'); open.textContent = 'Open';
      open.addEventListener('click', function () { hideDialog('history'); openSession(session.id, session.title); });
      var del = document.createElement('button'); del.textContent = 'Delete';
      del.addEventListener('click', function () { confirmDelete(row, session); });
      row.appendChild(open); row.appendChild(del); list.appendChild(row);
    });
    showDialog('history');
  });
}

// A deletion cannot be undone: the row asks first, and says why the editor kept a conversation that
// is still in use (running, with messages waiting, or open in another page). A review of the
// conversation's changes that awaits a decision is named, and the user keeps or undoes the changes
// with the delete; rejected changes it could still reapply are named as lost.
function deleteQuestion(review) {
  if (review && review.state === 'pending') {
    return 'Delete this conversation? It cannot be restored. Sorvan\u2019s changes in it await your review (' + review.changes + '): keep them or undo them.';
  }
  if (review && review.state === 'rejected') {
    return 'Delete this conversation? It cannot be restored, and its rejected changes in ' + review.blueprint + ' can no longer be reapplied.';
  }
  return 'Delete this conversation? It cannot be restored.';
}
function confirmDelete(row, session) {
  var buttons = Array.prototype.filter.call(row.children, function (child) { return child.tagName === 'BUTTON'; });
  buttons.forEach(function (button) { button.hidden = true; });
  Array.prototype.forEach.call(row.querySelectorAll('.confirm'), function (old) { old.remove(); });
  var ask = document.createElement('span'); ask.className = 'confirm'; ask.setAttribute('role', 'alert');
  var question = document.createElement('span'); question.textContent = deleteQuestion(session.review);
  var choices = session.review && session.review.state === 'pending'
    ? [['Keep changes and delete', 'accept'], ['Undo changes and delete', 'reject']] : [['Delete', '']];
  var yeses = choices.map(function (choice) {
    var yes = document.createElement('button'); yes.textContent = choice[0]; yes.className = 'danger'; yes.dataset.choice = choice[1];
    return yes;
  });
  var no = document.createElement('button'); no.textContent = 'Cancel';
  var back = function () { ask.remove(); buttons.forEach(function (button) { button.hidden = false; }); buttons[buttons.length - 1].focus(); };
  no.addEventListener('click', back);
  yeses.forEach(function (yes) {
    yes.addEventListener('click', function () {
      yeses.concat([no]).forEach(function (button) { button.disabled = true; });
      callBridge('deletesession', session.id, yes.dataset.choice).then(function (answer) {
        answer = answer || {};
        if (answer.deleted) { forgetConversation(session.id); showDeleted(row, answer.note); return; }
        back();
        // A review that became pending since the list was read: the next Delete asks about it.
        if (answer.review) { session.review = answer.review; }
        var note = document.createElement('span'); note.className = 'confirm note'; note.setAttribute('role', 'alert');
        note.textContent = answer.note || 'The conversation could not be deleted.';
        row.appendChild(note);
      }, function () { back(); });
    });
  });
  ask.appendChild(question); yeses.forEach(function (yes) { ask.appendChild(yes); }); ask.appendChild(no);
  row.appendChild(ask);
  no.focus();
}
// The row goes; one whose delete settled a review stays as the line that says what became of it.
function showDeleted(row, note) {
  if (!note) { row.remove(); return; }
  row.textContent = '';
  var said = document.createElement('span'); said.className = 'confirm note'; said.setAttribute('role', 'alert');
  said.textContent = 'Deleted. ' + note;
  row.appendChild(said);
}
// A conversation deleted from this page leaves its tabs; the one shown starts afresh and says why.
function forgetConversation(id) {
  var shown = conversationId() === id;
  for (var index = state.tabs.length - 1; index >= 0; --index) {
    if (state.tabs[index].id === id && index !== state.activeTab) { state.tabs.splice(index, 1); if (index < state.activeTab) { state.activeTab--; } }
  }
  if (!shown) { renderTabs(); saveTabs(); return; }
  var tab = state.tabs[state.activeTab];
  tab.id = ''; tab.title = '';
  switchTab(state.activeTab, true);
  showRefusal('The conversation was deleted; this tab starts a new one.');
}

// ---- settings ----
// Every setting is applied at once; the host answers whether settings.json holds it, and the page says
// when it does not (the change then lasts until the editor closes).
function changeSetting(name) {
  return callBridge.apply(null, arguments).then(function (answer) {
    var outcome = parseJson(answer || '', null);
    if (outcome && typeof outcome.saved === 'boolean') { $('settingsNote').textContent = outcome.saved ? '' : String(outcome.error || ''); }
    return outcome;
  });
}
// Where the local API listens and where its clients find the token, or why they cannot.
function showLocalApi() {
  return callBridge('getlocalapistatus').then(function (text) {
    var api = parseJson(text || '{}', {});
    $('localApi').textContent = !api.running ? 'Not running.'
      : api.address + (api.token_error ? '\n' + api.token_error : '\nClients send the token in ' + api.token_file + '.');
    $('localApi').classList.toggle('problem', !!api.token_error);
  });
}
function openSettings() {
  callBridge('getavailablemodels').then(function (text) {
    var rows = parseJson(text || '[]', []); var select = $('modelSelect'); select.textContent = '';
    rows.forEach(function (row) { var option = document.createElement('option'); option.value = row.model_id; option.textContent = row.display_name; select.appendChild(option); });
    return callBridge('getmodel');
  }).then(function (model) { $('modelSelect').value = model || ''; return callBridge('getfastmode'); })
    .then(function (fast) { $('fastSelect').value = fast || 'off'; return callBridge('getsourcecodeeditors'); })
    .then(function (text) {
      var select = $('planEditorSelect'); select.textContent = '';
      [{name: '', label: 'Default'}, {name: 'system', label: 'System default'}].concat(parseJson(text || '[]', [])).forEach(function (editor) {
        var option = document.createElement('option'); option.value = editor.name; option.textContent = editor.label; select.appendChild(option);
      });
      return callBridge('getplaneditor');
    }).then(function (editor) { $('planEditorSelect').value = editor || ''; return refreshKeyState(); });
  $('keyNote').textContent = '';
  $('settingsNote').textContent = '';
  showLocalApi();
  // What Settings is opened for first is the key: the focus starts there.
  showDialog('settings', $('keyInput'));
}
function refreshKeyState() {
  return callBridge('getmodel').then(function (model) {
    state.modelId = model || '';
    state.provider = providerOf(model);
    $('keyProvider').textContent = state.provider;
    return callBridge('hasapikey');
  }).then(function (hasKey) {
    state.hasKey = !!hasKey;
    $('keyState').textContent = hasKey ? '(set)' : '(not set)';
    if (hasKey) { removeKeyNotices(); }
    showKeyNotice();
    return hasKey;
  });
}
// The header's model line follows every change made here.
function refreshModelLine() {
  var select = $('modelSelect');
  var option = select.options[select.selectedIndex];
  if (option) { state.modelName = option.textContent; }
  var thinking = $('thinkingSelect'); state.thinkingName = thinking.options[thinking.selectedIndex].textContent;
  state.effort = $('effortSelect').value;
  showModelLine();
}
// Without a key the page says so in place, once, instead of opening Settings on every page: on the
// empty page as its first step, above a conversation as a banner.
function showKeyNotice() {
  $('keyNoticeText').textContent = 'No API key is set for ' + state.provider + ' yet. Add one in Settings to start chatting.';
  $('stepKeyText').textContent = state.hasKey ? 'An API key for ' + state.provider + ' is set.' : 'Set an API key for ' + state.provider + ' in Settings.';
  $('stepKey').classList.toggle('done', state.hasKey);
  $('emptyOpenSettings').hidden = state.hasKey;
  updateEmptyState();
}
// An empty conversation shows how to begin: the key, then what to ask.
function updateEmptyState() {
  var empty = !transcript().firstElementChild && !state.view.loading;
  $('emptyState').hidden = !empty;
  $('keyNotice').hidden = state.hasKey || empty;
}
function initEmptyState() {
  new MutationObserver(updateEmptyState).observe(transcript(), { childList: true });
  $('emptyOpenSettings').addEventListener('click', openSettings);
  $('keyNoticeOpen').addEventListener('click', openSettings);
  Array.prototype.forEach.call(document.querySelectorAll('#emptyState .example'), function (example) {
    example.addEventListener('click', function () {
      var box = $('composer'); box.value = example.textContent; box.focus(); box.setSelectionRange(box.value.length, box.value.length);
    });
  });
  updateEmptyState();
}

// ---- onboarding: the project-context file ----
function showOnboarding() {
  callBridge('getprojectcontextstatus').then(function (text) {
    var status = parseJson(text || '{}', {});
    if (status.onboarding_dismissed || status.context_file || status.exists) { return; }
    $('onboardingText').textContent = 'Give Sorvan your project\'s conventions in AGENTS.md.';
    $('onboardingText').title = $('onboardingText').textContent;
    $('importContext').hidden = !(status.importable && status.importable.length);
    $('onboarding').hidden = false;
  });
}

function initDialogs() {
  $('newTab').addEventListener('click', function () {
    tabsRestored.then(function () { state.tabs.push({id: '', title: ''}); switchTab(state.tabs.length - 1); });
  });
  $('historyBtn').addEventListener('click', showHistory);
  $('closeHistory').addEventListener('click', function () { hideDialog('history'); });
  $('settingsBtn').addEventListener('click', openSettings);
  $('closeSettings').addEventListener('click', function () { hideDialog('settings'); });
  ['settings', 'history'].forEach(function (id) {
    $(id).addEventListener('mousedown', function (event) { if (event.target === $(id)) { hideDialog(id); } });
  });
  $('modelSelect').addEventListener('change', function () { changeSetting('setmodel', this.value).then(refreshKeyState); refreshModelLine(); });
  $('thinkingSelect').addEventListener('change', function () { changeSetting('setthinkingmode', this.value + ',' + $('budgetInput').value); refreshModelLine(); });
  $('budgetInput').addEventListener('change', function () { changeSetting('setthinkingmode', $('thinkingSelect').value + ',' + this.value); });
  $('effortSelect').addEventListener('change', function () { changeSetting('seteffortlevel', this.value); refreshModelLine(); });
  $('fastSelect').addEventListener('change', function () { changeSetting('setfastmode', this.value); });
  $('planEditorSelect').addEventListener('change', function () { changeSetting('setplaneditor', this.value); });
  $('keyInput').addEventListener('keydown', function (event) {
    if (event.key === 'Enter' && !event.isComposing) { event.preventDefault(); $('saveKey').click(); }
  });
  $('saveKey').addEventListener('click', function () {
    var typed = $('keyInput').value;
    callBridge('setapikey', typed).then(function (answer) {
      $('keyInput').value = '';
      // The host says why a key is not stored: no valid text, or its file and the system's cause.
      var outcome = parseJson(answer || '', null) || {};
      $('keyNote').textContent = outcome.saved ? 'Key saved.' : 'That key was not saved: ' + String(outcome.error || 'the editor gave no reason') + '.';
      return refreshKeyState();
    });
  });
  // Clearing the stored key leaves one that the environment supplies: say so.
  $('clearKey').addEventListener('click', function () {
    callBridge('clearapikey').then(function (cleared) {
      return refreshKeyState().then(function (stillSet) {
        var variable = { Anthropic: 'ANTHROPIC_API_KEY', OpenAI: 'OPENAI_API_KEY', MiniMax: 'MINIMAX_API_KEY' }[state.provider];
        $('keyNote').textContent = cleared === false ? 'The stored key could not be removed, so it stays in use.'
          : stillSet ? 'The stored key is cleared, but ' + variable + ' in the environment still supplies one.' : 'Key cleared.';
      });
    });
  });
  // The key window opens in place of Settings, not over it.
  $('allKeys').addEventListener('click', function () { hideDialog('settings'); callBridge('opensettings'); });
  $('dismissReview').addEventListener('click', function () { $('reviewBanner').hidden = true; });
  // The service answers within the sign-in's time limit or the attempt fails; until then the page says it is waiting.
  $('signIn').addEventListener('click', function () { $('signInCode').textContent = 'Contacting the sign-in service…'; callBridge('beginsorvanlogin'); });
  $('signOut').addEventListener('click', function () { callBridge('sorvanlogout').then(function () { $('accountState').textContent = 'Not signed in'; $('signIn').hidden = false; $('signOut').hidden = true; }); });
  $('acceptTelemetry').addEventListener('click', function () { callBridge('accepttelemetryconsent'); });
  $('installUpdate').addEventListener('click', function () {
    if (!state.updateUrl) { return; }
    // One install at a time: the button waits for the outcome.
    this.disabled = true; $('updateText').textContent = 'Installing the update…';
    callBridge('installupdate', state.updateUrl);
  });
  $('restartEditor').addEventListener('click', function () {
    callBridge('restarteditor').then(function (restarting) {
      if (restarting === false) { $('updateText').textContent = 'Restart refused: save or discard your unsaved work, then press Restart again.'; }
    });
  });
  // A decision is this page's conversation's: the host refuses it (and says why) for any other.
  $('acceptChanges').addEventListener('click', function () { runAction('acceptchanges'); });
  $('rejectChanges').addEventListener('click', function () { runAction('rejectchanges'); });
  $('reapplyChanges').addEventListener('click', function () { runAction('reapplychanges'); });
  $('initContext').addEventListener('click', function () { callBridge('initprojectcontext').then(function () { $('onboarding').hidden = true; }); });
  $('importContext').addEventListener('click', function () {
    callBridge('getimportsources').then(function (text) {
      var sources = parseJson(text || '{}', {}).sources || [];
      return callBridge('importsources', JSON.stringify(sources.map(function (s) { return s.id; })));
    }).then(function () { $('onboarding').hidden = true; });
  });
  $('dismissOnboarding').addEventListener('click', function () { changeSetting('dismissonboarding'); $('onboarding').hidden = true; });
  $('dismissWriteProblems').addEventListener('click', function () { state.writeProblemsDismissed = true; renderWriteProblems(); });

  // Escape closes what is on top; only with nothing open does it stop the run.
  document.addEventListener('keydown', keepFocusInDialog);
  document.addEventListener('keydown', function (event) {
    // Escape that cancels an input method's composition is the composition's.
    if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing || event.keyCode === 229) { return; }
    if (closeTopmost()) { event.preventDefault(); return; }
    if (runIsMine()) { event.preventDefault(); stopRun(); }
  });
  // External links never navigate the page: web addresses go to the system browser.
  document.addEventListener('click', function (event) {
    var link = event.target.closest && event.target.closest('a');
    if (!link) { return; }
    event.preventDefault();
    if (link.id === 'skipToComposer') { $('composer').focus(); return; }
    var href = link.getAttribute('href') || '';
    if (isWebAddress(href)) { callBridge('openinbrowser', href); }
  }, true);
  window.open = function () { return null; };
}

initTranscriptScrolling();
initComposer();
initDialogs();
initEmptyState();
if (document.readyState === 'complete') { start(); } else { window.addEventListener('load', start); }
