// Scan snapshots for the page tests: the real core's "scan:state" payload, as the scan loop's
// golden test keeps it, read fresh for every use. A test that needs a case the golden pass does not
// hold changes its own copy.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const GOLDEN_PATH = fileURLToPath(new URL('../../../app/tests/data/golden_scan_state.json', import.meta.url));
const GOLDEN_TEXT = readFileSync(GOLDEN_PATH, 'utf8');

export const golden = () => JSON.parse(GOLDEN_TEXT);

export function snapshot(overrides = {}) {
  return { ...golden(), ...overrides };
}

export function rowOf(snap, ticker) {
  const row = snap.tickers.find((r) => r.ticker === ticker);
  if (!row) throw new Error(`${ticker} is not in the snapshot`);
  return row;
}

// Changes fields of some rows of a snapshot in place, keeping their wire order: {ticker: fields}.
export function withRows(snap, changes) {
  for (const [ticker, fields] of Object.entries(changes)) {
    const row = rowOf(snap, ticker);
    for (const key of Object.keys(fields)) if (!(key in row)) throw new Error(`a scan row has no ${key}`);
    Object.assign(row, fields);
  }
  return snap;
}

// Turns a ticker of the snapshot into an error row, in the form the core gives its own (CAT's).
export function failRow(snap, ticker, error) {
  const model = rowOf(golden(), 'CAT');
  const i = snap.tickers.findIndex((r) => r.ticker === ticker);
  snap.tickers[i] = { ...model, ticker, error };
  snap.states[ticker] = { ...golden().states.CAT };
  return snap;
}

// The same object with its keys in reverse order: "states" and "sqs" come in no defined order.
export const reversedKeys = (obj) => Object.fromEntries(Object.entries(obj).reverse());

export function tickerDetail(ticker, over = {}) {
  return {
    breakout: { ...golden().states[ticker] },
    chop_reason: null,
    gaps: [],
    report: {
      ticker,
      label: 'ORB Long Confirming',
      direction: 'Long',
      score: 82,
      grade: 'A',
      components: {
        'Break quality': { score: 7, max: 10, detail: 'closed 0.8% beyond the high' },
        'VWAP hold': { score: 12, max: 10, detail: 'held above VWAP all session' },
        'Relative strength': { score: -2, max: 15, detail: 'lagging QQQ' },
      },
      invalidation: 'Long structure weakens if price loses VWAP / higher low breaks.',
    },
    research_notes: [
      { factor: 'Opening range', note: 'the first fifteen minutes set the day’s reference levels' },
      { factor: 'Location/Risk-Reward', note: 'chasing an extended price worsens the entry' },
    ],
    ...over,
  };
}

export const FOLLOW = [
  { ticker: 'QQQ', load_bearing: true, added_at: 1765800000000 },
  { ticker: 'NVDA', load_bearing: false, added_at: 1765800000001 },
  { ticker: 'TSLA', load_bearing: false, added_at: 1765800000002 },
  { ticker: 'CAT', load_bearing: false, added_at: 1765800000003 },
];
