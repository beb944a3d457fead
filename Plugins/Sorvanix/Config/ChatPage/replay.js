// Replay of a stored conversation. Its entries become items: what one entry draws (the "Stopped" mark
// of a stopped run goes with the item before it, where the live page showed it). Only the items near
// the view are in the page, between two gaps that stand for the others at their measured height (or,
// for one never drawn, an estimate): however long the conversation, the page holds a few screens of
// elements, and every entry is reached by scrolling, the first at once by scrolling to the top. While
// items come and go around the view, the browser keeps what the reader looks at in place (scroll
// anchoring; a gap is never its anchor).
// Each entry's shape is checked before it is drawn, and each is drawn on its own: one that cannot be
// drawn is skipped and marked in its place, and said in the log; the others are drawn.

// The conversation shown (storedConversation), the items drawn ([lo, hi)), the gaps and their heights.
var replay = { stored: null, count: 0, heights: null, sums: null, lo: 0, hi: 0, top: null, bottom: null, frame: 0, timer: 0 };
var lazyPreviewChars = 4096;
// How far beyond the view items are drawn, and how far beyond it drawn ones are kept, in views.
var windowDrawViews = 1;
var windowKeepViews = 2;
// Items drawn in one step at most; the rest follow in the next frame.
var windowStepItems = 300;
// Odd entries named in the log, at most; the rest are counted.
var oddLoggedEntries = 20;

// ---- shapes: what the replay reads of each kind of entry and block ----
// A field's kind, "?" when it may be missing.
var entryFields = {
  user_message: { content: 'text?', images: 'list?' },
  assistant_message: { content: 'list?' },
  tool_result_message: { results: 'list?', content: 'list?' },
  error: { message: 'text?', error: 'text?', suggestions: 'list?' },
  session_meta: { status: 'text?' }
};
var blockFields = {
  text: { text: 'text' },
  thinking: { thinking: 'text?', text: 'text?' },
  tool_use: { name: 'text', id: 'text?', input: 'object?' }
};
function isObject(value) { return !!value && typeof value === 'object' && !Array.isArray(value); }
var fieldKinds = { text: function (value) { return typeof value === 'string'; }, list: Array.isArray, object: isObject };
// The tables as checks, [name, test, may be missing], made once: a long conversation is checked entry by entry.
function checksOf(table) {
  var checks = {};
  Object.keys(table).forEach(function (kind) {
    checks[kind] = Object.keys(table[kind]).map(function (name) {
      var want = table[kind][name];
      return [name, fieldKinds[want.replace('?', '')], want.slice(-1) === '?'];
    });
  });
  return checks;
}
var entryChecks = checksOf(entryFields);
var blockChecks = checksOf(blockFields);
function kindOf(value) {
  if (value === null) { return 'null'; }
  if (Array.isArray(value)) { return 'a list'; }
  return { string: 'a text', number: 'a number', boolean: 'true or false', object: 'an object' }[typeof value] || typeof value;
}
// What is wrong with the fields of `owner`, as the end of a phrase ("whose content is a number"), or ''.
function fieldProblem(owner, checks) {
  for (var index = 0; checks && index < checks.length; ++index) {
    var value = owner[checks[index][0]];
    if (value === undefined ? !checks[index][2] : !checks[index][1](value)) {
      return 'whose ' + checks[index][0] + ' is ' + (value === undefined ? 'missing' : kindOf(value));
    }
  }
  return '';
}
function named(kind) { return (/^[aeio]/i.test(kind) ? 'an ' : 'a ') + kind; }
function entryProblem(entry) {
  if (!isObject(entry)) { return 'an entry that is ' + kindOf(entry); }
  if (typeof entry.type !== 'string') { return 'an entry without a type'; }
  var wrong = fieldProblem(entry, entryChecks[entry.type]);
  return wrong ? named(entry.type) + ' ' + wrong : '';
}
function blockProblem(block, ownerType) {
  if (!isObject(block)) { return 'a block of ' + named(ownerType) + ' that is ' + kindOf(block); }
  if (typeof block.type !== 'string') { return 'a block of ' + named(ownerType) + ' without a type'; }
  var wrong = fieldProblem(block, blockChecks[block.type]);
  return wrong ? 'a ' + block.type + ' block ' + wrong : '';
}
var noParts = [];
// The entry's blocks or tool results: what the replay walks.
function partsOf(entry) {
  if (entry.type === 'assistant_message') { return entry.content || noParts; }
  return entry.type === 'tool_result_message' ? (entry.results || entry.content || noParts) : noParts;
}
// What cannot be drawn of a part of a well-formed entry: its problems joined, or ''.
function partsProblem(entry) {
  var parts = partsOf(entry); var found = '';
  for (var index = 0; index < parts.length; ++index) {
    var problem = blockProblem(parts[index], entry.type);
    if (problem) { found += (found ? '; ' : '') + problem; }
  }
  return found;
}
function skippedMark(problem, index) {
  var mark = document.createElement('div'); mark.className = 'msg skipped'; mark.setAttribute('role', 'note');
  mark.textContent = 'Not shown: ' + showBidiControls(problem) + ' (entry ' + (index + 1) + ' of the conversation).';
  return mark;
}
// Each entry is named once, however often it is drawn again.
function logOdd(stored, problem, index) {
  if (stored.logged[index]) { return; }
  stored.logged[index] = true;
  if (++stored.loggedCount <= oddLoggedEntries) { console.error('Conversation entry ' + (index + 1) + ' cannot be shown: ' + problem); }
}

// ---- items: a stored conversation, made as its parts come in ----
// The entries, their items (the entries each draws, [first, end), and the problem of an item that
// only marks an odd entry), the tool results by the id of the call they answer, and each item's
// height until it is drawn. A load makes them part by part, so its last part hands over a
// conversation ready to draw.
function storedConversation() { return { entries: [], first: [], end: [], problem: {}, results: {}, heights: [], logged: {}, loggedCount: 0 }; }
function addEntries(stored, entries) {
  var charsPerLine = Math.max(20, Math.floor((transcript().clientWidth - 40) / 7.2));
  for (var at = 0; at < entries.length; ++at) { addEntry(stored, entries[at], charsPerLine); }
  return stored;
}
var drawnBlockTypes = { text: true, thinking: true, tool_use: true };
function drawsSomething(entry) {
  switch (entry.type) {
    case 'user_message': return !entry.synthetic;
    case 'assistant_message': return (entry.content || noParts).some(function (block) { return drawnBlockTypes[block.type] === true; });
    case 'error': return true;
    case 'session_meta': return entry.status === 'aborted';
    default: return false;
  }
}
// An entry that cannot be drawn whole is an item of its own that marks it, and so is a tool result
// entry part of which cannot be read (it draws nothing else); an answer with parts that cannot be
// drawn marks them among the others; a stopped run's mark goes with the item before it.
function addEntry(stored, entry, charsPerLine) {
  var index = stored.entries.push(entry) - 1;
  var whole = entryProblem(entry);
  var parts = whole ? '' : partsProblem(entry);
  if (whole || parts) { logOdd(stored, whole || parts, index); }
  if (!whole && entry.type === 'tool_result_message') { collectResults(entry, stored.results); }
  var last = stored.first.length - 1;
  if (whole || (parts && entry.type === 'tool_result_message')) {
    stored.problem[last + 1] = whole || parts;
    stored.first.push(index); stored.end.push(index + 1); stored.heights.push(messageFramePx + lineHeightPx);
  } else if (entry.type === 'session_meta' && entry.status === 'aborted' && last >= 0 && !stored.problem[last]) {
    stored.end[last] = index + 1; stored.heights[last] += messageFramePx;
  } else if (parts || drawsSomething(entry)) {
    stored.first.push(index); stored.end.push(index + 1); stored.heights.push(estimateEntry(entry, charsPerLine));
  }
}
function collectResults(entry, results) {
  var parts = partsOf(entry);
  for (var index = 0; index < parts.length; ++index) {
    var block = parts[index];
    if (isObject(block) && typeof block.tool_use_id === 'string') { results[block.tool_use_id] = block; }
  }
}
// An item's height before it is drawn: its lines at the transcript's width, and the frame of each message.
var lineHeightPx = 19;
var messageFramePx = 26;
function textHeight(text, charsPerLine) {
  if (typeof text !== 'string') { return messageFramePx + lineHeightPx; }
  var count = 0;
  for (var from = 0; from <= text.length;) {
    var end = text.indexOf('\n', from); if (end < 0) { end = text.length; }
    count += Math.max(1, Math.ceil((end - from) / charsPerLine));
    from = end + 1;
  }
  return count * lineHeightPx + messageFramePx;
}
function estimateEntry(entry, charsPerLine) {
  switch (entry.type) {
    case 'user_message': return textHeight(entry.content, charsPerLine);
    case 'error': return 2 * messageFramePx + lineHeightPx * (entry.suggestions || noParts).length;
    case 'session_meta': return messageFramePx;
    case 'assistant_message': break;
    default: return 0;
  }
  var height = 0; var blocks = entry.content || noParts;
  for (var at = 0; at < blocks.length; ++at) {
    var block = blocks[at];
    if (!isObject(block)) { height += messageFramePx; }
    else if (block.type === 'text') { height += textHeight(block.text, charsPerLine); }
    else if (block.type === 'thinking') { height += textHeight(block.thinking || block.text, charsPerLine); }
    else if (block.type === 'tool_use') { height += messageFramePx + 8; }
  }
  return height;
}

// ---- drawing one item ----
function drawItem(index) {
  var stored = replay.stored;
  var box = document.createElement('div'); box.className = 'entry';
  if (stored.problem[index]) { box.appendChild(skippedMark(stored.problem[index], stored.first[index])); return box; }
  for (var at = stored.first[index]; at < stored.end[index]; ++at) { drawGuarded(box, at, replayEntry, at); }
  return box;
}
// Draws one entry, or one part of it, into target; what fails is taken out again and marked instead.
function drawGuarded(target, index, draw, what) {
  var before = target.childNodes.length;
  try { draw(what, target); } catch (error) {
    while (target.childNodes.length > before) { target.removeChild(target.lastChild); }
    var problem = 'a part that failed to draw (' + (error && error.message || error) + ')';
    logOdd(replay.stored, problem, index);
    target.appendChild(skippedMark(problem, index));
  }
}
function replayEntry(index, target) {
  var entry = replay.stored.entries[index];
  if (entry.type === 'user_message') { if (!entry.synthetic) { userMessage(entry.content || '', (entry.images || []).length, target); } return; }
  if (entry.type === 'error') { errorCard(entry, target, true); return; }
  if (entry.type === 'session_meta') { if (entry.status === 'aborted') { replayStopped(target); } return; }
  if (entry.type !== 'assistant_message') { return; }
  (entry.content || []).forEach(function (block) {
    var problem = blockProblem(block, entry.type);
    if (problem) { target.appendChild(skippedMark(problem, index)); return; }
    drawGuarded(target, index, replayBlock, block);
  });
}
function replayBlock(block, target) {
  if (block.type === 'text') {
    var message = makeMessage('assistant', block.text, true);
    drawLazily(message);
    target.appendChild(message);
  } else if (block.type === 'thinking') { addMessage('thinking', block.thinking || block.text || '', false, target); }
  else if (block.type === 'tool_use') {
    if (block.name === 'update_todos' && block.input && Array.isArray(block.input.todos)) { todosCard(block.input.todos, target); return; }
    var card = toolCard(block.id, block.name, block.input, target);
    var answer = typeof block.id === 'string' ? replay.stored.results[block.id] : undefined;
    var answerText = !answer ? '' : typeof answer.content === 'string' ? answer.content : answer.content === undefined ? '' : JSON.stringify(answer.content);
    if (answer) { showToolResult(card, answerText, answer.is_error, false); }
    else { card.classList.remove('running'); card.classList.add('failed'); card.querySelector('.state').textContent = 'not run'; }
    replayInteraction(block, answer && !answer.is_error ? parseJson(answerText, null) : null, target);
  }
}
// The question the run asked, with the answers it got, and the plan it offered, as the run showed them.
function replayInteraction(block, result, target) {
  var input = block.input || {};
  if (block.name === 'ask_user' && Array.isArray(input.questions)) {
    questionCard({ questions: input.questions }, target, result && result.answered ? result.answers || {} : null);
  } else if (block.name === 'exit_plan_mode' && result && result.success !== false && result.file_path) {
    var body = input.body || input.plan || '';
    planCard({ title: input.title && String(input.title).trim() ? input.title : planTitleOf(body), plan: body, file_path: result.file_path }, target);
  }
}
// A run that was stopped ends with the mark the live page showed, under what it had written.
function replayStopped(target) {
  var last = target.lastElementChild;
  var holder = last && last.classList.contains('assistant') && !last.classList.contains('question') && !last.classList.contains('plan') ? last : null;
  if (holder && holder.querySelector('.stopped')) { return; }
  if (!holder) { holder = addMessage('assistant', '', false, target); }
  var marker = document.createElement('div'); marker.className = 'stopped'; marker.textContent = 'Stopped';
  holder.appendChild(marker);
}

// ---- Markdown of replayed texts, near the view ----
// A replayed text shows its beginning as plain text until it comes near the view; then it becomes
// Markdown, a frame's time of texts at a time, the newest seen first.
function drawLazily(message) {
  var raw = message._raw;
  setPlainText(message._body, raw.length > lazyPreviewChars ? raw.slice(0, lazyPreviewChars) + ' …' : raw);
  message._lazy = true;
}
function drawNow(message) {
  if (!message._lazy) { return; }
  message._lazy = false;
  if (render.lazy) { render.lazy.unobserve(message); }
  renderMarkdownInto(message._body, message._raw);
}
// The newest of the given texts as Markdown while the frame's time lasts (the newest one always).
function drawNewestNow(messages) {
  var started = performance.now();
  for (var index = messages.length - 1; index >= 0; --index) {
    if (index < messages.length - 1 && performance.now() - started > frameBudgetMs) { break; }
    drawNow(messages[index]);
  }
}
function lazyObserver() {
  if (!render.lazy) {
    render.lazy = new IntersectionObserver(function (seen) {
      seen.forEach(function (item) { if (item.isIntersecting && item.target._lazy) { render.lazyQueue.push(item.target); } });
      drawQueuedSoon();
    }, { root: transcript(), rootMargin: '800px 0px' });
    render.lazyQueue = [];
  }
  return render.lazy;
}
function drawQueuedSoon() {
  if (render.lazyStep || !render.lazyQueue.length) { return; }
  render.lazyStep = setTimeout(function () {
    noteUnreportedScroll();
    render.lazyStep = 0;
    // At least one text a step, however busy the machine.
    var started = performance.now();
    for (var drawn = 0; render.lazyQueue.length && (!drawn || performance.now() - started < frameBudgetMs);) {
      var message = render.lazyQueue.pop();
      if (message.isConnected) { drawNow(message); ++drawn; }
    }
    // What was drawn changed the heights the window keeps.
    followLatest();
    scheduleWindow();
    drawQueuedSoon();
  }, 0);
}
function lazyTextsIn(boxes) {
  var found = [];
  boxes.forEach(function (box) { Array.prototype.forEach.call(box.children, function (element) { if (element._lazy) { found.push(element); } }); });
  return found;
}

// ---- the window: the items near the view ----
// The heights of the items, as a tree of sums, so the item at a scroll position and the height of
// the items before one are found in a few steps however many there are.
function buildSums(heights) {
  var sums = new Float64Array(heights.length + 1);
  for (var index = 1; index <= heights.length; ++index) {
    sums[index] += heights[index - 1];
    var up = index + (index & -index);
    if (up <= heights.length) { sums[up] += sums[index]; }
  }
  return sums;
}
function setHeight(index, height) {
  var delta = height - replay.heights[index];
  if (!delta) { return; }
  replay.heights[index] = height;
  for (var at = index + 1; at < replay.sums.length; at += at & -at) { replay.sums[at] += delta; }
}
function heightBefore(count) {
  var sum = 0;
  for (var at = count; at > 0; at -= at & -at) { sum += replay.sums[at]; }
  return sum;
}
// The index of the item that holds the offset (the number of items that end at or before it).
function itemAt(offset) {
  var at = 0; var size = replay.heights.length;
  for (var step = 1 << Math.floor(Math.log2(Math.max(1, size))); step > 0; step >>= 1) {
    if (at + step <= size && replay.sums[at + step] <= offset) { at += step; offset -= replay.sums[at]; }
  }
  return at;
}
// The conversation as the page's stored part: the gaps, with nothing drawn yet.
function startReplay(stored) {
  replay.stored = stored; replay.count = stored.first.length;
  if (stored.loggedCount > oddLoggedEntries) { console.error((stored.loggedCount - oddLoggedEntries) + ' more entries of the conversation cannot be shown'); }
  if (!replay.count) { return; }
  replay.heights = Float64Array.from(stored.heights);
  replay.sums = buildSums(replay.heights);
  replay.lo = replay.hi = replay.count;
  replay.top = gap(); replay.bottom = gap();
  transcript().appendChild(replay.top); transcript().appendChild(replay.bottom);
  setGaps();
}
function gap() { var element = document.createElement('div'); element.className = 'gap'; element.setAttribute('aria-hidden', 'true'); return element; }
function endReplay() {
  cancelAnimationFrame(replay.frame); clearTimeout(replay.timer);
  replay.frame = 0; replay.timer = 0;
  replay.stored = null; replay.count = 0; replay.heights = null; replay.sums = null;
  replay.lo = replay.hi = 0; replay.top = replay.bottom = null;
}
function setGaps() {
  replay.top.style.height = heightBefore(replay.lo) + 'px';
  replay.bottom.style.height = Math.max(0, heightBefore(replay.count) - heightBefore(replay.hi)) + 'px';
}
function drawnBoxes() {
  var boxes = [];
  for (var element = replay.top.nextElementSibling; element && element !== replay.bottom; element = element.nextElementSibling) { boxes.push(element); }
  return boxes;
}
function scheduleWindow() {
  if (!replay.top || replay.frame) { return; }
  replay.frame = requestAnimationFrame(updateWindow);
  // A hidden page gets no frames.
  replay.timer = setTimeout(updateWindow, 250);
}
// Draws the items near the view and takes away those far from it; drawn items' heights are measured
// first, so the gaps stay true to what they stand for.
function updateWindow() {
  cancelAnimationFrame(replay.frame); clearTimeout(replay.timer);
  replay.frame = 0; replay.timer = 0;
  if (!replay.top || !replay.top.isConnected) { return; }
  noteUnreportedScroll();
  var box = transcript();
  var added = [];
  // Drawn items are seldom as tall as estimated: the view is looked at again after each step.
  for (var step = 0; step < 4; ++step) {
    drawnBoxes().forEach(function (drawn, offset) { setHeight(replay.lo + offset, drawn.offsetHeight); });
    var view = box.scrollTop - replay.top.offsetTop;
    var size = Math.max(box.clientHeight, 200);
    var around = function (views) { return [itemAt(view - views * size), Math.min(replay.count, itemAt(view + size + views * size) + 1)]; };
    var before = added.length;
    var more = moveWindow(around(windowDrawViews), around(windowKeepViews), added);
    setGaps();
    followLatest();
    if (more) { scheduleWindow(); break; }
    if (added.length === before) { break; }
  }
  observeLazyIn(added.filter(function (drawn) { return drawn.isConnected; }));
}
// Makes the drawn items cover `wanted`, keeping those within `kept`; true when more remain to draw.
function moveWindow(wanted, kept, added) {
  var boxes = drawnBoxes();
  if (wanted[1] <= replay.lo || wanted[0] >= replay.hi) {
    // Far from what is drawn: everything drawn goes, and drawing starts where the view is.
    boxes.forEach(dropBox);
    replay.lo = replay.hi = Math.min(wanted[0], replay.count);
    boxes = [];
  } else {
    var lo = Math.max(replay.lo, kept[0]); var hi = Math.min(replay.hi, kept[1]);
    boxes.slice(0, lo - replay.lo).forEach(dropBox);
    boxes.slice(hi - replay.lo).forEach(dropBox);
    replay.lo = lo; replay.hi = Math.max(lo, hi);
  }
  var budget = windowStepItems;
  var below = document.createDocumentFragment();
  for (; replay.hi < wanted[1] && budget > 0; --budget) { below.appendChild(addItem(replay.hi++, added)); }
  transcript().insertBefore(below, replay.bottom);
  var above = document.createDocumentFragment();
  for (; replay.lo > wanted[0] && budget > 0; --budget) { above.insertBefore(addItem(--replay.lo, added), above.firstChild); }
  transcript().insertBefore(above, replay.top.nextSibling);
  return budget === 0;
}
function addItem(index, added) {
  var drawn = drawItem(index);
  added.push(drawn);
  return drawn;
}
function dropBox(drawn) {
  if (render.lazy) { lazyTextsIn([drawn]).forEach(function (message) { render.lazy.unobserve(message); }); }
  drawn.remove();
}
function observeLazyIn(boxes) {
  var observer = lazyObserver();
  lazyTextsIn(boxes).forEach(function (message) { observer.observe(message); });
}

// ---- the conversation shown ----
function liveRunBelongsHere() {
  return state.running && state.live.events.length > 0 && (!state.live.session || state.live.session === state.view.id);
}
// Draws the conversation: its stored entries near the view, then what was heard of it that they do
// not hold (the run under way when they were read, and what came after), as it was heard. A problem
// the editor had reading it is said where it would be.
function showConversation(stored, after, problem) {
  clearTranscript();
  startReplay(stored);
  if (problem) { noticeCard(problem + ' Sorvan refuses messages sent in it: start a new conversation to go on.'); }
  after.forEach(function (pair) { applyEvent(pair[0], pair[1]); });
  if (runIsMine() && liveRunBelongsHere() && !liveHasOutput()) { setWorking(true); }
  flush();
  scrollToLatest();
  updateWindow();
  // The newest texts are read first: they become Markdown at once, as far as a frame's time allows.
  drawNewestNow(lazyTextsIn(replay.top ? drawnBoxes() : []));
  var todos = transcript().querySelectorAll('.todos');
  render.todos = todos.length ? todos[todos.length - 1] : null;
  updateWindow();
}
function noticeCard(text) {
  var card = makeMessage('notice', '', false); card.setAttribute('role', 'note');
  card._body.textContent = showBidiControls(text);
  append(card);
}
// A conversation the page failed to draw says so, and the log has why.
function showPageError(what, error) {
  console.error(what + ': ' + (error && error.stack || error));
  clearTranscript();
  noticeCard(what + ': ' + (error && error.message || error) + '.');
}
