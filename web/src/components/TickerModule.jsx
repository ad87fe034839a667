import { useEffect, useState } from 'react';
import { api } from '../bridge.js';
import { sqsBandColor, stateColor } from '../colors.js';
import { fixed, isNum, signColor, signed } from '../format.js';
import { STORAGE_KEYS, readFlag, writeFlag } from '../storage.js';
import { meterFill, sideColor, tradeMath } from '../trade.js';

function usePersistedFlag(key, fallback) {
  const [value, setValue] = useState(() => readFlag(key, fallback));
  const set = (v) => {
    if (v === value) return;
    setValue(v);
    writeFlag(key, v);
  };
  return [value, set];
}

function rsLine(row) {
  const rs = isNum(row.rs_vs_qqq) ? signed(row.rs_vs_qqq) : 'n/a';
  const vol = isNum(row.vol_ratio) ? `${row.vol_ratio.toFixed(1)}×` : '—';
  return `RS ${rs} · VWAP ${row.vwap_status ?? '—'} · vol ${vol} · range ${fixed(row.orl)}–${fixed(row.orh)}`;
}

function TradeCells({ math }) {
  if (!math)
    return (
      <div className="notice">No trade math yet — the opening range hasn't produced usable levels for this ticker.</div>
    );
  const color = sideColor(math.side);
  return (
    <div className="tm-cells">
      <div className="tm-cell" data-cell="enter">
        <div className="cap">Enter</div>
        <div className="val" style={{ color }}>
          {math.entry.toFixed(2)}
        </div>
        <div className="hint">{`${math.side === 'LONG' ? 'range high' : 'range low'} trigger`}</div>
      </div>
      <div className="tm-cell" data-cell="exit">
        <div className="cap">Exit</div>
        <div className="val" style={{ color: 'var(--accent)' }}>
          {math.exit.toFixed(2)}
        </div>
        <div className="hint">1× range projection</div>
      </div>
      <div className="tm-cell" data-cell="move">
        <div className="cap">Expected move</div>
        <div className="val" style={{ color }}>
          {signed(math.movePct, 2, '%')}
        </div>
        <div className="hint">enter → exit</div>
      </div>
    </div>
  );
}

export default function TickerModule({ ticker, row, card, onClose }) {
  const [detail, setDetail] = useState(null);
  const [error, setError] = useState(null);
  const [whyOpen, setWhyOpen] = usePersistedFlag(STORAGE_KEYS.openWhySqs, true);
  const [researchOpen, setResearchOpen] = usePersistedFlag(STORAGE_KEYS.openResearch, false);

  useEffect(() => {
    let live = true;
    setDetail(null);
    setError(null);
    api.scanSelectTicker(ticker).then(
      (d) => live && setDetail(d),
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [ticker]);

  const math = tradeMath(row, card);
  const report = detail?.report;
  const sqsScore = report && isNum(report.score) ? report.score : 0;
  const breakout = detail?.breakout;
  const gaps = Array.isArray(detail?.gaps) ? detail.gaps : [];
  const components = report?.components && typeof report.components === 'object' ? Object.entries(report.components) : [];
  const hasDirection = report && report.direction !== null && report.direction !== undefined && report.direction !== '';

  return (
    <div className="tm-backdrop" data-testid="ticker-module" onClick={onClose}>
      <div className="card tm-card" onClick={(e) => e.stopPropagation()}>
        <div className="tm-head">
          <h1>{ticker}</h1>
          {math && (
            <span className="tm-chip side-chip" style={{ color: sideColor(math.side) }}>
              {math.side}
            </span>
          )}
          {report && (
            <span
              className="tm-chip sqs-chip"
              style={{ color: sqsBandColor(sqsScore) }}
              title="Setup Quality Score — sizes the node; NOT a probability of profit"
            >
              {`SQS ${sqsScore} · ${report.grade}`}
            </span>
          )}
          <span className="spacer" />
          <span className="tm-price">
            {fixed(row?.current)}
            {row && isNum(row.pct_open) && (
              <span className="chg" style={{ color: signColor(row.pct_open, 'var(--grey-state)') }}>
                {` ${signed(row.pct_open, 2, '%')}`}
              </span>
            )}
          </span>
          <button className="secondary" onClick={onClose}>
            ✕
          </button>
        </div>

        <TradeCells math={math} />

        {breakout && (
          <div className="tm-breakout">
            <div className="tm-headline" style={{ color: stateColor(breakout.state, breakout.color) }}>
              {breakout.headline}
            </div>
            <div className="hint">{breakout.detail}</div>
          </div>
        )}

        {row && <div className="hint tm-rs">{rsLine(row)}</div>}

        {detail && gaps.length > 0 && (
          <div className="notice">{`⚠ Unverified on: ${gaps.join(', ')} — the read is based on the factors that loaded.`}</div>
        )}

        {error !== null && (
          <div className="hint tm-error" style={{ color: 'var(--red)' }}>
            {error}
          </div>
        )}

        {!detail && error === null && <div className="hint">Scoring…</div>}

        {hasDirection && (
          <details className="tm-section why-sqs" open={whyOpen} onToggle={(e) => setWhyOpen(e.currentTarget.open)}>
            <summary>{`Why SQS ${sqsScore}`}</summary>
            {components.map(([name, c]) => (
              <div className="meter" key={name} title={c?.detail ?? ''}>
                <span>{name}</span>
                <span>{`${c?.score}/${c?.max}`}</span>
                <div className="bar">
                  <div className="fill" style={{ width: `${meterFill(c?.score, c?.max)}%` }} />
                </div>
              </div>
            ))}
            <div style={{ marginTop: 8 }}>
              <b style={{ color: 'var(--amber)' }}>Wrong when:</b> <span className="hint">{report.invalidation}</span>
            </div>
          </details>
        )}

        {detail && (
          <details
            className="tm-section research"
            open={researchOpen}
            onToggle={(e) => setResearchOpen(e.currentTarget.open)}
          >
            <summary>The research behind the factors</summary>
            {(detail.research_notes ?? []).map((n, i) => (
              <div className="research-note" key={i}>
                <div className="factor">{n.factor}</div>
                <div>{n.note}</div>
              </div>
            ))}
            <div className="hint">
              Factor selection is research-aligned; the weights are authored trading judgment. Not a probability of
              profit.
            </div>
          </details>
        )}
      </div>
    </div>
  );
}
