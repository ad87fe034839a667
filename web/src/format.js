export const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

export const fixed = (v, digits = 2) => (isNum(v) ? v.toFixed(digits) : '—');

// "+" for zero and above, the minus sign comes with the number.
export function signed(v, digits = 2, suffix = '') {
  if (!isNum(v)) return '—';
  return `${v >= 0 ? '+' : ''}${v.toFixed(digits)}${suffix}`;
}

const enUS = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export const priceText = (v) => (isNum(v) ? enUS.format(v) : '—');

export function timeOfDay(iso, withSeconds) {
  if (!iso) return '';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return withSeconds
    ? d.toLocaleTimeString()
    : d.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

export function signColor(v, zero = 'var(--text-dim)', none = 'var(--text-faint)') {
  if (!isNum(v)) return none;
  if (v > 0) return 'var(--green)';
  if (v < 0) return 'var(--red)';
  return zero;
}
