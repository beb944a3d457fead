// The composer, its @-references and pasted images, sending, and the queue of messages waiting for the run.

// The Blueprint open in the editor goes with every message, after the @-references so that an
// explicitly named Blueprint stays the one the change review compares.
function packageOf(path) { return String(path || '').replace(/\.[^\/]*$/, '').toLowerCase(); }
function refsFor(text) {
  // A reference whose @-mention was deleted from the text is not sent.
  var kept = state.refs.filter(function (ref) { return text.indexOf('@' + ref.name) >= 0; });
  var focused = state.focusedBlueprint;
  var named = false;
  var refs = kept.map(function (ref) {
    if (!focused || packageOf(ref.path) !== packageOf(focused)) { return {path: ref.path, name: ref.name, 'class': ref['class']}; }
    named = true;
    return {path: ref.path, name: ref.name, 'class': ref['class'], focused: true};
  });
  if (focused && !named) { refs.push({path: focused, name: focused.slice(focused.lastIndexOf('/') + 1), 'class': 'Blueprint', focused: true}); }
  return refs;
}
// A pasted picture is stored by the editor as a file when it is attached: the message names it.
function imagesJson(images) {
  return images.length ? JSON.stringify(images.map(function (i) { return i.file ? {media_type: i.media_type, file: i.file} : {media_type: i.media_type, data: i.data}; })) : '';
}
// Text made only of blanks and invisible characters (zero-width spaces and joiners, direction and
// other format marks) says nothing: it is not sent.
var invisibleText = /[\s\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180b-\u180f\u200b-\u200f\u202a-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\uffa0]/g;
function saysSomething(text) { return String(text || '').replace(invisibleText, '') !== ''; }
function takeComposer() {
  var text = $('composer').value;
  if (!saysSomething(text)) { return null; }
  var refs = refsFor(text);
  var message = {text: text, refs: JSON.stringify(refs), images: imagesJson(state.images), chips: state.refs.slice(), pictures: state.images.slice(), tab: state.tabs[state.activeTab]};
  $('composer').value = ''; state.refs = []; state.images = []; renderChips();
  return message;
}
// A message that was not sent goes back to the composer of the conversation it was written in.
function restoreComposer(message) {
  var draft = {text: message.text, refs: message.chips || [], images: message.pictures || []};
  if (message.tab && message.tab !== state.tabs[state.activeTab]) { message.tab.draft = draft; saveDrafts(); return; }
  $('composer').value = draft.text; state.refs = draft.refs; state.images = draft.images; renderChips();
}
// While a run is under way a message waits in the queue; it is never dropped. A message sent from a
// new chat starts a conversation that this chat becomes.
function sendMessage(message) {
  state.lastSent = message;
  if (!conversationId()) { state.awaitingTab = state.tabs[state.activeTab] || null; }
  var sent = state.running ? callBridge('enqueuemessage', message.text, message.refs, message.images)
    : callBridge('sendmessagewithrefs', message.text, message.refs, message.images);
  // A message the editor never got goes back where it was written, and is kept in the page.
  return sent.catch(function () { restoreComposer(message); rescueTyped(); });
}
function send() {
  if (state.editorGone) { return; }
  // A picture still on its way to the editor goes with the message: it is sent once the picture is in.
  if (state.attaching) { state.sendWhenAttached = true; showRefusal('The message is sent once the picture is attached.'); return; }
  var message = takeComposer();
  if (message) { sendMessage(message); }
}
// A steer stops this conversation's run only; a refused one goes back to the composer.
function steer() {
  if (state.editorGone || state.attaching) { return; }
  var message = takeComposer();
  if (!message) { return; }
  state.lastSent = message;
  if (!conversationId()) { state.awaitingTab = state.tabs[state.activeTab] || null; }
  runAction('steernow', message.text, message.refs, message.images).then(function (refusal) { if (refusal) { restoreComposer(message); } },
    function () { restoreComposer(message); rescueTyped(); });
}

// ---- drafts: what is typed and attached stays with its conversation's tab, across reloads ----
var draftSave = 0;
function currentDraft() {
  var text = $('composer').value;
  return text || state.refs.length || state.images.length ? {text: text, refs: state.refs.slice(), images: state.images.slice()} : null;
}
function storeDraft() {
  var tab = state.tabs[state.activeTab];
  if (!tab || !state.tabsKnown) { return; }
  tab.draft = currentDraft();
  clearTimeout(draftSave); draftSave = setTimeout(saveDrafts, 250);
  if (state.editorGone) { rescueTyped(); }
}

// ---- the editor gone: what is typed stays in the page's own storage and is offered again ----
// Each page keeps its own record, so pages that were open together do not overwrite each other's.
var rescuePrefix = 'sorvanix.unsent.';
var rescueKey = rescuePrefix + Date.now().toString(36) + Math.random().toString(36).slice(2);
function rescueTyped() {
  var active = state.tabs[state.activeTab];
  var tabs = state.tabs.map(function (tab) {
    return {id: tab.id, title: tab.title, draft: tab === active ? currentDraft() : tab.draft || null};
  }).filter(function (tab) { return tab.draft && (tab.draft.text || (tab.draft.images || []).length); });
  try {
    if (tabs.length) { localStorage.setItem(rescueKey, JSON.stringify({tabs: tabs})); } else { localStorage.removeItem(rescueKey); }
  } catch (e) { /* storage may be unavailable; the page still shows the text */ }
}
// A page that opens takes what pages kept while the editor was gone: into the tab of the same
// conversation when it has no draft of its own, else into a tab of its own. True when any was put back.
function offerRescued() {
  var found = [];
  try {
    for (var index = 0; index < localStorage.length; ++index) {
      var key = localStorage.key(index);
      if (key && key.indexOf(rescuePrefix) === 0 && key !== rescueKey) { found.push(key); }
    }
  } catch (e) { return false; }
  var restored = false;
  found.forEach(function (key) {
    var record = parseJson(localStorage.getItem(key) || '', null);
    localStorage.removeItem(key);
    (record && Array.isArray(record.tabs) ? record.tabs : []).forEach(function (kept) {
      if (!kept || !kept.draft || typeof kept.draft.text !== 'string') { return; }
      var draft = {text: kept.draft.text, refs: Array.isArray(kept.draft.refs) ? kept.draft.refs : [], images: Array.isArray(kept.draft.images) ? kept.draft.images : []};
      var tab = state.tabs.filter(function (other) { return other.id === String(kept.id || ''); })[0];
      if (!tab || (tab.draft && tab.draft.text && tab.draft.text !== draft.text)) {
        tab = {id: String(kept.id || ''), title: String(kept.title || '')};
        var empty = state.tabs[state.activeTab];
        if (!tab.id && empty && !empty.id && !empty.draft) { tab = empty; } else { state.tabs.push(tab); }
      }
      tab.draft = draft;
      restored = true;
    });
  });
  return restored;
}
function loadDraft() {
  var tab = state.tabs[state.activeTab];
  var draft = tab && tab.draft;
  $('composer').value = draft ? String(draft.text || '') : '';
  state.refs = draft && Array.isArray(draft.refs) ? draft.refs.slice() : [];
  state.images = draft && Array.isArray(draft.images) ? draft.images.slice() : [];
  renderChips();
}

// ---- the queue: edits happen in place ----
var queueEdit = { id: '', value: '' };
var queueItems = [];
function renderQueue(items) {
  queueItems = items;
  var list = $('queue'); list.textContent = '';
  // A Stop leaves the messages queued in its conversation for the user: they do not start on their own.
  if (items.some(function (item) { return item.held; })) {
    var note = document.createElement('div'); note.className = 'note'; note.setAttribute('role', 'status');
    note.textContent = 'Not sent: send or remove each message.';
    list.appendChild(note);
  }
  items.forEach(function (item, index) {
    var row = document.createElement('div'); row.className = 'item'; row.dataset.id = item.id;
    if (queueEdit.id === item.id) {
      var box = document.createElement('textarea'); box.rows = 2; box.value = queueEdit.value || item.text; box.setAttribute('aria-label', 'Edit queued message');
      var finish = function (keep) {
        var next = box.value; queueEdit = { id: '', value: '' };
        if (keep && next.trim() && next !== item.text) { runAction('editqueued', item.id, next); }
        renderQueue(items);
      };
      box.addEventListener('input', function () { queueEdit.value = box.value; });
      box.addEventListener('keydown', function (event) {
        if (event.key === 'Enter' && !event.shiftKey) { event.preventDefault(); finish(true); }
        if (event.key === 'Escape') { event.preventDefault(); event.stopPropagation(); finish(false); }
      });
      row.appendChild(box);
      [['Save', function () { finish(true); }], ['Cancel', function () { finish(false); }]].forEach(function (spec) {
        var button = document.createElement('button'); button.textContent = spec[0]; button.addEventListener('click', spec[1]); row.appendChild(button);
      });
      list.appendChild(row);
      setTimeout(function () { box.focus(); }, 0);
      return;
    }
    if (item.held) { row.classList.add('held'); }
    var text = document.createElement('span'); text.textContent = item.text; row.appendChild(text);
    var sendNow = runIsMine() ? ['Steer', 'Send now, stopping the run'] : ['Send', state.running ? 'Send once the running conversation ends' : 'Send now'];
    [['Edit', 'Edit', function () { queueEdit = { id: item.id, value: item.text }; renderQueue(items); }],
     ['↑', 'Move up', function () { runAction('movequeued', item.id, Math.max(0, index - 1)); }],
     [sendNow[0], sendNow[1], function () { runAction('steerqueued', item.id); }],
     ['✕', 'Remove', function () { runAction('removequeued', item.id); }]].forEach(function (spec) {
      var button = document.createElement('button'); button.textContent = spec[0]; button.title = spec[1];
      button.disabled = state.editorGone;
      if (spec[0] === '✕') { button.setAttribute('aria-label', spec[1]); }
      button.addEventListener('click', spec[2]); row.appendChild(button);
    });
    list.appendChild(row);
  });
}

// ---- pictures: stored by the editor as files at once, so a message carries only their names ----
var maxPictureBytes = 32 * 1024 * 1024;
function attachFiles(files) {
  var refused = [];
  files.forEach(function (file) {
    var name = file && file.name ? file.name : 'picture';
    if (!file || !/^image\/(png|jpeg)$/.test(file.type)) { refused.push(name + ' (only PNG and JPEG pictures can be attached)'); return; }
    if (file.size > maxPictureBytes) { refused.push(name + ' (' + (file.size / 1048576).toFixed(1) + ' MB; the largest is 32 MB)'); return; }
    var store = window.ue && window.ue.storePicture;
    if (typeof store !== 'function') { refused.push(name + ' (this editor takes no pictures)'); return; }
    state.attaching++;
    store(file).then(function (stored) {
      state.images.push({name: name, file: stored.name, media_type: stored.media_type});
      renderChips();
    }, function (error) {
      showRefusal('Not attached: ' + name + ' (' + (error && error.message || 'the editor did not take it') + ').');
    }).then(function () {
      state.attaching--;
      if (!state.attaching && state.sendWhenAttached) { state.sendWhenAttached = false; showRefusal(''); send(); }
    });
  });
  if (refused.length) { showRefusal('Not attached: ' + refused.join('; ') + '.'); }
}

// ---- chips: each can be removed ----
function chip(label, onRemove) {
  var element = document.createElement('span'); element.className = 'chip';
  element.appendChild(document.createTextNode(label));
  var remove = document.createElement('button'); remove.type = 'button'; remove.textContent = '✕'; remove.title = 'Remove ' + label; remove.setAttribute('aria-label', 'Remove ' + label);
  remove.addEventListener('click', onRemove);
  element.appendChild(remove);
  return element;
}
function renderChips() {
  var refs = $('refs'); refs.textContent = '';
  state.refs.forEach(function (ref, index) {
    refs.appendChild(chip('@' + ref.name, function () {
      state.refs.splice(index, 1);
      var box = $('composer'); box.value = box.value.split('@' + ref.name + ' ').join('').split('@' + ref.name).join('');
      renderChips(); box.focus();
    }));
  });
  var images = $('images'); images.textContent = '';
  state.images.forEach(function (image, index) { images.appendChild(chip('🖼 ' + image.name, function () { state.images.splice(index, 1); renderChips(); })); });
  storeDraft();
}

// ---- @-picker: the word after "@" searches project assets ----
var picker = { items: [], index: 0, start: -1, search: 0 };
function updatePicker() {
  var box = $('composer'); var upto = box.value.slice(0, box.selectionStart);
  var at = upto.lastIndexOf('@');
  var search = ++picker.search;
  if (at < 0 || /\s/.test(upto.slice(at + 1))) { $('picker').hidden = true; picker.start = -1; return; }
  picker.start = at;
  callBridge('searchassets', upto.slice(at + 1), '').then(function (text) {
    // Searches can answer out of order: only the one for what is typed now is shown.
    if (search !== picker.search) { return; }
    picker.items = parseJson(text || '[]', []); picker.index = 0; renderPicker();
  });
}
function renderPicker() {
  var box = $('picker'); box.textContent = '';
  box.hidden = picker.items.length === 0;
  picker.items.forEach(function (item, index) {
    var row = document.createElement('div'); row.textContent = item.name + '  (' + item['class'] + ')';
    row.setAttribute('role', 'option'); row.setAttribute('aria-selected', index === picker.index ? 'true' : 'false');
    if (index === picker.index) { row.className = 'sel'; }
    row.addEventListener('mousedown', function (event) { event.preventDefault(); choose(index); });
    box.appendChild(row);
  });
  // The list scrolls with its selection.
  var selected = box.children[picker.index];
  if (selected) { selected.scrollIntoView({block: 'nearest'}); }
}
// The pick is typed into the box as an edit of its own, so undo takes it back and goes on past it.
function choose(index) {
  var item = picker.items[index]; if (!item) { return; }
  var box = $('composer');
  var inserted = '@' + item.name + ' ';
  box.focus();
  box.setSelectionRange(picker.start, box.selectionEnd);
  if (!document.execCommand('insertText', false, inserted)) {
    var end = box.selectionEnd;
    box.value = box.value.slice(0, picker.start) + inserted + box.value.slice(end);
  }
  state.refs.push({path: item.path, name: item.name, 'class': item['class']});
  $('picker').hidden = true; picker.items = []; renderChips(); box.focus();
}
function initComposer() {
  $('composer').addEventListener('input', updatePicker);
  $('composer').addEventListener('input', storeDraft);
  window.addEventListener('pagehide', function () { clearTimeout(draftSave); saveDrafts(); });
  $('composer').addEventListener('keydown', function (event) {
    // Keys that end or steer an input method's composition belong to it.
    if (event.isComposing || event.keyCode === 229) { return; }
    if (!$('picker').hidden) {
      if (event.key === 'ArrowDown') { picker.index = Math.min(picker.items.length - 1, picker.index + 1); renderPicker(); event.preventDefault(); return; }
      if (event.key === 'ArrowUp') { picker.index = Math.max(0, picker.index - 1); renderPicker(); event.preventDefault(); return; }
      if (event.key === 'Enter' || event.key === 'Tab') { choose(picker.index); event.preventDefault(); return; }
    }
    if (event.key === 'Enter' && !event.shiftKey) { event.preventDefault(); send(); }
  });
  $('composer').addEventListener('paste', function (event) {
    var items = (event.clipboardData && event.clipboardData.items) || [];
    var files = Array.prototype.filter.call(items, function (item) { return item.kind === 'file'; }).map(function (item) { return item.getAsFile(); });
    if (files.length) { event.preventDefault(); attachFiles(files); }
  });
  // Files dropped anywhere on the page are attached as pasted ones are; the page never opens them.
  // Dropped text goes where it is dropped, as usual.
  var carriesFiles = function (event) { return !!event.dataTransfer && Array.prototype.indexOf.call(event.dataTransfer.types || [], 'Files') >= 0; };
  document.addEventListener('dragover', function (event) { if (carriesFiles(event)) { event.preventDefault(); } });
  document.addEventListener('drop', function (event) {
    if (!carriesFiles(event)) { return; }
    event.preventDefault();
    attachFiles(Array.prototype.slice.call(event.dataTransfer.files || []));
    $('composer').focus();
  });
  $('sendBtn').addEventListener('click', send);
  $('steerBtn').addEventListener('click', steer);
  $('stopBtn').addEventListener('click', stopRun);
}
