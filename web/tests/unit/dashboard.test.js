import { describe, expect, it } from 'vitest';
import {
  breadthColor,
  sectorBreadthRows,
  shownColumns,
  STRUCTURE_COLUMNS,
  withClosingLine,
  withProgressLine,
} from '../../src/dashboard.js';

describe('shown columns', () => {
  const header = ['Date', 'Ticker', 'PM Price', 'Bias', 'Notes'];
  it('takes listed names the header has, in list order, and every column without a list', () => {
    expect(shownColumns(header, ['Notes', 'missing', 'Ticker'])).toEqual([4, 1]);
    expect(shownColumns(header)).toEqual([0, 1, 2, 3, 4]);
    expect(shownColumns([], STRUCTURE_COLUMNS)).toEqual([]);
  });
});

describe('sector breadth rows', () => {
  it('orders by share, best first, with null last and ties in key order', () => {
    const raw = JSON.stringify({
      Tech: { advancing: 6, total: 10, pct: 0.6 },
      Energy: { advancing: 0, total: 0, pct: null },
      Utilities: { advancing: 0, total: 3, pct: 0 },
      Health: { advancing: 4, total: 10, pct: 0.4 },
      Banks: { advancing: 3, total: 5, pct: 0.6 },
      Odd: {},
    });
    const rows = sectorBreadthRows(raw);
    expect(rows.map((r) => r.name)).toEqual(['Tech', 'Banks', 'Health', 'Utilities', 'Energy', 'Odd']);
    expect(rows[5]).toEqual({ name: 'Odd', total: 0, advancing: 0, pct: null });
  });
  it('gives nothing for text that is no non-empty object', () => {
    for (const raw of ['', '{}', 'not json', '[1,2]', 'null', '3', '"x"']) expect(sectorBreadthRows(raw)).toBeNull();
  });
  it('colours by the share bands', () => {
    expect([0.6, 0.4, 0.399, 0, null].map(breadthColor)).toEqual([
      'var(--green)',
      'var(--amber)',
      'var(--red)',
      'var(--red)',
      'var(--grey-state)',
    ]);
  });
});

describe('pipeline log', () => {
  it('keeps the last 61 lines after progress lines; closing lines do not trim', () => {
    let log = [];
    for (let i = 1; i <= 100; i++) log = withProgressLine(log, `line ${i}`);
    expect(log.length).toBe(61);
    expect(log[0]).toBe('line 40');
    expect(log.at(-1)).toBe('line 100');
    log = withClosingLine(log, '✓ done');
    expect(log.length).toBe(62);
  });
});
