import { isNum, signColor, signed } from './format.js';

export const isDollarMode = (config) => config?.pct_mode === 'dollar';

export function watchChange(row, dollar) {
  let v = null;
  if (row) {
    if (dollar) v = isNum(row.current) && isNum(row.open_px) ? row.current - row.open_px : null;
    else v = isNum(row.pct_open) ? row.pct_open : null;
  }
  return { text: signed(v, 2, dollar ? '' : '%'), color: signColor(v) };
}

export const toggledConfig = (config) => ({ ...config, pct_mode: isDollarMode(config) ? 'percent' : 'dollar' });
