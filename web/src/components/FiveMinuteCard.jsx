import { fixed, timeOfDay } from '../format.js';
import { fiveMinuteTitle } from '../scanTexts.js';

function VwapCell({ alert }) {
  if (!alert.vwap_known)
    return (
      <span style={{ color: 'var(--text-faint)' }} title="VWAP unavailable — not a denial">
        —
      </span>
    );
  return alert.vwap_ok ? (
    <span style={{ color: 'var(--green)' }} title="price on the confirming side of VWAP">
      ✓
    </span>
  ) : (
    <span style={{ color: 'var(--red)' }} title="price on the wrong side of VWAP">
      ✗
    </span>
  );
}

export default function FiveMinuteCard({ view }) {
  const v = view ?? { rows: [], frozen: false, captured_at: null, is_opening_capture: false };
  const time = v.captured_at ? timeOfDay(v.captured_at, false) : '';
  const rows = v.rows ?? [];
  return (
    <div className="card" data-testid="five-m">
      <h2>{fiveMinuteTitle(v, time)}</h2>
      {v.frozen && !v.is_opening_capture && (
        <div className="hint" style={{ marginBottom: 8 }}>
          {`The scanner was first opened after the opening window, so this table captured the market as it stood at ${time} — retests, failed breaks and scores reflect price action up to that moment, not the 9:45 state.`}
        </div>
      )}
      {rows.length === 0 ? (
        <div className="hint">
          {`No confirmed 5-minute setups${v.frozen ? ' in the frozen snapshot' : ' yet'}. A setup appears when the second 5m candle closes beyond the first candle's range.`}
        </div>
      ) : (
        <div className="scroll-x">
          <table className="tm-table">
            <thead>
              <tr>
                {['Ticker', 'Dir', 'Level', 'Price', 'Status', 'VWAP', 'Retest', 'Score', ''].map((h, i) => (
                  <th key={i}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((a, i) => (
                <tr key={`${a.ticker}-${i}`}>
                  <td>
                    <b>{a.ticker}</b>
                    {a.incomplete && (
                      <span
                        className="warn-badge"
                        title={a.data_warning ? a.data_warning : 'opening candle incomplete — range may be understated'}
                      >
                        {`⚠${a.bar_count ?? ''}/5`}
                      </span>
                    )}
                  </td>
                  <td style={{ color: a.direction === 'LONG' ? 'var(--green)' : 'var(--red)' }}>{a.direction}</td>
                  <td>{fixed(a.level)}</td>
                  <td>{fixed(a.current)}</td>
                  <td className="hint">{a.status}</td>
                  <td>
                    <VwapCell alert={a} />
                  </td>
                  <td className="hint">{a.retest ?? '—'}</td>
                  <td>{a.score}</td>
                  <td className="hint">{a.notes}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
