// A scan snapshot in the core's wire form (keys in wire order), covering every breakout state the
// scan view draws differently, an error row, a stale benchmark and a failed Schwab login.

const ROW_DEFAULTS = {
  ticker: '',
  error: null,
  current: null,
  open_px: null,
  pct_open: null,
  last_bar_ts: null,
  bar_age_min: null,
  vwap: null,
  vwap_status: null,
  orh: null,
  orl: null,
  orb_status: null,
  broke_orh: false,
  broke_orl: false,
  vol_ratio: null,
  rs_vs_qqq: null,
  rs_vs_spy: null,
  rs_vs_sector: null,
  rs_qqq_unavailable: false,
  prev_close: null,
  pct_prev: null,
  label: null,
  reason: null,
  group: null,
  focus_status: null,
  first_5m_high: null,
  first_5m_low: null,
  first_5m_range: null,
  first_5m_range_pct: null,
  second_5m_close: null,
  five_min_confirmed_side: null,
  five_min_confirmed_level: null,
  five_min_range_quality: null,
  five_min_status: 'NO_SETUP',
  five_min_vwap_confirm: false,
  five_min_retest_status: null,
  five_min_quality_score: 0,
  five_min_notes: '',
  first_5m_bar_count: null,
  first_5m_incomplete: false,
  five_min_data_warning: '',
};

function row(fields) {
  const out = {};
  for (const key of Object.keys(ROW_DEFAULTS)) out[key] = key in fields ? fields[key] : ROW_DEFAULTS[key];
  return out;
}

function priced(ticker, current, openPx, orh, orl, extra = {}) {
  return row({
    ticker,
    current,
    open_px: openPx,
    pct_open: Math.round(((current - openPx) / openPx) * 100 * 10000) / 10000,
    last_bar_ts: '2026-12-15T10:20:00-05:00',
    bar_age_min: 0.6,
    vwap: (orh + orl) / 2,
    vwap_status: current > (orh + orl) / 2 ? 'Above' : 'Below',
    orh,
    orl,
    orb_status: current > orh ? 'Above ORH' : current < orl ? 'Below ORL' : 'Inside ORB',
    vol_ratio: 1.26,
    rs_vs_qqq: 0,
    rs_vs_spy: 0.1,
    rs_vs_sector: 0.2,
    prev_close: openPx,
    pct_prev: 0,
    label: 'Inside ORB / Chop',
    reason: 'inside the range',
    group: 'Tech',
    focus_status: 'Chop / Ignore',
    ...extra,
  });
}

export const TICKERS = [
  priced('QQQ', 512.3, 510, 513, 509, { bar_age_min: 12.4, label: 'Inside ORB / Chop', group: 'Index' }),
  priced('SPY', 601.1, 600, 602, 599.5, { group: 'Index' }),
  priced('IWM', 221.5, 222, 223, 221, { group: 'Index' }),
  priced('NVDA', 1234.5, 1210, 1225, 1205, {
    label: 'ORB Long Confirming',
    focus_status: 'Focus Worthy',
    broke_orh: true,
    rs_vs_qqq: 1.57,
    five_min_confirmed_side: 'UPSIDE',
    five_min_confirmed_level: 1222.5,
    five_min_status: 'CONFIRMED_LONG',
    five_min_vwap_confirm: true,
    five_min_quality_score: 82,
    five_min_notes: 'clean break',
    first_5m_bar_count: 5,
  }),
  priced('TSLA', 98, 101, 101, 100, {
    label: 'ORB Short Confirming',
    focus_status: 'Watch Only',
    broke_orl: true,
    rs_vs_qqq: -0.5,
    five_min_confirmed_side: 'DOWNSIDE',
    five_min_confirmed_level: 99.5,
    five_min_status: 'CONFIRMED_SHORT',
    five_min_vwap_confirm: false,
    five_min_retest_status: 'RETEST_HOLDING',
    five_min_quality_score: 64,
    five_min_notes: 'retest held',
    first_5m_bar_count: 3,
    first_5m_incomplete: true,
    five_min_data_warning: 'opening candle had 3 of 5 bars',
  }),
  priced('AMD', 184.8, 183, 185, 182, { label: 'VWAP Reclaim Watch', focus_status: 'Watch Only' }),
  priced('META', 600.8, 605, 610, 600, { label: 'Fakeout Watch Short', focus_status: 'Low Quality' }),
  priced('AAPL', 230.2, 229, 231, 228, { label: 'Fakeout Watch Long', broke_orh: true }),
  priced('MSFT', 420, 419, 425, 415, {}),
  priced('SOXX', 240, 238, 241, 237, { group: 'Semis', rs_qqq_unavailable: true }),
  priced('XLF', 48.5, 48.5, 49, 48, { group: 'Financials' }),
  row({ ticker: 'SMH', error: 'HTTP 502', five_min_status: 'NO_DATA' }),
];

// No vwap on the MSFT row: its alert says so, and the five-minute table shows the neutral dash.
TICKERS[8].vwap = null;
TICKERS[8].vwap_status = 'N/A';

export const STATES = {
  QQQ: {
    state: 'NO_BREAKOUT',
    headline: 'No breakout — sitting inside the range',
    detail: 'Trading 512.30, inside 509.00-513.00 and 0.14% from the nearest edge. Nothing to act on.',
    color: '#8B98A8',
    distance_pct: 0.14,
  },
  SPY: {
    state: 'NO_BREAKOUT',
    headline: 'No breakout — sitting inside the range',
    detail: 'Trading 601.10, inside 599.50-602.00 and 0.15% from the nearest edge. Nothing to act on.',
    color: '#8B98A8',
    distance_pct: 0.15,
  },
  IWM: {
    state: 'NO_BREAKOUT',
    headline: 'No breakout — sitting inside the range',
    detail: 'Trading 221.50, inside 221.00-223.00 and 0.23% from the nearest edge. Nothing to act on.',
    color: '#8B98A8',
    distance_pct: 0.23,
  },
  NVDA: {
    state: 'BREAKING_OUT',
    headline: 'BREAKING OUT — above the range high',
    detail: 'Trading 1234.50, above the opening-range high 1225.00. The break is live.',
    color: '#00FF88',
    distance_pct: 0.78,
  },
  TSLA: {
    state: 'BREAKING_DOWN',
    headline: 'BREAKING DOWN — below the range low',
    detail: 'Trading 98.00, below the opening-range low 100.00. The break is live.',
    color: '#FF5A5A',
    distance_pct: 2,
  },
  AMD: {
    state: 'COILING',
    headline: 'ABOUT TO BREAK — 0.11% from the range high',
    detail:
      'Trading 184.80 against 185.00 and has not broken it yet. This is the watch-now state: if it goes, it goes up. Entry is still available here; after the break it usually is not.',
    color: '#FFD166',
    distance_pct: 0.11,
  },
  META: {
    state: 'COILING',
    headline: 'ABOUT TO BREAK — 0.13% from the range low',
    detail:
      'Trading 600.80 against 600.00 and has not broken it yet. This is the watch-now state: if it goes, it goes down. Entry is still available here; after the break it usually is not.',
    color: '#FFD166',
    distance_pct: 0.13,
  },
  AAPL: {
    state: 'FAILED_BREAK',
    headline: 'BROKE THEN FAILED — back inside the range',
    detail:
      'Broke the range high at 231.00 but could not hold it. A failed break often runs the other way; wait for a re-break before trusting it.',
    color: '#F0883E',
    distance_pct: 0.35,
  },
  MSFT: {
    state: 'NO_BREAKOUT',
    headline: 'No breakout — sitting inside the range',
    detail: 'Trading 420.00, inside 415.00-425.00 and 1.19% from the nearest edge. Nothing to act on.',
    color: '#8B98A8',
    distance_pct: 1.19,
  },
  SOXX: {
    state: 'NO_BREAKOUT',
    headline: 'No breakout — sitting inside the range',
    detail: 'Trading 240.00, inside 237.00-241.00 and 0.41% from the nearest edge. Nothing to act on.',
    color: '#8B98A8',
    distance_pct: 0.41,
  },
  XLF: {
    state: 'NO_BREAKOUT',
    headline: 'No breakout — sitting inside the range',
    detail: 'Trading 48.50, inside 48.00-49.00 and 1.02% from the nearest edge. Nothing to act on.',
    color: '#8B98A8',
    distance_pct: 1.02,
  },
  SMH: {
    state: 'UNKNOWN',
    headline: 'No data',
    detail: 'This ticker returned no usable prices.',
    color: '#5a6474',
    distance_pct: null,
  },
};

export const SQS = {
  NVDA: { side: 'long', score: 82, grade: 'A' },
  TSLA: { side: 'short', score: 50, grade: 'B' },
  AMD: { side: 'watch', score: 36, grade: 'D' },
  META: { side: 'watch', score: 130, grade: 'A+' },
  QQQ: { side: 'chop', score: 0, grade: '—' },
};

function alertOf(r) {
  return {
    ticker: r.ticker,
    direction: r.five_min_confirmed_side === 'UPSIDE' ? 'LONG' : 'SHORT',
    level: r.five_min_confirmed_level,
    current: r.current,
    status: r.five_min_status,
    vwap_ok: r.five_min_vwap_confirm,
    vwap_known: r.vwap !== null,
    retest: r.five_min_retest_status,
    score: r.five_min_quality_score,
    notes: r.five_min_notes,
    incomplete: r.first_5m_incomplete,
    bar_count: r.first_5m_bar_count,
    data_warning: r.five_min_data_warning,
  };
}

const MSFT_ALERT = {
  ...alertOf(TICKERS[8]),
  direction: 'LONG',
  level: 419.5,
  status: 'CONFIRMED_LONG',
  score: 40,
  notes: 'no vwap',
};

export function snapshot(overrides = {}) {
  return {
    version: 7,
    as_of: '2026-12-15T10:20:31.250-05:00',
    phase: 'rth',
    market_hours: true,
    tickers: TICKERS,
    states: STATES,
    census: [
      { count: 1, label: 'breaking out', color: '#00FF88' },
      { count: 1, label: 'breaking down', color: '#FF5A5A' },
      { count: 2, label: 'about to break', color: '#FFD166' },
      { count: 1, label: 'failed break', color: '#F0883E' },
      { count: 6, label: 'no breakout', color: '#8B98A8' },
      { count: 1, label: 'no data', color: '#5a6474' },
    ],
    tape: {
      label: 'Mixed tape',
      color: '#FFD166',
      headline: 'MIXED — QQQ above VWAP, IWM below',
      bullets: ['QQQ above VWAP', 'IWM below VWAP'],
    },
    confidence: {
      level: 'AMBER',
      color: '#FFD166',
      headline: 'Some data is stale or missing',
      reasons: ['QQQ: no new bar for 12 minutes', 'SMH: HTTP 502'],
    },
    sqs: SQS,
    five_m: {
      rows: [alertOf(TICKERS[3]), alertOf(TICKERS[4]), MSFT_ALERT],
      frozen: true,
      captured_at: '2026-12-15T09:46:02-05:00',
      is_opening_capture: true,
    },
    readiness: [
      {
        confirmation_score: 70,
        location_score: 80,
        readiness: 76.0,
        side: 'long',
        ticker: 'NVDA',
        zone: null,
      },
    ],
    key_levels: [],
    sector_extra: [priced('XLK', 230, 231, 232, 229, { group: 'Tech' })],
    data_source: 'schwab+fallback',
    schwab_auth: {
      ok: false,
      reason: 'expired',
      message: 'Schwab session expired (7-day limit) — reconnect in Settings to restore real-time data.',
      at: '2026-12-15T10:19:00-05:00',
    },
    ...overrides,
  };
}

export function tickerDetail(ticker, over = {}) {
  return {
    breakout: { ...STATES[ticker] },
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
  { ticker: 'SMH', load_bearing: false, added_at: 1765800000003 },
];
