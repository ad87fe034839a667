import { describe, expect, it } from 'vitest';
import { meterFill, sideColor, tradeMath } from '../../src/trade.js';

const row = (over) => ({ orh: 101, orl: 100, broke_orh: false, broke_orl: false, ...over });
const card = (state, headline = '') => ({ state, headline });

describe('trade math', () => {
  it('goes long above the range and short below', () => {
    const long = tradeMath(row(), card('BREAKING_OUT'));
    expect(long.side).toBe('LONG');
    expect([long.entry.toFixed(2), long.exit.toFixed(2), long.movePct.toFixed(2)]).toEqual(['101.00', '102.00', '0.99']);
    const short = tradeMath(row(), card('BREAKING_DOWN'));
    expect(short.side).toBe('SHORT');
    expect([short.entry.toFixed(2), short.exit.toFixed(2), short.movePct.toFixed(2)]).toEqual(['100.00', '99.00', '-1.00']);
  });

  it.each([
    ['COILING', 'ABOUT TO BREAK — 0.10% from the range high', {}, 'LONG'],
    ['COILING', 'ABOUT TO BREAK — 0.10% from the range low', {}, 'SHORT'],
    ['COILING', 'HIGH in capitals only', {}, 'SHORT'],
    ['FAILED_BREAK', '', { broke_orh: true }, 'LONG'],
    ['FAILED_BREAK', '', { broke_orl: true }, 'SHORT'],
    ['NO_BREAKOUT', 'near the high', {}, 'SHORT'],
  ])('%s "%s" %o is %s', (state, headline, over, side) => {
    expect(tradeMath(row(over), card(state, headline)).side).toBe(side);
  });

  it('needs a row, a card and both range levels', () => {
    expect(tradeMath(undefined, card('BREAKING_OUT'))).toBeNull();
    expect(tradeMath(row(), undefined)).toBeNull();
    expect(tradeMath(row({ orh: null }), card('BREAKING_OUT'))).toBeNull();
    expect(tradeMath(row({ orl: null }), card('BREAKING_OUT'))).toBeNull();
  });

  it('colours the side', () => {
    expect(sideColor('LONG')).toBe('var(--green)');
    expect(sideColor('SHORT')).toBe('var(--red)');
  });
});

describe('SQS meters', () => {
  it.each([
    [7, 10, 70],
    [12, 10, 100],
    [-3, 10, 0],
    [5, 0, 0],
    [null, 10, 0],
  ])('%s/%s fills %d%%', (score, max, pct) => expect(meterFill(score, max)).toBeCloseTo(pct));
});
