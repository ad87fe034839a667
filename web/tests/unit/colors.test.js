import { describe, expect, it } from 'vitest';
import { focusColor, mapColor, sqsBandColor, stateColor } from '../../src/colors.js';

describe('colour map', () => {
  it.each([
    ['#00FF88', 'var(--green)'],
    ['#00ff88', 'var(--green)'],
    ['#56d364', 'var(--green)'],
    ['#FF5A5A', 'var(--red)'],
    ['#f85149', 'var(--red)'],
    ['#F0883E', 'var(--orange)'],
    ['#FAC775', 'var(--amber)'],
    ['#FFD166', 'var(--amber)'],
    ['#8B98A8', 'var(--grey-state)'],
    ['#5a6474', 'var(--text-faint)'],
    // exact keys only: no case folding
    ['#ffd166', '#ffd166'],
    ['#5A6474', '#5A6474'],
    ['#123456', '#123456'],
    ['constructor', 'constructor'],
  ])('%s -> %s', (core, css) => expect(mapColor(core)).toBe(css));
});

describe('state colour', () => {
  it('maps the four live states and falls back otherwise', () => {
    expect(stateColor('BREAKING_OUT')).toBe('var(--green)');
    expect(stateColor('BREAKING_DOWN')).toBe('var(--red)');
    expect(stateColor('FAILED_BREAK')).toBe('var(--orange)');
    expect(stateColor('COILING', '#FFD166')).toBe('var(--accent)');
    expect(stateColor('NO_BREAKOUT', '#8B98A8')).toBe('#8B98A8');
    expect(stateColor('NO_BREAKOUT')).toBe('var(--grey-state)');
    expect(stateColor(undefined)).toBe('var(--grey-state)');
  });
});

describe('focus and SQS colours', () => {
  it('maps focus classes, anything else faint', () => {
    expect(focusColor('Focus Worthy')).toBe('#00FF88');
    expect(focusColor('Watch Only')).toBe('#FFD166');
    expect(focusColor('Low Quality')).toBe('#F0883E');
    expect(focusColor('Chop / Ignore')).toBe('#4a5568');
    expect(focusColor(null)).toBe('var(--text-faint)');
    expect(focusColor('focus worthy')).toBe('var(--text-faint)');
  });
  it.each([
    [100, 'var(--green)'],
    [75, 'var(--green)'],
    [74, 'var(--amber)'],
    [50, 'var(--amber)'],
    [49, 'var(--grey-state)'],
    [0, 'var(--grey-state)'],
  ])('SQS %d is %s', (score, css) => expect(sqsBandColor(score)).toBe(css));
});
