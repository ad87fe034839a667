import { isNum } from './format.js';

// The page's own sketch of the trade: enter at the broken edge, exit one range further.
export function tradeMath(row, card) {
  if (!row || !card || !isNum(row.orh) || !isNum(row.orl)) return null;
  const long =
    card.state === 'BREAKING_OUT' ||
    (card.state === 'COILING' && String(card.headline ?? '').includes('high')) ||
    (card.state === 'FAILED_BREAK' && row.broke_orh === true);
  const range = row.orh - row.orl;
  const entry = long ? row.orh : row.orl;
  const exit = long ? entry + range : entry - range;
  return { side: long ? 'LONG' : 'SHORT', entry, exit, movePct: ((exit - entry) / entry) * 100 };
}

export const sideColor = (side) => (side === 'LONG' ? 'var(--green)' : 'var(--red)');

export function meterFill(score, max) {
  if (!isNum(score) || !isNum(max) || max <= 0) return 0;
  return Math.min(100, Math.max(0, (score / max) * 100));
}
