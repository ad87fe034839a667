import { describe, expect, it } from 'vitest';
import {
  breathDelayMs,
  buildNodes,
  fromFractions,
  grid,
  gridHome,
  layoutNodes,
  nodeSize,
  nodeTitle,
  toFractions,
} from '../../src/nodes.js';

const ALL = ['BREAKING_OUT', 'BREAKING_DOWN', 'COILING', 'FAILED_BREAK'];

function snapshotOf(entries) {
  const tickers = entries.map(([t]) => ({ ticker: t }));
  const states = {};
  const sqs = {};
  for (const [t, state, headline, score, dist] of entries) {
    if (state) states[t] = { state, headline: headline ?? '', detail: '', color: '#000000', distance_pct: dist ?? null };
    if (score !== undefined) sqs[t] = { side: 'long', score, grade: 'B' };
  }
  return { tickers, states, sqs };
}

describe('grid', () => {
  it('has 6 columns, 5 rows and 758 px for 25 tickers at 1100 px', () => {
    expect(grid(1100, 25)).toEqual({ cols: 6, rows: 5, height: 758 });
  });
  it('keeps at least 2 columns and 2 rows', () => {
    expect(grid(300, 25)).toEqual({ cols: 2, rows: 13, height: 1894 });
    expect(grid(1100, 0)).toEqual({ cols: 6, rows: 2, height: 332 });
  });
  it('puts index 0 with an 80 px node at 60, 55 and clamps into the field', () => {
    const g = grid(1100, 25);
    expect(gridHome(0, 80, g, 1100)).toEqual({ x: 60, y: 55 });
    expect(gridHome(7, 80, g, 1100)).toEqual({ x: 24 + 152 + 36, y: 24 + 142 + 31 });
    const narrow = grid(100, 3);
    expect(gridHome(1, 116, narrow, 100).x).toBe(0);
  });
});

describe('node size and content', () => {
  it.each([
    [50, 80],
    [0, 44],
    [100, 116],
    [130, 116],
    [-5, 44],
    [undefined, 44],
  ])('SQS %s gives %d px', (score, d) => expect(nodeSize(score)).toBe(d));

  it('draws only active live states, with arrows, scores and distances', () => {
    const snap = snapshotOf([
      ['UP', 'BREAKING_OUT', 'x', 50, 0.456],
      ['DN', 'BREAKING_DOWN', 'x', 75],
      ['CH', 'COILING', 'ABOUT TO BREAK — 0.10% from the range high', 20],
      ['CL', 'COILING', 'ABOUT TO BREAK — 0.10% from the range low', 20],
      ['FB', 'FAILED_BREAK', 'x'],
      ['NB', 'NO_BREAKOUT', 'x', 90],
      ['FO', 'FORMING'],
      ['NOCARD'],
      ['BIG', 'BREAKING_OUT', 'x', 130],
    ]);
    const nodes = buildNodes(snap, [...ALL, 'NO_BREAKOUT', 'FORMING']);
    expect(nodes.map((n) => [n.ticker, n.arrow, n.size, n.score, n.dist])).toEqual([
      ['UP', '▲', 80, 50, '0.46%'],
      ['DN', '▼', 98, 75, ''],
      ['CH', '▲', 58, 20, ''],
      ['CL', '▼', 58, 20, ''],
      ['FB', '', 44, 0, ''],
      ['BIG', '▲', 116, 130, ''],
    ]);
    expect(nodes[0].color).toBe('var(--green)');
    expect(nodes[2].color).toBe('var(--accent)');
    expect(nodeTitle(nodes[0])).toBe('UP — SQS 50 · 0.46% from level');
    expect(nodeTitle(nodes[4])).toBe('FB — SQS 0');
    expect(buildNodes(snap, ['BREAKING_DOWN']).map((n) => n.ticker)).toEqual(['DN']);
    expect(buildNodes(snap, [])).toEqual([]);
  });
});

describe('positions', () => {
  it('round-trips fractions of the free room and keeps them across a resize', () => {
    const f = toFractions(510, 339, 80, 1100, 758);
    expect(f).toEqual({ fx: 0.5, fy: 0.5 });
    expect(fromFractions(f, 80, 1100, 758)).toEqual({ x: 510, y: 339 });
    expect(fromFractions(f, 80, 600, 758)).toEqual({ x: 260, y: 339 });
    expect(toFractions(-40, 5000, 80, 1100, 758)).toEqual({ fx: 0, fy: 1 });
  });

  it('places saved tickers at their fractions and others at their grid home', () => {
    const snap = snapshotOf([
      ['A', 'BREAKING_OUT', 'x', 50],
      ['B', 'BREAKING_OUT', 'x', 50],
    ]);
    const nodes = buildNodes(snap, ALL);
    const layout = layoutNodes(snap, nodes, { B: { fx: 1, fy: 0 } }, 1100);
    expect(layout.height).toBe(48 + 2 * 142);
    expect(layout.nodes.map((n) => [n.ticker, n.x, n.y])).toEqual([
      ['A', 60, 55],
      ['B', 1020, 0],
    ]);
  });

  it('staggers the breathing by the first character', () => {
    expect(breathDelayMs('A')).toBe((65 * 137) % 3000);
    expect(breathDelayMs('QQQ')).toBe((81 * 137) % 3000);
  });
});
