import { stateColor } from './colors.js';

export const PHASES = {
  rth: { color: 'var(--green)', text: 'Market open — auto-refreshing every 60s' },
  pre_market: { color: 'var(--amber)', text: 'Pre-market — auto-refresh starts at 9:30' },
  closed: { color: 'var(--text-faint)', text: 'Market closed — auto-refresh paused' },
  weekend: { color: 'var(--text-faint)', text: 'Weekend — auto-refresh paused' },
  holiday: { color: 'var(--text-faint)', text: 'NYSE holiday — auto-refresh paused' },
};

export const phaseInfo = (phase) =>
  Object.prototype.hasOwnProperty.call(PHASES, phase) ? PHASES[phase] : PHASES.closed;

export function dataSourceInfo(source) {
  if (source === 'schwab') return { text: 'LIVE · Schwab', color: 'var(--green)' };
  if (source === 'schwab+fallback') return { text: 'LIVE · Schwab (partial Yahoo fallback)', color: 'var(--amber)' };
  return { text: 'DELAYED · Yahoo', color: 'var(--amber)' };
}

export function authWarning(auth) {
  if (!auth || auth.ok !== false) return null;
  return `⚠ ${auth.message ?? 'Schwab auth failed'}`;
}

export const FILTER_CHIPS = [
  { label: 'breaking out', text: 'breaking out ▲', state: 'BREAKING_OUT' },
  { label: 'breaking down', text: 'breaking down ▼', state: 'BREAKING_DOWN' },
  { label: 'about to break', text: 'about to break ▲▼', state: 'COILING' },
  { label: 'failed break', text: 'failed break', state: 'FAILED_BREAK' },
];

const COILING_NOTE = ' — coiling within 0.30% of the range high (▲) or low (▼), not broken yet';

export function filterChips(census, active) {
  return FILTER_CHIPS.map((chip) => {
    const entry = census.find((c) => c.label === chip.label);
    const on = active.has(chip.state);
    const title = (on ? 'click to hide these nodes' : 'click to show these nodes') + (chip.state === 'COILING' ? COILING_NOTE : '');
    return { ...chip, count: entry ? entry.count : 0, on, color: stateColor(chip.state), title };
  });
}

export function infoChips(census) {
  const known = new Set(FILTER_CHIPS.map((c) => c.label));
  return census.filter((c) => !known.has(c.label));
}

export const SECTOR_ETFS = ['SOXX', 'SMH', 'XLF', 'XLI', 'XLE', 'XLV', 'XLY', 'XLP'];

export const labelText = (row) => row.label ?? row.error ?? '—';

export function fiveMinuteTitle(view, time) {
  if (view.frozen && view.is_opening_capture) return `OPENING 5M ORB SNAPSHOT — captured ${time}`;
  if (view.frozen) return `5M ORB SNAPSHOT — captured ${time} (NOT the opening snapshot)`;
  return 'OPENING 5M ORB — LIVE (freezes at 9:45)';
}

export function cellText(v) {
  if (v === null || v === undefined) return '—';
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}
