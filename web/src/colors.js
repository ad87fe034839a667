// The core names colours as hex strings; the page draws them through its theme variables.
const CORE_COLORS = {
  '#00FF88': 'var(--green)',
  '#00ff88': 'var(--green)',
  '#56d364': 'var(--green)',
  '#FF5A5A': 'var(--red)',
  '#f85149': 'var(--red)',
  '#F0883E': 'var(--orange)',
  '#FAC775': 'var(--amber)',
  '#FFD166': 'var(--amber)',
  '#8B98A8': 'var(--grey-state)',
  '#5a6474': 'var(--text-faint)',
};

// Keys are exact: no case folding, anything unknown passes through as a CSS colour.
export function mapColor(color) {
  return Object.prototype.hasOwnProperty.call(CORE_COLORS, color) ? CORE_COLORS[color] : color;
}

const STATE_COLORS = {
  BREAKING_OUT: 'var(--green)',
  BREAKING_DOWN: 'var(--red)',
  FAILED_BREAK: 'var(--orange)',
  COILING: 'var(--accent)',
};

export function stateColor(state, fallback) {
  if (Object.prototype.hasOwnProperty.call(STATE_COLORS, state)) return STATE_COLORS[state];
  return fallback ?? 'var(--grey-state)';
}

const FOCUS_COLORS = {
  'Focus Worthy': '#00FF88',
  'Watch Only': '#FFD166',
  'Low Quality': '#F0883E',
  'Chop / Ignore': '#4a5568',
};

export function focusColor(focus) {
  return Object.prototype.hasOwnProperty.call(FOCUS_COLORS, focus) ? FOCUS_COLORS[focus] : 'var(--text-faint)';
}

export function sqsBandColor(score) {
  if (score >= 75) return 'var(--green)';
  if (score >= 50) return 'var(--amber)';
  return 'var(--grey-state)';
}
