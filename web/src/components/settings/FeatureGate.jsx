import { useApp } from '../../context.js';

export default function FeatureGate({ title, message, focus, cta = 'Add in Settings' }) {
  const { goToSettings } = useApp();
  return (
    <div className="feature-gate">
      <div className="fg-lock">🔒</div>
      <div className="fg-title">{title}</div>
      <div className="hint">{message}</div>
      <button className="primary" onClick={() => goToSettings(focus)}>
        {cta}
      </button>
    </div>
  );
}
