import { focusColor } from '../colors.js';
import { fixed, signColor, signed } from '../format.js';
import { SECTOR_ETFS, cellText, labelText } from '../scanTexts.js';

export function ReadinessCard({ rows }) {
  const headings = rows.length > 0 && rows[0] && typeof rows[0] === 'object' ? Object.keys(rows[0]) : [];
  return (
    <details className="card" data-testid="readiness">
      <summary>
        <b>Trade readiness</b>
        {` — which ticker deserves attention next (${rows.length} at/above threshold)`}
      </summary>
      <div style={{ marginTop: 10 }}>
        {rows.length === 0 ? (
          <div className="hint">No tickers at/above readiness 60 right now.</div>
        ) : (
          <div className="scroll-x">
            <table className="tm-table">
              <thead>
                <tr>
                  {headings.map((h) => (
                    <th key={h}>{h}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.map((r, i) => (
                  <tr key={i}>
                    {Object.values(r ?? {}).map((v, j) => (
                      <td key={j}>{cellText(v)}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        <div className="hint" style={{ marginTop: 8 }}>
          Location = importance×proximity of the best liquidity zone. Confirmation = tape support. Readiness = 60/40
          blend. Preparation radar only — numeric, deterministic, no predictions.
        </div>
      </div>
    </details>
  );
}

export function SectorTable({ tickers, extra }) {
  const rows = [...tickers.filter((r) => SECTOR_ETFS.includes(r.ticker)), ...extra];
  return (
    <details className="card" data-testid="sector-table">
      <summary>
        <b>📊 Sector ETF opportunities</b>
        {` (${rows.length} ETFs)`}
      </summary>
      <table className="tm-table" style={{ marginTop: 10 }}>
        <thead>
          <tr>
            {['ETF', 'Price', '% open', 'VWAP', 'ORB', 'Label'].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={`${r.ticker}-${i}`}>
              <td>
                <b>{r.ticker}</b>
              </td>
              <td>{fixed(r.current)}</td>
              <td style={{ color: signColor(r.pct_open, 'var(--text-dim)', 'var(--text-dim)') }}>
                {signed(r.pct_open, 2, '%')}
              </td>
              <td>{r.vwap_status ?? '—'}</td>
              <td>{r.orb_status ?? '—'}</td>
              <td className="hint">{labelText(r)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </details>
  );
}

export function FullTickerTable({ tickers }) {
  return (
    <details className="card" data-testid="full-table">
      <summary>
        <b>Full ticker table</b>
        {` (${tickers.length} tickers — nothing dropped)`}
      </summary>
      <table className="tm-table" style={{ marginTop: 10 }}>
        <thead>
          <tr>
            {['Ticker', 'Focus', 'Label', 'Price', '% open', 'RS vs QQQ', 'VWAP', 'ORB'].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {tickers.map((r, i) => (
            <tr key={`${r.ticker}-${i}`}>
              <td>
                <b>{r.ticker}</b>
              </td>
              <td style={{ color: focusColor(r.focus_status) }}>{r.focus_status ?? '—'}</td>
              <td className="hint">{labelText(r)}</td>
              <td>{fixed(r.current)}</td>
              <td>{signed(r.pct_open, 2, '%')}</td>
              <td>{r.rs_qqq_unavailable === true ? 'unavailable' : fixed(r.rs_vs_qqq)}</td>
              <td>{r.vwap_status ?? '—'}</td>
              <td>{r.orb_status ?? '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </details>
  );
}
