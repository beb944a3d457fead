// The transcript: Markdown through marked and DOMPurify, tool cards, and the live run drawn at most
// once a frame (stored conversations are replayed by replay.js).
var render = { dirty: [], frame: 0, timer: 0, stick: true, stuckTop: 0, stream: null, thinking: null, tools: {}, todos: null, working: null, retry: null, lazy: null };

// ---- Markdown ----
function escapeHtml(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}
var markdown = (function () {
  var parser = new window.marked.Marked({ gfm: true, breaks: false, async: false });
  // The model's own HTML is shown as the text it is. An image is never loaded: its alt text and its
  // address are shown, the address as a link that opens in the system browser when it is a web one.
  parser.use({ renderer: {
    html: function (token) { return escapeHtml(token.text || token.raw || ''); },
    image: function (token) {
      var href = String(token.href || '');
      return '<span class="image">Image: ' + escapeHtml(token.text || 'no description') + ' (<a href="' + escapeHtml(href) + '">' + escapeHtml(href) + '</a>)</span>';
    } } });
  // A sanitiser of its own, set up once: reading the settings again on every call costs more than
  // drawing a small block.
  var purifier = window.DOMPurify(window);
  purifier.setConfig({ ALLOWED_TAGS: ['p', 'br', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'strong', 'em', 'del', 's', 'code', 'pre', 'blockquote',
    'ul', 'ol', 'li', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'a', 'span', 'input'], ALLOWED_ATTR: ['href', 'title', 'align', 'start', 'type', 'checked', 'disabled', 'class'],
    RETURN_DOM_FRAGMENT: true });
  // The only input a Markdown answer has is a task list's box, which cannot be changed.
  purifier.addHook('afterSanitizeAttributes', function (node) {
    if (node.nodeName === 'INPUT') { node.setAttribute('type', 'checkbox'); node.setAttribute('disabled', ''); }
  });
  return function (text) { return purifier.sanitize(parser.parse(showBidiControls(text))); };
})();
// Direction overrides and isolates in a text would reorder what the reader sees: they are shown as
// what they are instead.
var bidiControls = /[\u202A-\u202E\u2066-\u2069]/g;
function showBidiControls(text) {
  return String(text).replace(bidiControls, function (control) { return '\u27e8U+' + control.charCodeAt(0).toString(16).toUpperCase() + '\u27e9'; });
}
// Markdown that cannot be drawn (the parser gives up on a block nested thousands deep, or the page
// would) is drawn block by block; such a block is shown as its plain text, and the rest as Markdown.
// What the parser is given is bounded before it runs: its stack grows with the nesting of quotes and
// list items, and its time with the nesting and with the emphasis marks of one paragraph.
var maxNesting = 48;
var maxEmphasisMarks = 800;
var containerStart = /^ {0,3}(?:> ?|(?:[-*+]|\d{1,9}[.)])(?:[ \t]+|$))/;
var paragraphStart = /^ {0,3}(?:[-*+]\s|\d{1,9}[.)]\s|#|>|\|)/;
function tooHardToParse(text) {
  var inFence = false; var marks = 0;
  var lines = String(text).split('\n');
  for (var index = 0; index < lines.length; ++index) {
    var line = lines[index];
    if (/^ {0,3}(```|~~~)/.test(line)) { inFence = !inFence; marks = 0; continue; }
    if (inFence) { continue; }
    if (line.trim() === '' || paragraphStart.test(line)) { marks = 0; }
    if (nestingOf(line) > maxNesting) { return true; }
    for (var at = 0; at < line.length; ++at) {
      var code = line.charCodeAt(at);
      if (code === 42 || code === 95 || code === 126) { ++marks; }
    }
    if (marks > maxEmphasisMarks) { return true; }
  }
  return false;
}
// The containers a line opens (quote marks and list markers in a row) and those its indentation
// puts it in, counted up to just past the bound.
function nestingOf(line) {
  var blanks = 0; var width = 0;
  for (; blanks < line.length && (line.charCodeAt(blanks) === 32 || line.charCodeAt(blanks) === 9); ++blanks) { width += line.charCodeAt(blanks) === 9 ? 4 : 1; }
  var depth = Math.floor(width / 2); var rest = line.slice(blanks);
  for (var found = containerStart.exec(rest); found && depth <= maxNesting; found = containerStart.exec(rest)) {
    ++depth; rest = rest.slice(found[0].length);
  }
  return depth;
}
function drawnMarkdown(text) {
  var hidden = withoutLongRuns(text);
  var fragment;
  try { fragment = tooHardToParse(hidden.text) ? blockByBlock(hidden.text) : finishMarkdown(markdown(hidden.text)); }
  catch (error) { fragment = blockByBlock(hidden.text); }
  if (hidden.runs) { restoreLongRuns(fragment, hidden.runs); }
  breakLongWords(fragment);
  return fragment;
}
// A big table is drawn in steps after the rest: its first rows at once, the others a few at a time.
function markdownFragment(text) {
  var lines = text.length > tableStepRows * 8 ? text.split('\n') : null;
  var found = lines && findBigTable(lines);
  if (!found) { return drawnMarkdown(text); }
  var fragment = document.createDocumentFragment();
  var before = lines.slice(0, found.start).join('\n');
  if (before.trim()) { fragment.appendChild(drawnMarkdown(before)); }
  var filler = newTable(lines.slice(found.start, found.start + 2).join('\n') + '\n');
  fragment.appendChild(filler.holder);
  var rows = lines.slice(found.start + 2, found.end);
  addRows(filler, rows.slice(0, tableStepRows), Infinity);
  fillInSteps(filler, rows);
  var after = lines.slice(found.end).join('\n');
  if (after.trim()) { fragment.appendChild(markdownFragment(after)); }
  return fragment;
}
function blockByBlock(text) {
  var fragment = document.createDocumentFragment();
  splitBlocks(text).forEach(function (block) {
    var piece = document.createElement('div'); piece.className = 'block';
    try {
      if (tooHardToParse(block)) { throw new RangeError('too hard to parse'); }
      piece.appendChild(finishMarkdown(markdown(block)));
    } catch (error) { piece.className = 'block plain'; piece.textContent = showBidiControls(block); }
    fragment.appendChild(piece);
  });
  return fragment;
}
// The text's blocks: what stands between blank lines outside code fences.
function splitBlocks(text) {
  var blocks = []; var current = []; var inFence = false;
  String(text).split('\n').forEach(function (line) {
    if (/^ {0,3}(```|~~~)/.test(line)) { inFence = !inFence; }
    if (!inFence && line.trim() === '' && current.length) { blocks.push(current.join('\n')); current = []; return; }
    current.push(line);
  });
  if (current.length) { blocks.push(current.join('\n')); }
  return blocks;
}
// A word far longer than a line would be broken anywhere, which costs the browser time that grows
// with the square of its length: long words get a break opportunity every so many characters. A word
// of thousands of characters (an encoded value, say) is not Markdown: it is kept out of the parser,
// whose time also grows with its square, and shown as text broken at any character, in blocks that
// are laid out only near the view. Words are found in one pass over the text: a pattern for them
// would look at every character again from each position of a word.
var longWordChars = 64;
var longRunChars = 1024;
var runChunkChars = 2048;
var runMark = /\uE000(\d+)\uE001/g;
function isBlank(code) { return code === 32 || code === 10 || code === 9 || code === 13 || code === 12 || code === 11; }
// The [start, end) of each word of at least `min` characters.
function wordsOfAtLeast(text, min) {
  var found = []; var start = -1;
  for (var at = 0; at <= text.length; ++at) {
    if (at < text.length && !isBlank(text.charCodeAt(at))) { if (start < 0) { start = at; } continue; }
    if (start >= 0 && at - start >= min) { found.push([start, at]); }
    start = -1;
  }
  return found;
}
function hasWordLongerThan(text, max) {
  for (var at = 0, run = 0; at < text.length; ++at) {
    run = isBlank(text.charCodeAt(at)) ? 0 : run + 1;
    if (run > max) { return true; }
  }
  return false;
}
function withoutLongRuns(text) {
  if (text.length < longRunChars || text.indexOf('\uE000') >= 0) { return { text: text, runs: null }; }
  var found = wordsOfAtLeast(text, longRunChars);
  if (!found.length) { return { text: text, runs: null }; }
  var runs = []; var parts = []; var last = 0;
  found.forEach(function (range) {
    parts.push(text.slice(last, range[0]), '\uE000' + runs.length + '\uE001');
    runs.push(text.slice(range[0], range[1])); last = range[1];
  });
  parts.push(text.slice(last));
  return { text: parts.join(''), runs: runs };
}
function restoreLongRuns(root, runs) {
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
  var found = []; var node;
  while ((node = walker.nextNode())) { if (node.nodeValue.indexOf('\uE000') >= 0) { found.push(node); } }
  found.forEach(function (text) {
    var inPre = !!(text.parentNode.closest && text.parentNode.closest('pre'));
    var value = showBidiControls(text.nodeValue.replace(runMark, function (mark, index) { return runs[Number(index)]; }));
    text.parentNode.replaceChild(inPre ? document.createTextNode(value) : plainNodes(value), text);
  });
}
function breakLongWords(root) {
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
  var found = []; var node;
  while ((node = walker.nextNode())) {
    if (node.nodeValue.length > longWordChars && !(node.parentNode.closest && node.parentNode.closest('pre, .longrun')) && hasWordLongerThan(node.nodeValue, longWordChars)) { found.push(node); }
  }
  found.forEach(function (text) { text.parentNode.replaceChild(plainNodes(text.nodeValue), text); });
}
// The text with its long words made breakable and its very long ones in blocks.
function plainNodes(value) {
  var parts = document.createDocumentFragment(); var last = 0;
  wordsOfAtLeast(value, longRunChars).forEach(function (range) {
    if (range[0] > last) { parts.appendChild(withBreaks(value.slice(last, range[0]))); }
    parts.appendChild(longRunNode(value.slice(range[0], range[1])));
    last = range[1];
  });
  if (last < value.length) { parts.appendChild(withBreaks(value.slice(last))); }
  return parts;
}
function longRunNode(run) {
  var node = document.createElement('span'); node.className = 'longrun';
  appendRunChunks(node, run);
  return node;
}
function appendRunChunks(node, run) {
  for (var at = 0; at < run.length; at += runChunkChars) {
    var chunk = document.createElement('span'); chunk.className = 'chunk';
    chunk.textContent = run.slice(at, at + runChunkChars);
    node.appendChild(chunk);
  }
}
function withBreaks(value) {
  if (!hasWordLongerThan(value, longWordChars - 1)) { return document.createTextNode(value); }
  var parts = document.createDocumentFragment(); var from = 0; var run = 0;
  for (var at = 0; at < value.length; ++at) {
    run = isBlank(value.charCodeAt(at)) ? 0 : run + 1;
    if (run >= longWordChars) {
      parts.appendChild(document.createTextNode(value.slice(from, at + 1)));
      parts.appendChild(document.createElement('wbr'));
      from = at + 1; run = 0;
    }
  }
  if (from < value.length) { parts.appendChild(document.createTextNode(value.slice(from))); }
  return parts;
}
// Plain text shown in an element, with the same breaks and controls made visible.
function setPlainText(element, text) {
  element.textContent = '';
  var shown = showBidiControls(text);
  if (shown.length > longWordChars && hasWordLongerThan(shown, longWordChars)) { element.appendChild(plainNodes(shown)); } else { element.textContent = shown; }
}

// ---- big tables ----
var tableStepRows = 100;
var tableBatchRows = 25;
var tableDelimiter = /^ {0,3}\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;
function isTableRow(line) { return line.indexOf('|') >= 0 && line.trim() !== ''; }
// The header and delimiter lines that open the text, with their line break, or null.
function tableHeadOf(text) {
  var first = text.indexOf('\n'); if (first < 0) { return null; }
  var second = text.indexOf('\n', first + 1); if (second < 0) { return null; }
  return isTableRow(text.slice(0, first)) && tableDelimiter.test(text.slice(first + 1, second)) ? text.slice(0, second + 1) : null;
}
// The first table outside code fences with more rows than are drawn at once: its first line and the line after its last row.
function findBigTable(lines) {
  var inFence = false;
  for (var at = 0; at + 1 < lines.length; ++at) {
    if (/^ {0,3}(```|~~~)/.test(lines[at])) { inFence = !inFence; continue; }
    if (inFence || !isTableRow(lines[at]) || !tableDelimiter.test(lines[at + 1])) { continue; }
    var end = at + 2;
    while (end < lines.length && isTableRow(lines[end])) { ++end; }
    if (end - at - 2 > tableStepRows) { return { start: at, end: end }; }
    at = end - 1;
  }
  return null;
}
// A big table is drawn from its header; its rows come in groups, each a table of its own with the
// same fixed columns, laid out only near the view, so adding rows never lays out the whole table again.
function newTable(header) {
  var holder = drawnMarkdown(header);
  var table = holder.querySelector('table');
  if (!table) { table = document.createElement('table'); holder.appendChild(table); }
  var aligns = Array.prototype.map.call(table.querySelectorAll('thead th'), function (cell) { return cell.getAttribute('align') || ''; });
  var box = document.createElement('div'); box.className = 'bigtable'; box.appendChild(holder);
  return { holder: box, table: table, header: header, aligns: aligns, drawn: 0 };
}
// At least one group a step, however busy the machine: the table is always drawn whole in the end.
function addRows(filler, rows, until) {
  for (var groups = 0; filler.drawn < rows.length && (!groups || performance.now() < until); ++groups) {
    var group = rows.slice(filler.drawn, filler.drawn + tableBatchRows);
    var plain = filler.aligns.length > 0 && group.every(isPlainRow);
    if (!plain) { group = group.slice(0, tableParsedRows); }
    var table = plain ? plainRowsTable(group, filler.aligns) : parsedRowsTable(filler.header, group);
    if (table) {
      var rowsBox = document.createElement('div'); rowsBox.className = 'rows'; rowsBox.appendChild(table);
      filler.holder.appendChild(rowsBox);
    }
    filler.drawn += group.length;
  }
  var done = filler.drawn >= rows.length;
  if (done) { delete filler.holder.dataset.filling; } else { filler.holder.dataset.filling = 'true'; }
  return done;
}
// Parsing a table costs far more per row than the row's text: a row that holds nothing Markdown
// would change (words, numbers, asset paths, underscores inside words) is built as the parser
// would draw it; groups holding any other row go through the parser, a few rows at a time.
var tableParsedRows = 5;
var plainRowText = /^ {0,3}\|[^*`\[\]!<>&\\~@:\u202A-\u202E\u2066-\u2069]*$/;
var looseUnderscore = /(^|[^A-Za-z0-9])_|_(?![A-Za-z0-9])/;
function isPlainRow(row) {
  return plainRowText.test(row) && !looseUnderscore.test(row) && !/www\./i.test(row) && !hasWordLongerThan(row, longRunChars - 1);
}
function plainRowsTable(rows, aligns) {
  var table = document.createElement('table'); var body = document.createElement('tbody');
  rows.forEach(function (row) {
    var cells = row.trim().replace(/^\|/, '').replace(/\|$/, '').split('|');
    var line = document.createElement('tr');
    aligns.forEach(function (align, index) {
      var cell = document.createElement('td');
      if (align) { cell.setAttribute('align', align); }
      var text = index < cells.length ? cells[index].trim() : '';
      if (text) { cell.appendChild(plainNodes(text)); }
      line.appendChild(document.createTextNode('\n')); line.appendChild(cell);
    });
    line.appendChild(document.createTextNode('\n'));
    body.appendChild(line); body.appendChild(document.createTextNode('\n'));
  });
  table.appendChild(body); table.tabIndex = 0;
  linkAssets(table);
  return table;
}
function parsedRowsTable(header, rows) {
  var table = drawnMarkdown(header + rows.join('\n')).querySelector('table');
  var head = table && table.querySelector('thead'); if (head) { head.remove(); }
  return table;
}
function fillInSteps(filler, rows) {
  var step = function () {
    if (filler.stopped || addRows(filler, rows, performance.now() + frameBudgetMs)) { return; }
    setTimeout(step, 0);
  };
  filler.holder.dataset.filling = 'true';
  setTimeout(step, 0);
}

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
    body.appendChild(markdownFragment(warmSamples[index]));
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
    // It scrolls sideways: the keyboard can reach it.
    pre.tabIndex = 0;
    addCopyButton(box, function () { return pre.textContent; });
  });
  Array.prototype.slice.call(fragment.querySelectorAll('table')).forEach(function (table) { table.tabIndex = 0; });
  // A task list's box is named by its item.
  Array.prototype.slice.call(fragment.querySelectorAll('input')).forEach(function (box) {
    var item = box.closest('li');
    box.setAttribute('aria-label', (item ? item.textContent.trim().slice(0, 120) : '') || 'Task');
  });
  linkAssets(fragment);
  return fragment;
}
function renderMarkdownInto(body, text) {
  body.textContent = '';
  body.appendChild(markdownFragment(text));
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
function scrollToLatest() { render.stick = true; followLatest(); $('jumpLatest').hidden = true; }
// Every drawing step begins with this: a scroll up the browser has not reported yet (its event comes
// with the next frame, later on a busy machine) ends following before the step changes anything.
// Only here: the step's own changes may move the view, and it follows them.
function noteUnreportedScroll() {
  if (render.stick && transcript().scrollTop < render.stuckTop - 1) { render.stick = atBottom(); }
}
// Keeps the view at the newest content while the reader left it at the bottom.
function followLatest() {
  if (!render.stick) { return; }
  var t = transcript();
  t.scrollTop = t.scrollHeight; render.stuckTop = t.scrollTop;
}
function afterContent() { if (render.stick) { scheduleFrame(); } else { $('jumpLatest').hidden = false; } }
function scheduleFrame() {
  if (render.frame) { return; }
  render.frame = requestAnimationFrame(flush);
  // A hidden page gets no frames: its work still lands, later.
  render.timer = setTimeout(flush, 250);
}
function flush() {
  noteUnreportedScroll();
  cancelAnimationFrame(render.frame); clearTimeout(render.timer);
  render.frame = 0; render.timer = 0;
  var dirty = render.dirty; render.dirty = [];
  dirty.forEach(function (element) { if (element._dirty) { drawMessage(element); } });
  followLatest();
}
function markDirty(element) { if (!element._dirty) { element._dirty = true; render.dirty.push(element); } scheduleFrame(); }
function drawMessage(element) {
  element._dirty = false;
  mirrorRaw(element);
  if (element._markdown) { drawMarkdownIncrementally(element); } else { drawPlainIncrementally(element); }
}
// The text is kept on the element too; a long one that is still growing only now and then, since
// every copy of it costs time in proportion to its length.
var rawMirrorChars = 16384;
var rawMirrorDelayMs = 500;
function mirrorRaw(element) {
  if (element._raw.length <= rawMirrorChars || element._ended) { clearTimeout(element._mirror); element._mirror = 0; element.dataset.raw = element._raw; return; }
  if (!element._mirror) { element._mirror = setTimeout(function () { element._mirror = 0; element.dataset.raw = element._raw; }, rawMirrorDelayMs); }
}
// A plain text that only grew since it was drawn gets only what was added.
function drawPlainIncrementally(element) {
  if (element._rewritten || !element._plainShown || element._raw.length < element._plainShown) { setPlainText(element._body, element._raw); }
  else if (element._raw.length > element._plainShown) { appendGrowingText(element._body, showBidiControls(element._raw.slice(element._plainShown))); }
  element._plainShown = element._raw.length; element._rewritten = false;
}
// A streamed answer is drawn in settled blocks plus the block still being written. Each settled block
// is drawn once, as many of them a frame as its budget allows (the rest follow on the next frames);
// only the open block is drawn again on the next frame, and as plain text when the frame's time is
// spent. A block ends at a blank line outside a code fence, when the line after it starts a block of
// its own.
var frameBudgetMs = 8;
// An open block left as plain text is drawn as Markdown again at least every few frames.
var plainTailFrames = 4;
// An open block longer than this is shown as text while it streams.
var plainAppendChars = 16384;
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
// Looks for the end of the block that starts at scan.start, from scan.at on, and returns it, or -1
// when it has not arrived yet; scan keeps where to go on from and whether that is inside a fence, so
// each line is looked at once however often the block is drawn while it grows.
function scanBlockEnd(text, scan) {
  var at = scan.at;
  while (at < text.length) {
    var lineEnd = text.indexOf('\n', at);
    if (lineEnd < 0) { break; }
    var line = text.slice(at, lineEnd);
    if (/^ {0,3}(```|~~~)/.test(line)) { scan.fenced = !scan.fenced; }
    else if (!scan.fenced && at > scan.start && line.trim() === '') {
      var own = lineEnd + 1 < text.length ? startsOwnBlock(text, lineEnd + 1) : null;
      // Too little of the next line to tell: look at this blank line again next time.
      if (own === null) { break; }
      // Found: the scan stays on this line, so asking again gives the same end.
      if (own) { scan.at = at; return lineEnd + 1; }
    }
    at = lineEnd + 1;
  }
  scan.at = at;
  return -1;
}
function resetDrawnBlocks(element) {
  var body = element._body;
  body.textContent = '';
  element._settled = document.createElement('div'); element._settled.className = 'settled';
  element._tail = document.createElement('div'); element._tail.className = 'tail';
  body.appendChild(element._settled); body.appendChild(element._tail);
  element._settledLength = 0; element._scan = { start: 0, at: 0, fenced: false }; element._tailCost = 0; element._plainFrames = 0;
  element._tailShown = 0;
  if (element._tailTable) { element._tailTable.stopped = true; }
  element._tailTable = null;
}
function drawMarkdownIncrementally(element) {
  var started = performance.now();
  if (!element._settled || element._rewritten) { resetDrawnBlocks(element); }
  element._rewritten = false;
  var end = scanBlockEnd(element._raw, element._scan);
  // At least one block a frame, however busy the machine: the answer is always drawn whole in the end.
  for (var blocks = 0; end >= 0 && (!blocks || performance.now() - started < frameBudgetMs); ++blocks) {
    var block = document.createElement('div'); block.className = 'block';
    settleBlock(element, block, element._raw.slice(element._settledLength, end), started);
    element._settled.appendChild(block);
    element._settledLength = end; element._tailShown = 0;
    element._scan = { start: end, at: end, fenced: element._scan.fenced };
    end = scanBlockEnd(element._raw, element._scan);
  }
  var next = end >= 0;
  var open = element._raw.slice(element._settledLength);
  var tail = element._tail;
  var head = next ? null : tableHeadOf(open);
  // A table that ends the answer small is drawn as any other Markdown.
  if (head !== null && !(element._ended && !hasMoreRowsThan(open, head.length, tableStepRows))) { drawTableTail(element, open, head, started); return; }
  element._tailTable = null;
  if (!next && open.length > plainAppendChars && !element._ended) { appendPlainTail(element, open); return; }
  var fits = performance.now() - started + element._tailCost <= frameBudgetMs;
  if (!next && (fits || element._ended || element._plainFrames >= plainTailFrames)) {
    var tailStarted = performance.now();
    tail.textContent = ''; tail.classList.remove('plain');
    tail.appendChild(markdownFragment(open));
    element._tailCost = performance.now() - tailStarted; element._plainFrames = 0; element._tailShown = 0;
  } else {
    setPlainText(tail, open); tail.classList.add('plain');
    element._plainFrames += 1; element._tailShown = 0;
    markDirty(element);
  }
}
// An open block too big to draw again every frame is shown as text that only grows, until it ends.
// A long word that goes on across pieces goes on in the blocks of the word already shown.
function appendPlainTail(element, open) {
  var tail = element._tail;
  var shown = tail.classList.contains('plain') ? element._tailShown : 0;
  if (!shown || open.length < shown) { setPlainText(tail, open); tail.classList.add('plain'); }
  else if (open.length > shown) { appendGrowingText(tail, showBidiControls(open.slice(shown))); }
  element._tailShown = open.length;
}
function appendGrowingText(box, added) {
  var run = box.lastChild && box.lastChild.nodeType === 1 && box.lastChild.classList.contains('longrun') ? box.lastChild : null;
  var blank = 0;
  while (run && blank < added.length && !isBlank(added.charCodeAt(blank))) { ++blank; }
  if (run && blank > 0) {
    var last = run.lastChild; var room = runChunkChars - last.textContent.length;
    if (room > 0) { last.appendChild(document.createTextNode(added.slice(0, Math.min(room, blank)))); }
    if (blank > room) { appendRunChunks(run, added.slice(room, blank)); }
    added = added.slice(blank);
  }
  if (added) { box.appendChild(plainNodes(added)); }
}
// Whether more than `limit` table rows follow `from`, looking at no more lines than that.
function hasMoreRowsThan(text, from, limit) {
  for (var rows = 0, at = from; rows <= limit; ++rows) {
    var end = text.indexOf('\n', at);
    if (!isTableRow(end < 0 ? text.slice(at) : text.slice(at, end))) { return false; }
    if (end < 0) { return rows + 1 > limit; }
    at = end + 1;
  }
  return true;
}
function leadingRows(text) {
  var lines = text.split('\n'); var rows = [];
  for (var at = 0; at < lines.length && isTableRow(lines[at]); ++at) { rows.push(lines[at]); }
  return rows;
}
// A settled block that is the table the open block was drawing keeps what is drawn of it.
function settleBlock(element, block, text, started) {
  var filler = element._tailTable;
  var rows = filler && text.indexOf(filler.header) === 0 ? leadingRows(text.slice(filler.header.length)) : [];
  if (rows.length <= tableStepRows) { block.appendChild(markdownFragment(text)); return; }
  element._tailTable = null;
  element._tail.textContent = '';
  block.appendChild(filler.holder);
  if (!addRows(filler, rows, started + frameBudgetMs)) { fillInSteps(filler, rows); }
  var after = text.slice(filler.header.length).split('\n').slice(rows.length).join('\n');
  if (after.trim()) { block.appendChild(markdownFragment(after)); }
}
// An open block that is a table: its complete rows are added as they come, a few groups a frame; the
// row still being written waits below it as text.
function drawTableTail(element, open, head, started) {
  var tail = element._tail;
  var filler = element._tailTable;
  if (!filler || filler.header !== head) {
    tail.textContent = ''; tail.classList.remove('plain');
    filler = element._tailTable = newTable(head);
    filler.rows = []; filler.scanned = head.length; filler.ended = false;
    filler.rest = document.createElement('div'); filler.rest.className = 'rowtext';
    tail.appendChild(filler.holder); tail.appendChild(filler.rest);
  }
  // Only the lines that arrived since the last frame are looked at.
  for (var end = open.indexOf('\n', filler.scanned); end >= 0 && !filler.ended; end = open.indexOf('\n', filler.scanned)) {
    var line = open.slice(filler.scanned, end);
    if (isTableRow(line)) { filler.rows.push(line); filler.scanned = end + 1; } else { filler.ended = true; }
  }
  var done = addRows(filler, filler.rows, started + frameBudgetMs);
  setPlainText(filler.rest, done ? open.slice(filler.scanned) : '');
  if (!done) { markDirty(element); }
}
function initTranscriptScrolling() {
  transcript().addEventListener('scroll', function () {
    render.stick = atBottom(); if (render.stick) { render.stuckTop = transcript().scrollTop; $('jumpLatest').hidden = true; }
    scheduleWindow();
  }, { passive: true });
  // A new width changes what every stored entry takes: the entries near the view are measured again.
  new ResizeObserver(scheduleWindow).observe(transcript());
  $('jumpLatest').addEventListener('click', scrollToLatest);
  transcript().addEventListener('click', function (event) {
    var asset = event.target.closest && event.target.closest('.asset');
    if (asset) { callBridge('openasset', asset.dataset.asset || asset.textContent); }
  });
}

// ---- messages ----
// Each message is an article named for who wrote it, so assistive technology can step from one to the next.
var messageAuthors = {user: 'You', assistant: 'Sorvan', thinking: 'Sorvan, reasoning', error: 'Error'};
function markAsMessage(element, name) {
  element.setAttribute('role', 'article');
  element.setAttribute('aria-label', name);
}
function makeMessage(kind, text, isMarkdown) {
  var element = document.createElement('div');
  element.className = 'msg ' + kind;
  markAsMessage(element, messageAuthors[kind.split(' ')[0]] || 'Sorvan');
  var body = document.createElement('div'); body.className = 'body';
  element.appendChild(body);
  element._body = body; element._raw = text || ''; element._markdown = !!isMarkdown;
  element.dataset.raw = element._raw;
  if (kind === 'assistant' || kind === 'user') { addCopyButton(element, function () { return element._raw; }); }
  return element;
}
function addMessage(kind, text, isMarkdown, target) {
  var element = makeMessage(kind, text, isMarkdown);
  if (isMarkdown) { renderMarkdownInto(element._body, element._raw); } else { setPlainText(element._body, element._raw); }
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
function setText(element, text) { element._raw = text; element._rewritten = true; element._dirty = false; drawMessage(element); afterContent(); }
function clearTranscript() {
  endReplay();
  transcript().textContent = '';
  clearRetry();
  render.dirty = []; render.stream = null; render.thinking = null; render.tools = {}; render.todos = null; render.working = null;
  if (render.lazy) { render.lazy.disconnect(); render.lazy = null; }
  clearTimeout(render.lazyStep); render.lazyStep = 0; render.lazyQueue = [];
  render.stick = true; render.stuckTop = 0; $('jumpLatest').hidden = true;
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
  // The host says when it announced the wait: a page opened or reloaded later counts down what is left.
  var until = (Number(event.announced_at_ms) || event.received_at || Date.now()) + Math.max(0, Number(event.delay_ms) || 0);
  var reason = (event.error_type || 'error') + (event.status ? ', HTTP ' + event.status : '');
  var attempt = event.max_retries ? ' (retry ' + event.attempt + ' of ' + event.max_retries + ')' : '';
  var tick = function () {
    var left = Math.ceil((until - Date.now()) / 1000);
    if (left <= 0) { clearRetry(); setWorking(runIsMine()); return; }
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
// The user's message, with a mark for the pictures pasted into it (the model got them; the page
// does not draw them again).
function userMessage(text, images, target) {
  var message = addMessage('user', shownUserText(text), false, target);
  if (images > 0) {
    var mark = document.createElement('div'); mark.className = 'attached status';
    mark.textContent = '🖼 ' + (images === 1 ? '1 image attached' : images + ' images attached');
    message.insertBefore(mark, message._body.nextSibling);
  }
  return message;
}
// Once a key is set or a run has started, an earlier "no key" card no longer holds.
function removeKeyNotices() {
  Array.prototype.forEach.call(transcript().querySelectorAll('.msg.error.nokey'), function (card) { card.remove(); });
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
// A failed call's result is the failure envelope, or the text the model gets for it: "<tool_use_error>{…}</tool_use_error>".
function isFailed(result) {
  if (typeof result === 'string') {
    if (/^\s*<tool_use_error>/.test(result)) { return true; }
    var parsed = parseJson(result, null); if (!parsed || typeof parsed !== 'object') { return false; } result = parsed;
  }
  if (!result || typeof result !== 'object') { return false; }
  if (result.success === false) { return true; }
  return Object.keys(result).some(function (key) { var v = result[key]; return v && typeof v === 'object' && isFailed(v); });
}
function formatDuration(ms) { return ms < 1000 ? ms + ' ms' : (ms / 1000).toFixed(1) + ' s'; }
function toolCard(step, tool, args, target) {
  var card = document.createElement('div'); card.className = 'msg tool running';
  markAsMessage(card, 'Sorvan, tool ' + tool);
  var details = document.createElement('details');
  var summary = document.createElement('summary');
  var name = document.createElement('span'); name.className = 'name'; name.textContent = showBidiControls(tool);
  var where = document.createElement('span'); where.className = 'target'; where.textContent = showBidiControls(targetOf(args)); where.title = where.textContent;
  var status = document.createElement('span'); status.className = 'state'; status.textContent = 'running';
  var duration = document.createElement('span'); duration.className = 'duration';
  summary.appendChild(name); summary.appendChild(where); summary.appendChild(status); summary.appendChild(duration);
  var box = document.createElement('div'); box.className = 'details';
  var argsPre = document.createElement('pre'); argsPre.className = 'args'; argsPre.textContent = showBidiControls(typeof args === 'string' ? args : JSON.stringify(args, null, 2));
  var result = document.createElement('pre'); result.className = 'result'; result.textContent = '…';
  argsPre.tabIndex = 0; result.tabIndex = 0;
  box.appendChild(argsPre); box.appendChild(result);
  details.appendChild(summary); details.appendChild(box); card.appendChild(details);
  card._started = Date.now();
  // The live run's cards are found by their step; a replayed card is given its result at once.
  if (!target) { render.tools[step] = card; }
  append(card, target);
  return card;
}
function toolResult(step, result, isError, timed) {
  var card = render.tools[step];
  if (card) { showToolResult(card, result, isError, timed); }
}
function showToolResult(card, result, isError, timed) {
  var text = typeof result === 'string' ? result : JSON.stringify(result, null, 2);
  card.querySelector('.result').textContent = showBidiControls(text);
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
    line.textContent = (todo.status === 'completed' ? '✓ ' : todo.status === 'in_progress' ? '▶ ' : '○ ') + showBidiControls(todo.content || todo.text || '');
    card._body.appendChild(line);
  });
  if (!target) { render.todos = card; }
  return card;
}
// One answer per question: picking an option replaces the earlier pick; typing replaces the pick.
// A replayed question shows the answers it was given, closed.
function questionCard(event, target, given) {
  var card = makeMessage('assistant question', '', false);
  var answers = {}; var controls = [];
  (event.questions || []).forEach(function (q, index) {
    var key = q.question || ('q' + index);
    var shownKey = showBidiControls(key);
    var label = document.createElement('div'); label.className = 'q'; label.textContent = shownKey; card._body.appendChild(label);
    var options = document.createElement('div'); options.className = 'options'; options.setAttribute('role', 'radiogroup'); options.setAttribute('aria-label', shownKey);
    var buttons = [];
    var free = document.createElement('input'); free.placeholder = 'Your answer'; free.setAttribute('aria-label', shownKey);
    (q.options || []).forEach(function (option) {
      var text = typeof option === 'string' ? option : (option.label || JSON.stringify(option));
      var button = document.createElement('button'); button.type = 'button'; button.textContent = showBidiControls(text); button._answer = text;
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
    free.addEventListener('keydown', function (keyEvent) {
      if (keyEvent.key === 'Enter' && !keyEvent.isComposing && free.value.trim()) { keyEvent.preventDefault(); submit.click(); }
    });
    var chosen = given && given[key];
    if (typeof chosen === 'string') {
      var picked = buttons.filter(function (button) { return button._answer === chosen; })[0];
      if (picked) { picked.setAttribute('aria-checked', 'true'); } else { free.value = chosen; }
    }
    controls.push(free);
    card._body.appendChild(options); card._body.appendChild(free);
  });
  var submit = document.createElement('button'); submit.className = 'primary'; submit.textContent = 'Answer'; submit.type = 'button';
  controls.push(submit);
  var close = function () { controls.forEach(function (control) { control.disabled = true; }); card.classList.add('answered'); };
  submit.addEventListener('click', function () {
    close();
    runAction('answerquestion', event.question_id || '', JSON.stringify(answers));
  });
  var row = document.createElement('div'); row.className = 'row'; row.appendChild(submit); card._body.appendChild(row);
  if (given !== undefined) { close(); }
  append(card, target);
  return card;
}
// The plan's title, as the agent names a plan without one: its first line that is not blank, without "# ".
function planTitleOf(body) {
  var first = String(body || '').split(/\r?\n/).map(function (line) { return line.trim(); }).filter(Boolean)[0] || '';
  if (first.indexOf('# ') === 0) { first = first.slice(2).trim(); }
  return first || 'Plan';
}
function planCard(event, target) {
  var card = addMessage('assistant plan', event.plan || '', true, target);
  var title = document.createElement('h4'); title.textContent = showBidiControls(event.title || 'Plan'); card.insertBefore(title, card.firstChild);
  var row = document.createElement('div'); row.className = 'row';
  var approve = document.createElement('button'); approve.className = 'primary'; approve.textContent = 'Approve and build';
  approve.addEventListener('click', function () { approve.disabled = true; callBridge('buildplan', event.file_path || ''); });
  var open = document.createElement('button'); open.textContent = 'Open plan';
  open.addEventListener('click', function () { callBridge('getplaneditor').then(function (editor) { callBridge('openplanineditor', event.file_path || '', editor || ''); }); });
  row.appendChild(approve); row.appendChild(open); card.appendChild(row);
  return card;
}
function errorCard(event, target, replayed) {
  var card = makeMessage('error', '', false);
  var message = document.createElement('div'); message.className = 'message'; message.textContent = showBidiControls(event.message || event.error || 'Error');
  card._body.appendChild(message);
  var suggestions = (event.suggestions || []).map(function (s) { return typeof s === 'string' ? s : (s && (s.text || s.message)) || ''; }).filter(Boolean);
  if (suggestions.length) {
    var list = document.createElement('ul');
    suggestions.forEach(function (s) { var li = document.createElement('li'); li.textContent = showBidiControls(s); list.appendChild(li); });
    card._body.appendChild(list);
  }
  var row = document.createElement('div'); row.className = 'row';
  var noKey = event.code === 'no_api_key' || event.error_code === 'no_api_key';
  // A conversation the editor cannot read takes no message: asking again would meet the same refusal.
  var unreadable = event.error_code === 'conversation_unreadable';
  if (noKey) {
    card.classList.add('nokey');
    var open = document.createElement('button'); open.textContent = 'Open Settings';
    open.addEventListener('click', openSettings);
    row.appendChild(open);
  }
  if (noKey || unreadable) {
    // The message the user typed goes back into the composer instead of being lost.
    if (!replayed && state.lastSent && !$('composer').value) { restoreComposer(state.lastSent); state.lastSent = null; }
  } else if (!replayed && state.lastSent) {
    // The conversation keeps the message that failed: Retry asks it again instead of sending a copy.
    var retry = document.createElement('button'); retry.textContent = 'Retry';
    retry.addEventListener('click', function () {
      retry.disabled = true;
      runAction('retryrun').then(function (refusal) { if (refusal) { retry.disabled = false; } });
    });
    row.appendChild(retry);
  }
  // A refused key is fixed in Settings: the card leads there.
  if (!noKey && isKeyRefused(event)) {
    var settings = document.createElement('button'); settings.textContent = 'Open Settings';
    settings.addEventListener('click', openSettings);
    row.appendChild(settings);
  }
  if (row.firstChild) { card._body.appendChild(row); }
  append(card, target);
  return card;
}
function isKeyRefused(event) {
  var status = Number(event.http_status || event.status) || 0;
  return status === 401 || /^(authentication_error|invalid_api_key|unauthorized)$/i.test(String(event.error_code || event.code || event.error_type || ''));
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
  if (stream) { stream._ended = true; drawMessage(stream); }
}

// ---- one live event ----
function applyEvent(type, event) {
  if (type !== 'user' && type !== 'session_start' && type !== 'token_stats') { setWorking(false); clearRetry(); }
  switch (type) {
    case 'user':
      render.answer = null;
      if (!event.retried) { userMessage(event.text, event.images); titleActiveTab(shownUserText(event.text)); }
      setWorking(runIsMine()); break;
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
    case 'error':
      // A file the run could not write is told on its own card; the run goes on, and nothing is retried.
      if (event.error_code === 'conversation_not_saved') { errorCard(event, undefined, true); break; }
      errorCard(event); settleRunningTools('failed'); break;
    case 'done':
      endStream();
      if (event.status === 'aborted') { markStopped(); settleRunningTools('stopped'); }
      render.stream = null; render.thinking = null; break;
    default: break;
  }
}
