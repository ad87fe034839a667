import { stateColor } from './colors.js';
import { isNum } from './format.js';

export const CELL_W = 152;
export const CELL_H = 142;
export const PAD = 24;
export const START_WIDTH = 1100;
export const MIN_D = 44;
export const MAX_D = 116;

export const DEFAULT_ACTIVE = ['BREAKING_OUT', 'BREAKING_DOWN', 'COILING', 'FAILED_BREAK'];

export function nodeSize(score) {
  const s = Math.min(100, Math.max(0, isNum(score) ? score : 0));
  return MIN_D + Math.round((s / 100) * (MAX_D - MIN_D));
}

export function nodeArrow(card) {
  switch (card.state) {
    case 'BREAKING_OUT':
      return '▲';
    case 'BREAKING_DOWN':
      return '▼';
    case 'COILING':
      return String(card.headline ?? '').includes('high') ? '▲' : '▼';
    case 'FAILED_BREAK':
      return '';
    default:
      return null;
  }
}

export function buildNodes(snapshot, activeStates) {
  const active = new Set(activeStates);
  const nodes = [];
  for (const row of snapshot?.tickers ?? []) {
    const card = snapshot.states?.[row.ticker];
    if (!card || !active.has(card.state)) continue;
    const arrow = nodeArrow(card);
    if (arrow === null) continue;
    const badge = snapshot.sqs?.[row.ticker];
    const score = badge && isNum(badge.score) ? badge.score : 0;
    nodes.push({
      ticker: row.ticker,
      size: nodeSize(score),
      color: stateColor(card.state),
      arrow,
      dist: isNum(card.distance_pct) ? `${card.distance_pct.toFixed(2)}%` : '',
      score,
    });
  }
  return nodes;
}

export function nodeTitle(node) {
  return `${node.ticker} — SQS ${node.score}${node.dist ? ` · ${node.dist} from level` : ''}`;
}

export function grid(width, tickerCount) {
  const cols = Math.max(2, Math.floor((width - 2 * PAD) / CELL_W));
  const rows = Math.max(2, Math.ceil(tickerCount / cols));
  return { cols, rows, height: 2 * PAD + rows * CELL_H };
}

export function clampPos(x, y, d, width, height) {
  return {
    x: Math.min(Math.max(0, x), Math.max(0, width - d)),
    y: Math.min(Math.max(0, y), Math.max(0, height - d)),
  };
}

export function gridHome(index, d, g, width) {
  const i = index < 0 ? 0 : index;
  const col = i % g.cols;
  const row = Math.floor(i / g.cols);
  return clampPos(
    PAD + col * CELL_W + (CELL_W - d) / 2,
    PAD + row * CELL_H + (CELL_H - d) / 2,
    d,
    width,
    g.height,
  );
}

export function fromFractions(p, d, width, height) {
  return clampPos(p.fx * Math.max(1, width - d), p.fy * Math.max(1, height - d), d, width, height);
}

export function toFractions(x, y, d, width, height) {
  const unit = (v) => Math.min(1, Math.max(0, v));
  return { fx: unit(x / Math.max(1, width - d)), fy: unit(y / Math.max(1, height - d)) };
}

// Every ticker keeps its own cell whether or not it has a node, so nodes stay put as others come and go.
export function layoutNodes(snapshot, nodes, positions, width) {
  const tickers = (snapshot?.tickers ?? []).map((r) => r.ticker);
  const g = grid(width, tickers.length);
  const placed = nodes.map((n) => {
    const saved = positions[n.ticker];
    const pos = saved
      ? fromFractions(saved, n.size, width, g.height)
      : gridHome(tickers.indexOf(n.ticker), n.size, g, width);
    return { ...n, ...pos };
  });
  return { ...g, nodes: placed };
}

export function breathDelayMs(ticker) {
  return ((ticker.charCodeAt(0) || 0) * 137) % 3000;
}
