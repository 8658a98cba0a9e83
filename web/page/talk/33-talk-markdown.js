// ---- the chat's small Markdown: fenced code, lists, quotes and inline emphasis, nothing raw ----
// renderMarkdownSafe(text) turns a message into markup. Every character of the message is
// escaped before any tag is added, and only the tags below are ever made, so no markup,
// attribute or script from a message reaches the page. Headings, links, images and tables stay
// literal text.

const MD_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
// A fenced block: three backticks, an optional language word, an optional line break, the code,
// three backticks.
const MD_FENCE = /```([A-Za-z0-9_-]*)\n?([\s\S]*?)```/g;
// Placeholders are NUL-delimited; messages lose their NUL characters first, so none can forge one.
const MD_BLOCK_MARK = /\u0000(\d+)\u0000/g;
const MD_BLOCK_LINE = /^\u0000(\d+)\u0000$/;
const MD_INLINE_CODE_MARK = /\u0000c(\d+)\u0000/g;

function mdEscape(text) {
  return String(text).replace(/[&<>"]/g, (c) => MD_ESCAPES[c]);
}

// One line's inline formatting: `code`, **strong**, *emphasis*; fenced blocks put back.
function mdInline(line, blocks) {
  const codes = [];
  let out = mdEscape(line).replace(/`([^`\n]+)`/g, (_, code) => {
    codes.push('<code>' + code + '</code>');
    return '\u0000c' + (codes.length - 1) + '\u0000';
  });
  out = out.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>');
  out = out.replace(/(^|[^*])\*([^*\n]+)\*/g, '$1<em>$2</em>');
  out = out.replace(MD_INLINE_CODE_MARK, (_, i) => codes[Number(i)] || '');
  return out.replace(MD_BLOCK_MARK, (_, i) => blocks[Number(i)] || '');
}

function renderMarkdownSafe(text) {
  const blocks = [];
  const source = String(text == null ? '' : text)
    .replace(/\u0000/g, '')
    .replace(MD_FENCE, (_, lang, code) => {
      blocks.push('<pre class="md-code"><code>' + mdEscape(code.replace(/\n$/, '')) + '</code></pre>');
      return '\u0000' + (blocks.length - 1) + '\u0000';
    });
  const out = [];
  let open = '';  // '', 'ul', 'ol' or 'blockquote'
  const openAs = (tag) => {
    if (open === tag) return;
    if (open) out.push('</' + open + '>');
    if (tag) out.push('<' + tag + '>');
    open = tag;
  };
  for (const line of source.replace(/\r\n?/g, '\n').split('\n')) {
    const block = MD_BLOCK_LINE.exec(line.trim());
    const quote = /^>\s?(.*)$/.exec(line);
    const bullet = /^\s*[-*]\s+(.+)$/.exec(line);
    const numbered = /^\s*\d+\.\s+(.+)$/.exec(line);
    if (block) {
      openAs('');
      out.push(blocks[Number(block[1])] || '');
    } else if (quote) {
      openAs('blockquote');
      out.push('<div class="md-qline">' + mdInline(quote[1], blocks) + '</div>');
    } else if (bullet) {
      openAs('ul');
      out.push('<li>' + mdInline(bullet[1], blocks) + '</li>');
    } else if (numbered) {
      openAs('ol');
      out.push('<li>' + mdInline(numbered[1], blocks) + '</li>');
    } else {
      openAs('');
      out.push(line.trim() ? '<p>' + mdInline(line, blocks) + '</p>' : '<p class="md-gap"></p>');
    }
  }
  openAs('');
  return out.join('');
}

window.renderMarkdownSafe = renderMarkdownSafe;
