// Tabs, column choices and the pure parts of the pipeline log and the sector-breadth bars.

// The pre-market file names its columns in Title Case; these are the header texts of that file,
// in the order each card shows them.
export const STRUCTURE_COLUMNS = [
  'Ticker',
  'PM Price',
  'Bias',
  'Ticker Structure Bias',
  'Ticker Score',
  'Sector Bias',
  'Alignment',
  'Gap %',
  'Watch Status',
  'Final Setup Label',
  'Notes',
];

export const LEVEL_COLUMNS = ['Ticker', 'PM Price', 'PDH', 'PDL', 'PDC', 'PMH', 'PML', 'Gap %', 'Liq Notes'];

export const DASH_TABS = [
  { id: 'structure', label: '🎯 Structure & Focus' },
  { id: 'levels', label: '📊 Levels & Liquidity' },
  { id: 'post', label: '📈 Post-Session' },
  { id: 'research', label: '🔬 Research' },
  { id: 'intake', label: '📷 Trade Intake' },
];

export const MISSING_HINTS = {
  structure: 'No premarket file for any day yet — run Generate Premarket Data (or wait for the 07:00–09:29 auto-run).',
  levels: 'No premarket file yet — the levels come from premarket_prep.',
  post: 'No post-session file yet — run the review after the close (it never auto-runs).',
  vix: 'No VIX context CSV yet — produced by the premarket run.',
  breadth: 'No breadth context CSV yet — produced by the premarket run or Breadth Refresh.',
};

export const JOB_BUTTONS = [
  { label: '▶ Generate Premarket Data', kind: 'premarket', primary: true },
  {
    label: '▶ Run Post-Session Review',
    kind: 'post_session',
    title: 'Never auto-runs — it grades hand-written manual trades and would grade an unfinished day',
  },
  {
    label: '▶ Breadth Refresh',
    kind: 'breadth_refresh',
    title: 'The only sanctioned intraday breadth refresher — never inside the 60s loop',
  },
];

export const LOG_KEEP = 60;

// A progress line keeps the last 60 lines before it; the closing lines never trim.
export const withProgressLine = (log, line) => [...log.slice(-LOG_KEEP), String(line ?? '')];
export const withClosingLine = (log, line) => [...log, line];

export const staleBanner = (date) =>
  `⚠ STALE — this file is from ${date}, not today. Its values do not describe today's session.`;

// Header positions to show: the listed names the header has, in list order; all without a list.
export function shownColumns(header, columns) {
  const names = Array.isArray(header) ? header : [];
  if (!Array.isArray(columns)) return names.map((_, i) => i);
  const out = [];
  for (const name of columns) {
    const at = names.indexOf(name);
    if (at >= 0) out.push(at);
  }
  return out;
}

const numberOr = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

// Null when the text is no non-empty JSON object; else the rows, best share first.
export function sectorBreadthRows(raw) {
  let value;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const keys = Object.keys(value);
  if (keys.length === 0) return null;
  const rows = keys.map((name) => {
    const s = value[name] && typeof value[name] === 'object' ? value[name] : {};
    return {
      name,
      total: numberOr(s.total, 0),
      advancing: numberOr(s.advancing, 0),
      pct: typeof s.pct === 'number' && Number.isFinite(s.pct) ? s.pct : null,
    };
  });
  const key = (r) => (r.pct === null ? -1 : r.pct);
  return rows.sort((a, b) => key(b) - key(a));
}

export function breadthColor(pct) {
  if (pct === null) return 'var(--grey-state)';
  if (pct >= 0.6) return 'var(--green)';
  if (pct >= 0.4) return 'var(--amber)';
  return 'var(--red)';
}
