// The trade intake's pure rules: slots from data URLs, merging a reading into the form, the flags
// and the approval request.

export const LOW_CONFIDENCE = 0.75;

export const EMPTY_SLOT = { b64: null, preview: null, parsed: null, parsing: false, error: null };

export const INITIAL_FORM = {
  ticker: '',
  direction: 'long',
  entry_date: '',
  entry_time: '',
  entry_price: '',
  stop_price: '',
  exit_time: '',
  exit_price: '',
  notes: '',
};

export function slotFromDataUrl(dataUrl) {
  const text = String(dataUrl ?? '');
  const comma = text.indexOf(',');
  return { ...EMPTY_SLOT, preview: text, b64: comma >= 0 ? text.slice(comma + 1) : null };
}

const given = (v) => v !== null && v !== undefined;

export function mergeDraft(form, kind, draft) {
  const f = draft?.fields ?? {};
  const next = { ...form };
  if (kind === 'entry') {
    if (given(f.ticker)) next.ticker = String(f.ticker);
    next.direction = f.action === 'sell' ? 'short' : 'long';
    if (given(f.trade_date)) next.entry_date = String(f.trade_date);
    if (given(f.trade_time)) next.entry_time = String(f.trade_time).slice(0, 5);
    if (given(f.price)) next.entry_price = String(f.price);
  } else {
    if (given(f.trade_time)) next.exit_time = String(f.trade_time).slice(0, 5);
    if (given(f.price)) next.exit_price = String(f.price);
  }
  return next;
}

export function lowConfidence(slot, key) {
  const c = slot?.parsed?.confidence;
  if (!c || typeof c !== 'object' || !Object.prototype.hasOwnProperty.call(c, key)) return false;
  return typeof c[key] === 'number' && c[key] < LOW_CONFIDENCE;
}

// The core checks the entry date against the New York calendar, so a blank date means today there.
export function newYorkDate(now = new Date()) {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: 'America/New_York',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
  }).formatToParts(now);
  const get = (type) => parts.find((p) => p.type === type)?.value;
  return `${get('year')}-${get('month')}-${get('day')}`;
}

function priceOrNull(text) {
  if (text === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

export function intakeSource(entrySlot) {
  const draft = entrySlot?.parsed;
  if (!draft) return 'MANUAL';
  return draft.mock === true ? 'SCREENSHOT_PARSED_MOCK' : 'SCREENSHOT_PARSED';
}

export function approveRequest(form, entrySlot, now = new Date()) {
  return {
    ticker: form.ticker,
    direction: form.direction,
    entry_date: form.entry_date === '' ? newYorkDate(now) : form.entry_date,
    entry_time: form.entry_time,
    entry_price: priceOrNull(form.entry_price),
    stop_price: priceOrNull(form.stop_price),
    exit_time: form.exit_time === '' ? null : form.exit_time,
    exit_price: priceOrNull(form.exit_price),
    notes: form.notes,
    source: intakeSource(entrySlot),
  };
}
