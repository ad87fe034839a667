import { describe, expect, it } from 'vitest';
import { marqueeItem, marqueeRows } from '../../src/marquee.js';

const row = (over) => ({ ticker: 'AAA', error: null, current: 10, pct_open: 1, bar_age_min: 1, ...over });

describe('marquee rows', () => {
  const snap = { tickers: [row({ ticker: 'A' }), row({ ticker: 'B' }), row({ ticker: 'C' })] };
  it('shows every row with an empty follow list and nothing without a snapshot', () => {
    expect(marqueeRows(snap, []).map((r) => r.ticker)).toEqual(['A', 'B', 'C']);
    expect(marqueeRows(null, [])).toEqual([]);
  });
  it('keeps the snapshot order of the followed tickers', () => {
    const follow = [{ ticker: 'C' }, { ticker: 'A' }, { ticker: 'ZZZ' }];
    expect(marqueeRows(snap, follow).map((r) => r.ticker)).toEqual(['A', 'C']);
  });
});

describe('marquee item', () => {
  it.each([
    ['rising', row({ pct_open: 1.234 }), true, { color: 'var(--green)', mark: '▲', value: '+1.23%', stale: false }],
    ['falling', row({ pct_open: -0.5 }), true, { color: 'var(--red)', mark: '▼', value: '-0.50%' }],
    ['flat', row({ pct_open: 0 }), true, { color: 'var(--grey-state)', mark: '=', value: '0.00%' }],
    ['error wins', row({ error: 'HTTP 500', pct_open: 3 }), true, { color: 'var(--text-faint)', mark: '', value: '—' }],
    ['no change', row({ pct_open: null }), true, { color: 'var(--text-faint)', mark: '', value: '—' }],
    ['8 min is fresh', row({ bar_age_min: 8 }), true, { stale: false, mark: '▲' }],
    [
      'stale at 8.5',
      row({ bar_age_min: 8.5, pct_open: -2 }),
      true,
      { stale: true, staleText: 'STALE +9m', color: 'var(--grey-state)', mark: '', value: '-2.00%' },
    ],
    ['stale flat', row({ bar_age_min: 20, pct_open: 0 }), true, { stale: true, value: '+0.00%' }],
    ['old but market closed', row({ bar_age_min: 90 }), false, { stale: false, mark: '▲' }],
  ])('%s', (_name, r, hours, expected) => {
    expect(marqueeItem(r, hours)).toMatchObject(expected);
  });

  it('formats prices for en-US and writes the stale tooltip', () => {
    const item = marqueeItem(row({ current: 1234.5, bar_age_min: 12.4 }), true);
    expect(item.price).toBe('1,234.50');
    expect(item.staleTitle).toBe('no new prices for 12 minutes (stale after 8) — this price is frozen, not live');
    expect(marqueeItem(row({ current: null }), true).price).toBe('—');
  });
});
