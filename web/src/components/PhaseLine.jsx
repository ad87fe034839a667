import { api } from '../bridge.js';
import { timeOfDay } from '../format.js';
import { authWarning, dataSourceInfo, phaseInfo } from '../scanTexts.js';

export default function PhaseLine({ snapshot }) {
  const phase = phaseInfo(snapshot.phase);
  const source = dataSourceInfo(snapshot.data_source);
  const warning = authWarning(snapshot.schwab_auth);
  return (
    <div className="phase-line" data-tour="source" data-testid="phase-line">
      <span className="phase-dot" style={{ background: phase.color, boxShadow: `0 0 8px ${phase.color}` }} />
      <span className="phase-text">{phase.text}</span>
      <span>·</span>
      <span className="as-of">{timeOfDay(snapshot.as_of, true)}</span>
      <span>·</span>
      <span className="source" style={{ color: source.color }}>
        {source.text}
      </span>
      {warning && (
        <span className="auth-warning" style={{ color: 'var(--red)' }}>
          {warning}
        </span>
      )}
      <span className="spacer" />
      <button className="secondary" onClick={() => api.scanRefreshNow().catch(() => {})}>
        ↻ refresh
      </button>
    </div>
  );
}
