export const STORAGE_KEYS = {
  setupDone: 'halvorn-setup-done-v1',
  tourDone: 'halvorn-tour-done-v1',
  nodePositions: 'halvorn-node-positions-v2',
  openWhySqs: 'halvorn-open-why-sqs',
  openResearch: 'halvorn-open-research',
};

function store() {
  return typeof window !== 'undefined' ? window.localStorage : globalThis.localStorage;
}

export function readFlag(key, fallback) {
  try {
    const v = store().getItem(key);
    if (v === null || v === undefined) return fallback;
    return v === '1';
  } catch {
    return fallback;
  }
}

export function writeFlag(key, value) {
  try {
    store().setItem(key, value ? '1' : '0');
  } catch {
    // storage may be full or refused; the flag then lives for this page only
  }
}

const inUnit = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= 1;

// Only entries with both fractions inside 0..1 survive; anything unreadable means no positions.
export function parsePositions(text) {
  if (text === null || text === undefined) return {};
  let raw;
  try {
    raw = JSON.parse(text);
  } catch {
    return {};
  }
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return {};
  const out = {};
  for (const [ticker, p] of Object.entries(raw)) {
    if (p && typeof p === 'object' && inUnit(p.fx) && inUnit(p.fy)) out[ticker] = { fx: p.fx, fy: p.fy };
  }
  return out;
}

export function loadPositions() {
  try {
    return parsePositions(store().getItem(STORAGE_KEYS.nodePositions));
  } catch {
    return {};
  }
}

export function savePositions(positions) {
  try {
    store().setItem(STORAGE_KEYS.nodePositions, JSON.stringify(positions));
  } catch {
    // ignored: positions then last only for this page
  }
}
