import { marked } from 'marked';
import DOMPurify from 'dompurify';

// Model-written text is rendered in the page that holds the command bridge, so the HTML marked
// makes is cut down to plain formatting: no raw HTML, no images, and links only to http(s)
// pages, which open outside the app.
const SAFE_URI = /^https?:\/\//i;

const PURIFY_CONFIG = {
  ALLOWED_TAGS: [
    'p', 'br', 'strong', 'em', 'del', 'code', 'pre', 'blockquote', 'ul', 'ol', 'li',
    'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'a', 'table', 'thead', 'tbody', 'tr', 'th', 'td',
  ],
  ALLOWED_ATTR: ['href', 'title', 'start', 'align'],
  ALLOWED_URI_REGEXP: SAFE_URI,
  ALLOW_DATA_ATTR: false,
};

let hooked = false;
function purifier() {
  if (!hooked) {
    DOMPurify.addHook('afterSanitizeAttributes', (node) => {
      if (node.tagName !== 'A') return;
      const href = node.getAttribute('href');
      if (href && SAFE_URI.test(href)) {
        node.setAttribute('target', '_blank');
        node.setAttribute('rel', 'noopener noreferrer');
      } else {
        node.removeAttribute('href');
      }
    });
    hooked = true;
  }
  return DOMPurify;
}

export function escapeHtml(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

export function collapseBlankLines(text) {
  return text.replace(/(?:\r\n|\r|\n){3,}/g, '\n\n');
}

export function markdownSource(text) {
  return collapseBlankLines(escapeHtml(text ?? ''));
}

export function renderMarkdown(text) {
  const html = marked.parse(markdownSource(text), { breaks: true, async: false });
  return purifier().sanitize(html, { ...PURIFY_CONFIG, ADD_ATTR: ['target', 'rel'] });
}
