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
function imagesJson(images) { return images.length ? JSON.stringify(images.map(function (i) { return {media_type: i.media_type, data: i.data}; })) : ''; }
function takeComposer() {
  var text = $('composer').value;
  if (!text.trim()) { return null; }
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
  if (state.running) { return callBridge('enqueuemessage', message.text, message.refs, message.images); }
  return callBridge('sendmessagewithrefs', message.text, message.refs, message.images);
}
function send() {
  var message = takeComposer();
  if (message) { sendMessage(message); }
}
// A steer stops this conversation's run only; a refused one goes back to the composer.
function steer() {
  var message = takeComposer();
  if (!message) { return; }
  state.lastSent = message;
  if (!conversationId()) { state.awaitingTab = state.tabs[state.activeTab] || null; }
  runAction('steernow', message.text, message.refs, message.images).then(function (refusal) { if (refusal) { restoreComposer(message); } });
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
      if (spec[0] === '✕') { button.setAttribute('aria-label', spec[1]); }
      button.addEventListener('click', spec[2]); row.appendChild(button);
    });
    list.appendChild(row);
  });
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
    Array.prototype.forEach.call(items, function (item) {
      if (item.kind !== 'file' || item.type.indexOf('image/') !== 0) { return; }
      var file = item.getAsFile(); var reader = new FileReader();
      reader.onload = function () {
        var data = String(reader.result); var comma = data.indexOf(',');
        state.images.push({name: file.name || 'image', media_type: item.type, data: data.slice(comma + 1)}); renderChips();
      };
      reader.readAsDataURL(file);
      event.preventDefault();
    });
  });
  $('sendBtn').addEventListener('click', send);
  $('steerBtn').addEventListener('click', steer);
  $('stopBtn').addEventListener('click', stopRun);
}
