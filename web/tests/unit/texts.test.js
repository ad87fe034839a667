import { describe, expect, it } from 'vitest';
import { authWarning, dataSourceInfo, filterChips, fiveMinuteTitle, infoChips, phaseInfo } from '../../src/scanTexts.js';
import { toggledConfig, watchChange } from '../../src/watchlist.js';
import { collapseBlankLines, escapeHtml } from '../../src/markdown.js';

describe('phase line texts', () => {
  it('knows the five phases and reads any other as closed', () => {
    expect(phaseInfo('rth')).toEqual({ color: 'var(--green)', text: 'Market open — auto-refreshing every 60s' });
    expect(phaseInfo('pre_market').color).toBe('var(--amber)');
    expect(phaseInfo('holiday').text).toBe('NYSE holiday — auto-refresh paused');
    expect(phaseInfo('lunch')).toEqual({ color: 'var(--text-faint)', text: 'Market closed — auto-refresh paused' });
  });
  it('names the data source and a failed Schwab login', () => {
    expect(dataSourceInfo('schwab')).toEqual({ text: 'LIVE · Schwab', color: 'var(--green)' });
    expect(dataSourceInfo('schwab+fallback').text).toBe('LIVE · Schwab (partial Yahoo fallback)');
    expect(dataSourceInfo('yahoo')).toEqual({ text: 'DELAYED · Yahoo', color: 'var(--amber)' });
    expect(authWarning(null)).toBeNull();
    expect(authWarning({ ok: true, message: null })).toBeNull();
    expect(authWarning({ ok: false, message: null })).toBe('⚠ Schwab auth failed');
    expect(authWarning({ ok: false, message: 'expired' })).toBe('⚠ expired');
  });
});

describe('census chips', () => {
  const census = [
    { count: 2, label: 'breaking out', color: '#00FF88' },
    { count: 1, label: 'about to break', color: '#FFD166' },
    { count: 4, label: 'no breakout', color: '#8B98A8' },
    { count: 1, label: 'no data', color: '#5a6474' },
  ];
  it('always shows the four filters with counts, colours and tooltips', () => {
    const chips = filterChips(census, new Set(['BREAKING_OUT', 'COILING']));
    expect(chips.map((c) => [c.text, c.count, c.on, c.color])).toEqual([
      ['breaking out ▲', 2, true, 'var(--green)'],
      ['breaking down ▼', 0, false, 'var(--red)'],
      ['about to break ▲▼', 1, true, 'var(--accent)'],
      ['failed break', 0, false, 'var(--orange)'],
    ]);
    expect(chips[0].title).toBe('click to hide these nodes');
    expect(chips[1].title).toBe('click to show these nodes');
    expect(chips[2].title).toBe(
      'click to hide these nodes — coiling within 0.30% of the range high (▲) or low (▼), not broken yet',
    );
  });
  it('lists the other entries as info chips in census order', () => {
    expect(infoChips(census).map((c) => c.label)).toEqual(['no breakout', 'no data']);
  });
});

describe('five-minute title', () => {
  it.each([
    [{ frozen: true, is_opening_capture: true }, 'OPENING 5M ORB SNAPSHOT — captured 09:46'],
    [{ frozen: true, is_opening_capture: false }, '5M ORB SNAPSHOT — captured 09:46 (NOT the opening snapshot)'],
    [{ frozen: false, is_opening_capture: false }, 'OPENING 5M ORB — LIVE (freezes at 9:45)'],
  ])('%o', (view, title) => expect(fiveMinuteTitle(view, '09:46')).toBe(title));
});

describe('watchlist change', () => {
  it.each([
    [{ pct_open: 1.5, current: 10, open_px: 9 }, false, '+1.50%', 'var(--green)'],
    [{ pct_open: -0.25 }, false, '-0.25%', 'var(--red)'],
    [{ pct_open: 0 }, false, '+0.00%', 'var(--text-dim)'],
    [{ pct_open: null }, false, '—', 'var(--text-faint)'],
    [{ current: 10.5, open_px: 10 }, true, '+0.50', 'var(--green)'],
    [{ current: 10, open_px: 10 }, true, '+0.00', 'var(--text-dim)'],
    [{ current: 10, open_px: null }, true, '—', 'var(--text-faint)'],
    [undefined, false, '—', 'var(--text-faint)'],
  ])('%o dollar=%s', (row, dollar, text, color) => expect(watchChange(row, dollar)).toEqual({ text, color }));
  it('switches only pct_mode and keeps the rest of the config', () => {
    expect(toggledConfig({ pct_mode: 'percent', tape_summary_mode: 'deterministic' })).toEqual({
      pct_mode: 'dollar',
      tape_summary_mode: 'deterministic',
    });
    expect(toggledConfig({ pct_mode: 'dollar', tape_summary_mode: 'x' }).pct_mode).toBe('percent');
  });
});

describe('markdown source', () => {
  it('escapes HTML before Markdown sees it and collapses blank runs', () => {
    expect(escapeHtml('<b a="1">&amp;</b>')).toBe('&lt;b a=&quot;1&quot;&gt;&amp;amp;&lt;/b&gt;');
    expect(collapseBlankLines('a\n\n\n\n\n\nb\n\nc\r\n\r\n\r\nd')).toBe('a\n\nb\n\nc\n\nd');
  });
});
