// Command answers in the core's wire form for the dashboard, intake, settings and assistant tests.
import { deflateSync } from 'node:zlib';
import { ABSENT, ACCOUNTS, KEYRING } from './helpers.mjs';

export const PREMARKET_HEADER = [
  'Date', 'Ticker', 'PDH', 'PDL', 'PDC', 'PM Price', 'PMH', 'PML', 'Overnight H', 'Overnight L', 'Gap %',
  'Bias', 'Notes', 'Liq Notes', 'Level Map', 'Ticker Score', 'Ticker Structure Bias', 'Sector', 'Sector Bias',
  'Alignment', 'Watch Status', 'Final Setup Label', 'Composite Risk Score',
];

function premarketRow(date, ticker, pdh, pdl, pdc, pm, bias, notes) {
  const cells = {
    Date: date, Ticker: ticker, PDH: pdh, PDL: pdl, PDC: pdc, 'PM Price': pm, PMH: String(Number(pm) + 1),
    PML: String(Number(pm) - 1), 'Overnight H': '', 'Overnight L': '', 'Gap %': '1.0', Bias: bias, Notes: notes,
    'Liq Notes': `Above PDH ${pdh}`, 'Level Map': 'PDH>PM', 'Ticker Score': '3', 'Ticker Structure Bias': bias,
    Sector: 'Tech', 'Sector Bias': 'BULLISH', Alignment: '3/3', 'Watch Status': 'WATCH', 'Final Setup Label': 'ORB long',
    'Composite Risk Score': '42.0',
  };
  return PREMARKET_HEADER.map((h) => cells[h]);
}

export const PREMARKET_STALE = {
  status: 'stale',
  date: '20261214',
  header: PREMARKET_HEADER,
  rows: [
    premarketRow('2026-12-14', 'NVDA', '1225.0', '1190.0', '1200.0', '1212.0', 'BULLISH', 'Gap up +1.00%'),
    premarketRow('2026-12-14', 'AMD', '186.0', '180.0', '183.0', '184.0', 'NEUTRAL', 'No PM data'),
  ],
};

export const BREADTH_HEADER = [
  'date', 'advancers', 'decliners', 'unchanged', 'total', 'breadth_ratio', 'category', 'risk_score',
  'true_breadth_available', 'index_advancing_pct', 'sector_advancing_pct', 'watchlist_advancing_pct',
  'composite_health_score', 'market_health_regime', 'breadth_source_label', 'breadth_warning', 'strongest_groups',
  'weakest_groups', 'trading_note', 'breadth_caution_level', 'breadth_warning_tags', 'breadth_source',
  'breadth_confidence', 'constituent_coverage_pct', 'constituent_source', 'true_advancing', 'true_declining',
  'true_unchanged', 'true_advancing_pct', 'spx_advancing_pct', 'ndx_advancing_pct', 'pct_above_open',
  'pct_above_prior_close', 'up_volume_pct', 'down_volume_pct', 'nyse_advancing_pct', 'nasdaq_advancing_pct',
  'sector_breadth', 'XLK', 'XLF',
];

export const SECTOR_MAP = {
  'Information Technology': { advancing: 40, total: 67, pct: 0.597 },
  Energy: { advancing: 0, total: 0, pct: null },
  Financials: { advancing: 45, total: 75, pct: 0.6 },
  Utilities: { advancing: 12, total: 30, pct: 0.4 },
  'Real Estate': { advancing: 0, total: 31, pct: 0.0 },
};

function breadthRow(date, sectorCell) {
  const row = BREADTH_HEADER.map(() => '');
  row[0] = date;
  row[1] = '310';
  row[6] = 'HEALTHY';
  row[8] = 'True';
  row[37] = sectorCell;
  row[38] = '0.8';
  row[39] = '-0.2';
  return row;
}

export const BREADTH_OK = {
  status: 'ok',
  date: '20261215',
  header: BREADTH_HEADER,
  rows: [
    breadthRow('2026-12-15', JSON.stringify(SECTOR_MAP)),
    breadthRow('2026-12-15', '{}'),
    breadthRow('2026-12-15', ''),
    breadthRow('2026-12-15', 'not json'),
  ],
};

export const VIX_OK = {
  status: 'ok',
  date: '20261215',
  header: ['trade_date', 'vix', 'category'],
  rows: [['2026-12-15', '17.4', 'NORMAL'], ['2026-12-15', '18.0']],
};

export const MISSING = { status: 'missing', date: null, header: [], rows: [] };

export function csvTable(over = {}) {
  return {
    by: 'prefix',
    cases: {
      premarket_prep: { value: PREMARKET_STALE },
      post_session: { value: MISSING },
      vix_context: { value: VIX_OK },
      breadth_context: { value: BREADTH_OK },
      ...over,
    },
  };
}


export function secrets(over = {}) {
  const out = {};
  for (const a of ACCOUNTS)
    out[a] = over[a] ?? ABSENT;
  return out;
}

export { KEYRING };
export const ENV_VAR = { present: true, source: 'env_var' };

// The core's fixed reading when no MiniMax key is stored.
export function mockDraft(kind) {
  return {
    fields: {
      ticker: 'AMD',
      action: kind === 'entry' ? 'buy' : 'sell',
      quantity: 100,
      price: kind === 'entry' ? 185.5 : 191.5,
      trade_date: null,
      trade_time: kind === 'entry' ? '10:07' : '10:35',
    },
    confidence: { ticker: 0.99, action: 0.99, quantity: 0.95, price: 0.9, trade_date: 0, trade_time: 0.85 },
    mock: true,
  };
}


// A small order-ticket-like picture, so the thumbnails show in the screenshots.

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

export function ticketPng(width = 240, height = 120) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      const stripe = y % 24 < 3 || (y > 12 && y < 22 && x < 90);
      const v = stripe ? 60 : 230 - Math.round((y / height) * 40);
      raw[row + 1 + x * 3] = v;
      raw[row + 2 + x * 3] = v + (stripe ? 40 : 5);
      raw[row + 3 + x * 3] = stripe ? 140 : v + 10;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([sig, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

export const PNG_B64 = ticketPng().toString('base64');
