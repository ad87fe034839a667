import { mapColor } from '../colors.js';

export function ConfidenceCard({ confidence }) {
  const c = confidence ?? {};
  const color = mapColor(c.color);
  return (
    <div className="card" data-testid="confidence">
      <h2>Data Confidence</h2>
      <div className="row" style={{ gap: 0 }}>
        <span className="dot" style={{ background: color }} />
        <b style={{ color }}>{c.level}</b>
      </div>
      <div className="hint">{c.headline}</div>
      <details>
        <summary className="hint">details</summary>
        <ul className="hint">
          {(c.reasons ?? []).map((r, i) => (
            <li key={i}>{r}</li>
          ))}
        </ul>
      </details>
    </div>
  );
}

export function TapeCard({ tape }) {
  const t = tape ?? {};
  const color = mapColor(t.color);
  return (
    <div className="card" data-testid="tape" style={{ borderLeft: `3px solid ${color}` }}>
      <h2>Market Tape</h2>
      <div className="tape-headline" style={{ color, fontFamily: 'var(--mono)', fontWeight: 700, fontSize: 13 }}>
        {t.headline}
      </div>
      <div style={{ color: 'var(--text-dim)', fontSize: 11.5 }}>{t.label}</div>
      <details>
        <summary className="hint">why</summary>
        <ul className="hint">
          {(t.bullets ?? []).map((b, i) => (
            <li key={i}>{b}</li>
          ))}
          <li style={{ color: 'var(--text-faint)' }}>
            VWAP = today's volume-weighted average price — the session's institutional break-even line.
          </li>
        </ul>
      </details>
    </div>
  );
}
