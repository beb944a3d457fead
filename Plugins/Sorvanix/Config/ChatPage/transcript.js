// The transcript: Markdown through marked and DOMPurify, tool cards, the live run drawn at most once
// a frame, and replay of stored conversations.
var render = { dirty: [], frame: 0, timer: 0, stick: true, stream: null, thinking: null, tools: {}, todos: null, working: null, retry: null, lazy: null };

// ---- Markdown ----
function escapeHtml(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}
var markdown = (function () {
  var parser = new window.marked.Marked({ gfm: true, breaks: false, async: false });
  // The model's own HTML is shown as the text it is.
  parser.use({ renderer: { html: function (token) { return escapeHtml(token.text || token.raw || ''); } } });
  // A sanitiser of its own, set up once: reading the settings again on every call costs more than
  // drawing a small block.
  var purifier = window.DOMPurify(window);
  purifier.setConfig({ ALLOWED_TAGS: ['p', 'br', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'strong', 'em', 'del', 's', 'code', 'pre', 'blockquote',
    'ul', 'ol', 'li', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'a', 'span', 'input'], ALLOWED_ATTR: ['href', 'title', 'align', 'start', 'type', 'checked', 'disabled', 'class'],
    RETURN_DOM_FRAGMENT: true });
  return function (text) { return purifier.sanitize(parser.parse(text)); };
})();
// The first Markdown a page draws pays for compiling the parser and sanitiser and for loading the
// fonts of code, tables and headings: several frames' worth of work. A sample of each kind is drawn
// off screen, one per idle moment, once the page has started, so a first answer does not pay it.
var warmSamples = ['# Heading\n\nSome *italic*, **bold** and `code` about /Game/Sample, with [a link](https://example.com).',
  '- one\n- two\n\n1. first\n\n> quoted', '| A | B |\n|---|---|\n| 1 | 2 |', '```cpp\nint Value = 1;\n```'];
function whenIdle(work) { if (window.requestIdleCallback) { requestIdleCallback(work, { timeout: 1000 }); } else { setTimeout(work, 50); } }
function warmMarkdown() {
  var box = document.createElement('div'); box.className = 'warm'; box.setAttribute('aria-hidden', 'true');
  var body = document.createElement('div'); body.className = 'body'; box.appendChild(body);
  $('transcriptBox').appendChild(box);
  var step = function (index) {
    if (index >= warmSamples.length) { box.remove(); return; }
    body.appendChild(finishMarkdown(markdown(warmSamples[index])));
    void box.offsetHeight;
    whenIdle(function () { step(index + 1); });
  };
  whenIdle(function () { step(0); });
}
// An asset path, not counting a full stop that ends the sentence.
var assetPattern = /(\/Game\/[A-Za-z0-9_\/.\-]*[A-Za-z0-9_])/g;
function linkAssets(root) {
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
  var found = []; var node;
  while ((node = walker.nextNode())) {
    if (node.nodeValue.indexOf('/Game/') >= 0 && !(node.parentNode.closest && node.parentNode.closest('pre, a'))) { found.push(node); }
  }
  found.forEach(function (text) {
    var value = text.nodeValue; var last = 0; var match; var parts = document.createDocumentFragment();
    assetPattern.lastIndex = 0;
    while ((match = assetPattern.exec(value)) !== null) {
      if (match.index > last) { parts.appendChild(document.createTextNode(value.slice(last, match.index))); }
      var link = document.createElement('span'); link.className = 'asset'; link.textContent = match[1]; link.dataset.asset = match[1];
      parts.appendChild(link); last = match.index + match[0].length;
    }
    if (last < value.length) { parts.appendChild(document.createTextNode(value.slice(last))); }
    text.parentNode.replaceChild(parts, text);
  });
}
function finishMarkdown(fragment) {
  // Only web addresses stay links; any other address is shown next to its label.
  Array.prototype.slice.call(fragment.querySelectorAll('a')).forEach(function (a) {
    var href = a.getAttribute('href') || '';
    if (isWebAddress(href)) { a.rel = 'noreferrer'; return; }
    a.replaceWith(document.createTextNode(a.textContent + (href ? ' (' + href + ')' : '')));
  });
  Array.prototype.slice.call(fragment.querySelectorAll('pre')).forEach(function (pre) {
    var box = document.createElement('div'); box.className = 'codeblock';
    pre.replaceWith(box); box.appendChild(pre);
    addCopyButton(box, function () { return pre.textContent; });
  });
  linkAssets(fragment);
  return fragment;
}
function renderMarkdownInto(body, text) {
  body.textContent = '';
  body.appendChild(finishMarkdown(markdown(text)));
}
function addCopyButton(element, getText) {
  var button = document.createElement('button');
  button.className = 'copy'; button.textContent = 'Copy'; button.type = 'button';
  button.addEventListener('click', function () {
    var text = getText();
    callBridge('setclipboard', text);
    if (navigator.clipboard && navigator.clipboard.writeText) { navigator.clipboard.writeText(text).catch(function () {}); }
    button.textContent = 'Copied';
    setTimeout(function () { button.textContent = 'Copy'; }, 1200);
  });
  element.appendChild(button);
}

// ---- frame scheduling and scrolling ----
function transcript() { return $('transcript'); }
function atBottom() { var t = transcript(); return t.scrollHeight - t.scrollTop - t.clientHeight < 40; }
function scrollToLatest() { var t = transcript(); t.scrollTop = t.scrollHeight; render.stick = true; $('jumpLatest').hidden = true; }
function afterContent() { if (render.stick) { scheduleFrame(); } else { $('jumpLatest').hidden = false; } }
function scheduleFrame() {
  if (render.frame) { return; }
  render.frame = requestAnimationFrame(flush);
  // A hidden page gets no frames: its work still lands, later.
  render.timer = setTimeout(flush, 250);
}
function flush() {
  cancelAnimationFrame(render.frame); clearTimeout(render.timer);
  render.frame = 0; render.timer = 0;
  var dirty = render.dirty; render.dirty = [];
  dirty.forEach(function (element) { if (element._dirty) { drawMessage(element); } });
  if (render.stick) { var t = transcript(); t.scrollTop = t.scrollHeight; }
}
function markDirty(element) { if (!element._dirty) { element._dirty = true; render.dirty.push(element); } scheduleFrame(); }
function drawMessage(element) {
  element._dirty = false;
  element.dataset.raw = element._raw;
  if (element._markdown) { drawMarkdownIncrementally(element); } else { element._body.textContent = element._raw; }
}
// A streamed answer is drawn in settled blocks plus the block still being written. Each settled block
// is drawn once, as many of them a frame as its budget allows (the rest follow on the next frames);
// only the open block is drawn again on the next frame, and as plain text when the frame's time is
// spent. A block ends at a blank line outside a code fence, when the line after it starts a block of
// its own.
var frameBudgetMs = 8;
// An open block left as plain text is drawn as Markdown again at least every few frames.
var plainTailFrames = 4;
var listItemStart = /^ {0,3}([-*+]|\d{1,9}[.)])(\s|$)/;
var listItemPrefix = /^ {0,3}([-*+]|\d{1,9}[.)]?)$/;
// Whether the line at `at`, which follows a blank line, begins a block of its own: not a list item
// (a list goes on after blank lines) nor indented (a continuation). Null while too little of it has
// arrived to tell.
function startsOwnBlock(text, at) {
  var end = text.indexOf('\n', at);
  var line = end < 0 ? text.slice(at) : text.slice(at, end);
  if (line.trim() === '' || /^\s/.test(line)) { return false; }
  if (end < 0 && listItemPrefix.test(line)) { return null; }
  return !listItemStart.test(line);
}
function nextBlockEnd(text, from, fenced) {
  var at = from; var inFence = fenced;
  while (at < text.length) {
    var lineEnd = text.indexOf('\n', at);
    if (lineEnd < 0) { break; }
    var line = text.slice(at, lineEnd);
    if (/^ {0,3}(```|~~~)/.test(line)) { inFence = !inFence; }
    else if (!inFence && at > from && line.trim() === '') {
      var own = lineEnd + 1 < text.length ? startsOwnBlock(text, lineEnd + 1) : null;
      if (own === null) { return null; }
      if (own) { return { end: lineEnd + 1, fenced: inFence }; }
    }
    at = lineEnd + 1;
  }
  return null;
}
function resetDrawnBlocks(element) {
  var body = element._body;
  body.textContent = '';
  element._settled = document.createElement('div'); element._settled.className = 'settled';
  element._tail = document.createElement('div'); element._tail.className = 'tail';
  body.appendChild(element._settled); body.appendChild(element._tail);
  element._settledLength = 0; element._settledText = ''; element._fenced = false; element._tailCost = 0; element._plainFrames = 0;
}
function drawMarkdownIncrementally(element) {
  var started = performance.now();
  if (!element._settled || !element._raw.startsWith(element._settledText)) { resetDrawnBlocks(element); }
  var next = nextBlockEnd(element._raw, element._settledLength, element._fenced);
  while (next && performance.now() - started < frameBudgetMs) {
    var block = document.createElement('div'); block.className = 'block';
    block.appendChild(finishMarkdown(markdown(element._raw.slice(element._settledLength, next.end))));
    element._settled.appendChild(block);
    element._settledLength = next.end; element._fenced = next.fenced;
    next = nextBlockEnd(element._raw, element._settledLength, element._fenced);
  }
  element._settledText = element._raw.slice(0, element._settledLength);
  var open = element._raw.slice(element._settledLength);
  var tail = element._tail;
  var fits = performance.now() - started + element._tailCost <= frameBudgetMs;
  if (!next && (fits || element._plainFrames >= plainTailFrames)) {
    var tailStarted = performance.now();
    tail.textContent = ''; tail.classList.remove('plain');
    tail.appendChild(finishMarkdown(markdown(open)));
    element._tailCost = performance.now() - tailStarted; element._plainFrames = 0;
  } else {
    tail.textContent = open; tail.classList.add('plain');
    element._plainFrames += 1;
    markDirty(element);
  }
}
function initTranscriptScrolling() {
  transcript().addEventListener('scroll', function () { render.stick = atBottom(); if (render.stick) { $('jumpLatest').hidden = true; } }, { passive: true });
  $('jumpLatest').addEventListener('click', scrollToLatest);
  transcript().addEventListener('click', function (event) {
    var asset = event.target.closest && event.target.closest('.asset');
    if (asset) { callBridge('openasset', asset.dataset.asset || asset.textContent); }
  });
}

// ---- messages ----
function makeMessage(kind, text, isMarkdown) {
  var element = document.createElement('div');
  element.className = 'msg ' + kind;
  var body = document.createElement('div'); body.className = 'body';
  element.appendChild(body);
  element._body = body; element._raw = text || ''; element._markdown = !!isMarkdown;
  element.dataset.raw = element._raw;
  if (kind === 'assistant' || kind === 'user') { addCopyButton(element, function () { return element._raw; }); }
  return element;
}
function addMessage(kind, text, isMarkdown, target) {
  var element = makeMessage(kind, text, isMarkdown);
  if (isMarkdown) { renderMarkdownInto(element._body, element._raw); } else { element._body.textContent = element._raw; }
  append(element, target);
  return element;
}
function append(element, target) {
  var parent = target || transcript();
  if (!target && render.working && render.working.parentNode === parent) { parent.insertBefore(element, render.working); }
  else { parent.appendChild(element); }
  if (!target) { afterContent(); }
}
function appendText(element, text) { element._raw += text; markDirty(element); afterContent(); }
function setText(element, text) { element._raw = text; element._dirty = false; drawMessage(element); afterContent(); }
function clearTranscript() {
  transcript().textContent = '';
  clearRetry();
  render.dirty = []; render.stream = null; render.thinking = null; render.tools = {}; render.todos = null; render.working = null;
  if (render.lazy) { render.lazy.disconnect(); render.lazy = null; }
  render.stick = true; $('jumpLatest').hidden = true;
}
// The "working" line between the start of a run and its first output.
function setWorking(on) {
  if (on && !render.working && !render.retry) {
    render.working = document.createElement('div'); render.working.className = 'working'; render.working.textContent = 'Sorvan is working';
    transcript().appendChild(render.working); afterContent();
  } else if (!on && render.working) { render.working.remove(); render.working = null; }
}
// A model call that failed and is retried after a wait: counted down in place of the "working" line,
// which comes back when the wait is over and the next attempt runs.
function showRetry(event) {
  clearRetry();
  var line = document.createElement('div'); line.className = 'retrying'; line.setAttribute('role', 'status');
  var until = (event.received_at || Date.now()) + Math.max(0, Number(event.delay_ms) || 0);
  var reason = (event.error_type || 'error') + (event.status ? ', HTTP ' + event.status : '');
  var attempt = event.max_retries ? ' (retry ' + event.attempt + ' of ' + event.max_retries + ')' : '';
  var tick = function () {
    var left = Math.ceil((until - Date.now()) / 1000);
    if (left <= 0) { clearRetry(); setWorking(state.running); return; }
    line.textContent = 'The model call failed (' + reason + '); retrying in ' + left + ' s' + attempt;
  };
  render.retry = { line: line, timer: setInterval(tick, 200) };
  tick();
  if (render.retry) { append(line); }
}
function clearRetry() {
  if (!render.retry) { return; }
  clearInterval(render.retry.timer); render.retry.line.remove(); render.retry = null;
}
function liveHasOutput() {
  return state.live.events.some(function (pair) { return /^(text_|thinking|tool_|question|plan_ready|todos|error)/.test(pair[0]); });
}
// What the user typed, without the references block the host puts in front of the model's copy;
// an approved plan shows as one short line instead of the prompt that carries it.
var planPrefix = 'Implement this approved plan. The plan file is at ';
function shownUserText(text) {
  text = String(text || '').replace(/^<references>[\s\S]*?<\/references>\s*/, '');
  if (text.indexOf(planPrefix) === 0) {
    var path = text.slice(planPrefix.length).split('\n')[0].replace(/\.$/, '');
    return 'Approved the plan (' + path.replace(/^.*[\/\\]/, '') + ')';
  }
  return text;
}

// ---- tool cards ----
function targetOf(args) {
  if (!args || typeof args !== 'object') { return ''; }
  var keys = Object.keys(args);
  for (var i = 0; i < keys.length; ++i) { var v = args[keys[i]]; if (typeof v === 'string' && v.indexOf('/Game/') === 0) { return v; } }
  for (var j = 0; j < keys.length; ++j) { if (/path|asset|blueprint|material|name/i.test(keys[j]) && typeof args[keys[j]] === 'string') { return args[keys[j]]; } }
  return '';
}
function isFailed(result) {
  if (typeof result === 'string') { var parsed = parseJson(result, null); if (!parsed || typeof parsed !== 'object') { return false; } result = parsed; }
  if (!result || typeof result !== 'object') { return false; }
  if (result.success === false) { return true; }
  return Object.keys(result).some(function (key) { var v = result[key]; return v && typeof v === 'object' && isFailed(v); });
}
function formatDuration(ms) { return ms < 1000 ? ms + ' ms' : (ms / 1000).toFixed(1) + ' s'; }
function toolCard(step, tool, args, target) {
  var card = document.createElement('div'); card.className = 'msg tool running';
  var details = document.createElement('details');
  var summary = document.createElement('summary');
  var name = document.createElement('span'); name.className = 'name'; name.textContent = tool;
  var where = document.createElement('span'); where.className = 'target'; where.textContent = targetOf(args); where.title = where.textContent;
  var status = document.createElement('span'); status.className = 'state'; status.textContent = 'running';
  var duration = document.createElement('span'); duration.className = 'duration';
  summary.appendChild(name); summary.appendChild(where); summary.appendChild(status); summary.appendChild(duration);
  var box = document.createElement('div'); box.className = 'details';
  var argsPre = document.createElement('pre'); argsPre.className = 'args'; argsPre.textContent = typeof args === 'string' ? args : JSON.stringify(args, null, 2);
  var result = document.createElement('pre'); result.className = 'result'; result.textContent = '…';
  box.appendChild(argsPre); box.appendChild(result);
  details.appendChild(summary); details.appendChild(box); card.appendChild(details);
  card._started = Date.now();
  render.tools[step] = card;
  append(card, target);
  return card;
}
function toolResult(step, result, isError, timed) {
  var card = render.tools[step];
  if (!card) { return; }
  var text = typeof result === 'string' ? result : JSON.stringify(result, null, 2);
  card.querySelector('.result').textContent = text;
  var failed = !!isError || isFailed(result);
  card.classList.remove('running'); card.classList.add(failed ? 'failed' : 'done');
  card.querySelector('.state').textContent = failed ? 'failed' : 'done';
  if (timed) { card.querySelector('.duration').textContent = formatDuration(Date.now() - card._started); }
}
function settleRunningTools(label) {
  Object.keys(render.tools).forEach(function (step) {
    var card = render.tools[step];
    if (card.classList.contains('running')) { card.classList.remove('running'); card.classList.add('failed'); card.querySelector('.state').textContent = label; }
  });
}

// ---- other cards ----
function todosCard(todos, target) {
  var card = !target && render.todos && render.todos.isConnected ? render.todos : null;
  if (!card) { card = makeMessage('assistant todos', '', false); append(card, target); }
  card._body.textContent = '';
  (todos || []).forEach(function (todo) {
    var line = document.createElement('div');
    line.className = 'todo' + (todo.status === 'completed' ? ' done' : todo.status === 'in_progress' ? ' active' : '');
    line.textContent = (todo.status === 'completed' ? '✓ ' : todo.status === 'in_progress' ? '▶ ' : '○ ') + (todo.content || todo.text || '');
    card._body.appendChild(line);
  });
  if (!target) { render.todos = card; }
  return card;
}
// One answer per question: picking an option replaces the earlier pick; typing replaces the pick.
function questionCard(event) {
  var card = makeMessage('assistant question', '', false);
  var answers = {}; var controls = [];
  (event.questions || []).forEach(function (q, index) {
    var key = q.question || ('q' + index);
    var label = document.createElement('div'); label.className = 'q'; label.textContent = key; card._body.appendChild(label);
    var options = document.createElement('div'); options.className = 'options'; options.setAttribute('role', 'radiogroup');
    var buttons = [];
    var free = document.createElement('input'); free.placeholder = 'Your answer';
    (q.options || []).forEach(function (option) {
      var text = typeof option === 'string' ? option : (option.label || JSON.stringify(option));
      var button = document.createElement('button'); button.type = 'button'; button.textContent = text;
      button.setAttribute('role', 'radio'); button.setAttribute('aria-checked', 'false');
      button.addEventListener('click', function () {
        answers[key] = text; free.value = '';
        buttons.forEach(function (other) { other.setAttribute('aria-checked', other === button ? 'true' : 'false'); });
      });
      buttons.push(button); controls.push(button); options.appendChild(button);
    });
    free.addEventListener('input', function () {
      answers[key] = free.value;
      buttons.forEach(function (other) { other.setAttribute('aria-checked', 'false'); });
    });
    controls.push(free);
    card._body.appendChild(options); card._body.appendChild(free);
  });
  var submit = document.createElement('button'); submit.className = 'primary'; submit.textContent = 'Answer'; submit.type = 'button';
  controls.push(submit);
  submit.addEventListener('click', function () {
    controls.forEach(function (control) { control.disabled = true; });
    card.classList.add('answered');
    callBridge('answerquestion', event.question_id || '', JSON.stringify(answers));
  });
  var row = document.createElement('div'); row.className = 'row'; row.appendChild(submit); card._body.appendChild(row);
  append(card);
}
function planCard(event) {
  var card = addMessage('assistant plan', event.plan || '', true);
  var title = document.createElement('h4'); title.textContent = event.title || 'Plan'; card.insertBefore(title, card.firstChild);
  var row = document.createElement('div'); row.className = 'row';
  var approve = document.createElement('button'); approve.className = 'primary'; approve.textContent = 'Approve and build';
  approve.addEventListener('click', function () { approve.disabled = true; callBridge('buildplan', event.file_path || ''); });
  var open = document.createElement('button'); open.textContent = 'Open plan';
  open.addEventListener('click', function () { callBridge('getplaneditor').then(function (editor) { callBridge('openplanineditor', event.file_path || '', editor || ''); }); });
  row.appendChild(approve); row.appendChild(open); card.appendChild(row);
}
function errorCard(event, target, replayed) {
  var card = makeMessage('error', '', false);
  var message = document.createElement('div'); message.className = 'message'; message.textContent = event.message || event.error || 'Error';
  card._body.appendChild(message);
  var suggestions = (event.suggestions || []).map(function (s) { return typeof s === 'string' ? s : (s && (s.text || s.message)) || ''; }).filter(Boolean);
  if (suggestions.length) {
    var list = document.createElement('ul');
    suggestions.forEach(function (s) { var li = document.createElement('li'); li.textContent = s; list.appendChild(li); });
    card._body.appendChild(list);
  }
  var row = document.createElement('div'); row.className = 'row';
  var noKey = event.code === 'no_api_key' || event.error_code === 'no_api_key';
  if (noKey) {
    var open = document.createElement('button'); open.textContent = 'Open Settings';
    open.addEventListener('click', openSettings);
    row.appendChild(open);
    // The message the user typed goes back into the composer instead of being lost.
    if (!replayed && state.lastSent && !$('composer').value) { restoreComposer(state.lastSent); }
  } else if (!replayed && state.lastSent) {
    var sent = state.lastSent;
    var retry = document.createElement('button'); retry.textContent = 'Retry';
    retry.addEventListener('click', function () { retry.disabled = true; sendMessage(sent); });
    row.appendChild(retry);
  }
  if (row.firstChild) { card._body.appendChild(row); }
  append(card, target);
  return card;
}
function markStopped() {
  var holder = render.answer && render.answer.isConnected ? render.answer : addMessage('assistant', '', false);
  var marker = document.createElement('div'); marker.className = 'stopped'; marker.textContent = 'Stopped';
  holder.appendChild(marker);
}
function lastMessage() {
  var last = transcript().lastElementChild;
  return last && last === render.working ? last.previousElementSibling : last;
}
function lastOfKind(kind) {
  var all = transcript().querySelectorAll('.msg.' + kind);
  return all.length ? all[all.length - 1] : null;
}

function endStream() {
  var stream = render.stream;
  render.stream = null;
  if (stream) { drawMessage(stream); }
}

// ---- one live event ----
function applyEvent(type, event) {
  if (type !== 'user' && type !== 'session_start' && type !== 'token_stats') { setWorking(false); clearRetry(); }
  switch (type) {
    case 'user': render.answer = null; addMessage('user', shownUserText(event), false); titleActiveTab(shownUserText(event)); setWorking(state.running); break;
    case 'text_start': render.stream = render.answer = addMessage('assistant', '', true); break;
    case 'text_delta':
      if (!render.stream) { render.stream = render.answer = addMessage('assistant', '', true); }
      appendText(render.stream, event.text || ''); break;
    case 'text_discard':
      // The failed attempt's reasoning goes with its text: the thinking that trails the transcript.
      if (render.stream) { render.stream.remove(); }
      for (var last = lastMessage(); last && last.classList.contains('thinking'); last = lastMessage()) { last.remove(); }
      render.stream = null; render.thinking = null; break;
    case 'text_end': endStream(); break;
    case 'thinking_delta':
      if (!render.thinking) { render.thinking = addMessage('thinking', '', false); }
      appendText(render.thinking, event.text || ''); break;
    case 'thinking':
      if (render.thinking) { setText(render.thinking, event.text || ''); } else { addMessage('thinking', event.text || '', false); }
      render.thinking = null; break;
    case 'tool_call': render.thinking = null; endStream(); toolCard(event.step, event.tool || 'tool', event.args); break;
    case 'tool_result': toolResult(event.step, event.result, false, true); break;
    case 'question': questionCard(event); break;
    case 'todos': todosCard(event.todos); break;
    case 'plan_ready': planCard(event); break;
    case 'retry': showRetry(event); break;
    case 'error': errorCard(event); settleRunningTools('failed'); break;
    case 'done':
      endStream();
      if (event.status === 'aborted') { markStopped(); settleRunningTools('stopped'); }
      render.stream = null; render.thinking = null; break;
    default: break;
  }
}

// ---- replay of a stored conversation ----
// The newest entries are drawn at once, the last few of them as Markdown; the older ones follow in
// small steps above them, so a long conversation is usable at once and no step holds the page for
// long. The other texts become Markdown when they come near the view.
var replayChunk = 60;
var replayEagerEntries = 30;
var replayOlderStep = 100;
function resultsOf(entries) {
  var results = {};
  entries.forEach(function (entry) {
    if (entry.type === 'tool_result_message') {
      (entry.results || entry.content || []).forEach(function (block) { if (block && block.tool_use_id) { results[block.tool_use_id] = block; } });
    }
  });
  return results;
}
function replayEntries(entries, target, results, eager) {
  entries.forEach(function (entry) {
    if (entry.type === 'user_message') { if (!entry.synthetic) { addMessage('user', shownUserText(typeof entry.content === 'string' ? entry.content : ''), false, target); } return; }
    if (entry.type === 'error') { errorCard(entry, target, true); return; }
    if (entry.type !== 'assistant_message') { return; }
    (Array.isArray(entry.content) ? entry.content : []).forEach(function (block) {
      if (block.type === 'text') {
        var message = makeMessage('assistant', block.text || '', true);
        if (eager) { renderMarkdownInto(message._body, message._raw); } else { message._body.textContent = message._raw; message._lazy = true; }
        target.appendChild(message);
      } else if (block.type === 'thinking') { addMessage('thinking', block.thinking || block.text || '', false, target); }
      else if (block.type === 'tool_use') {
        if (block.name === 'update_todos' && block.input && Array.isArray(block.input.todos)) { todosCard(block.input.todos, target); return; }
        var card = toolCard(block.id, block.name, block.input, target);
        var answer = results[block.id];
        if (answer) { toolResult(block.id, typeof answer.content === 'string' ? answer.content : JSON.stringify(answer.content), answer.is_error, false); }
        else { card.classList.remove('running'); card.classList.add('failed'); card.querySelector('.state').textContent = 'not run'; }
      }
    });
  });
}
function lazyObserver() {
  if (!render.lazy) {
    render.lazy = new IntersectionObserver(function (seen) {
      seen.forEach(function (item) {
        if (item.isIntersecting && item.target._lazy) { item.target._lazy = false; renderMarkdownInto(item.target._body, item.target._raw); render.lazy.unobserve(item.target); }
      });
    }, { root: transcript(), rootMargin: '800px 0px' });
  }
  return render.lazy;
}
function observeLazyIn(fragment) {
  var observer = lazyObserver();
  Array.prototype.forEach.call(fragment.children, function (element) { if (element._lazy) { observer.observe(element); } });
}
function replayOlder(entries, results, generation) {
  if (generation !== render.generation || !entries.length) { return; }
  var start = Math.max(0, entries.length - replayOlderStep);
  var fragment = document.createDocumentFragment();
  replayEntries(entries.slice(start), fragment, results, false);
  var older = [];
  Array.prototype.forEach.call(fragment.children, function (element) { older.push(element); element.classList.add('older'); });
  var box = transcript(); var before = box.scrollHeight; var top = box.scrollTop;
  box.insertBefore(fragment, box.firstChild);
  // What the reader looks at stays where it is.
  box.scrollTop = top + (box.scrollHeight - before);
  older.forEach(function (element) { if (element._lazy) { lazyObserver().observe(element); } });
  setTimeout(function () { replayOlder(entries.slice(0, start), results, generation); }, 0);
}
// The entries that the live run does not draw itself: while a run of this conversation is under way,
// the file's copy of it (from its user message on) is left to the live record.
function entriesBeforeLiveRun(entries) {
  var liveUser = state.live.events.length && state.live.events[0][0] === 'user' ? shownUserText(state.live.events[0][1]) : null;
  if (!state.view.readDuringRun || liveUser === null) { return entries; }
  for (var index = entries.length - 1; index >= 0; --index) {
    var entry = entries[index];
    if (entry.type === 'user_message' && !entry.synthetic) {
      return shownUserText(entry.content) === liveUser ? entries.slice(0, index) : entries;
    }
  }
  return entries;
}
function liveRunBelongsHere() {
  return state.running && state.live.events.length > 0 && (!state.live.session || state.live.session === state.view.id);
}
function renderConversation() {
  clearTranscript();
  render.generation = (render.generation || 0) + 1;
  var live = liveRunBelongsHere();
  var entries = live ? entriesBeforeLiveRun(state.view.entries) : state.view.entries;
  var results = resultsOf(entries);
  var split = Math.max(0, entries.length - replayChunk);
  var eagerFrom = Math.max(split, entries.length - replayEagerEntries);
  var fragment = document.createDocumentFragment();
  replayEntries(entries.slice(split, eagerFrom), fragment, results, false);
  replayEntries(entries.slice(eagerFrom), fragment, results, true);
  observeLazyIn(fragment);
  transcript().appendChild(fragment);
  var todos = transcript().querySelectorAll('.todos');
  render.todos = todos.length ? todos[todos.length - 1] : null;
  if (live) { state.live.events.forEach(function (pair) { applyEvent(pair[0], pair[1]); }); }
  else { state.view.held.forEach(function (pair) { applyEvent(pair[0], pair[1]); }); }
  state.view.held = [];
  if (state.running && live && !liveHasOutput()) { setWorking(true); }
  flush();
  scrollToLatest();
  var generation = render.generation;
  setTimeout(function () { replayOlder(entries.slice(0, split), results, generation); }, 0);
}
