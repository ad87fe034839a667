import { isNum, priceText } from './format.js';

export const STALE_AFTER_MIN = 8;

// The marquee follows the follow list; an empty list means "show everything".
export function marqueeRows(snapshot, followRows) {
  if (!snapshot || !Array.isArray(snapshot.tickers)) return [];
  if (!followRows || followRows.length === 0) return snapshot.tickers;
  const followed = new Set(followRows.map((f) => f.ticker));
  return snapshot.tickers.filter((r) => followed.has(r.ticker));
}

export function marqueeItem(row, marketHours) {
  const stale = marketHours === true && isNum(row.bar_age_min) && row.bar_age_min > STALE_AFTER_MIN;
  const pct = row.pct_open;
  const item = {
    ticker: row.ticker,
    price: priceText(row.current),
    stale: false,
    staleText: '',
    staleTitle: '',
    color: 'var(--text-faint)',
    mark: '',
    value: '—',
  };
  if (row.error || !isNum(pct)) return item;
  const pctText = pct.toFixed(2);
  if (stale) {
    const minutes = Math.round(row.bar_age_min);
    return {
      ...item,
      stale: true,
      staleText: `STALE +${minutes}m`,
      staleTitle: `no new prices for ${minutes} minutes (stale after ${STALE_AFTER_MIN}) — this price is frozen, not live`,
      color: 'var(--grey-state)',
      value: `${pct >= 0 ? '+' : ''}${pctText}%`,
    };
  }
  if (pct > 0) return { ...item, color: 'var(--green)', mark: '▲', value: `+${pctText}%` };
  if (pct < 0) return { ...item, color: 'var(--red)', mark: '▼', value: `${pctText}%` };
  return { ...item, color: 'var(--grey-state)', mark: '=', value: '0.00%' };
}
