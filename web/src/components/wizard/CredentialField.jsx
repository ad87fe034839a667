import { useState } from 'react';
import { api } from '../../bridge.js';
import { notifySecretsChanged } from '../../credentials.js';

const MARKS = { valid: '✓ ', invalid: '✗ ', unknown: 'ⓘ ' };
const CHECKING = { verdict: 'unknown', detail: 'Checking…' };

export default function CredentialField({ account, label, placeholder, onSavedChange }) {
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  const [verdict, setVerdict] = useState(null);

  const save = async () => {
    const trimmed = value.trim();
    if (trimmed === '' || busy) return;
    setBusy(true);
    setVerdict(CHECKING);
    try {
      await api.secretSet(account, trimmed);
      setSaved(true);
      onSavedChange?.(true);
      notifySecretsChanged();
      const v = await api.secretProbe(account, trimmed);
      setVerdict({ verdict: v?.verdict ?? 'unknown', detail: v?.detail ?? '' });
    } catch (e) {
      setVerdict({ verdict: 'invalid', detail: String(e) });
    } finally {
      setBusy(false);
    }
  };

  const pendingLine = verdict === CHECKING;
  return (
    <div className="cred-field" data-account={account}>
      <label>{label}</label>
      <div className="row">
        <input
          type="password"
          placeholder={placeholder}
          value={value}
          onChange={(e) => {
            setValue(e.target.value);
            setSaved(false);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') save();
          }}
        />
        <button className="primary" disabled={busy || value.trim() === ''} onClick={save}>
          {busy ? '…' : saved ? 'Saved ✓' : 'Save & verify'}
        </button>
      </div>
      {verdict && (
        <div className={`wiz-verdict ${verdict.verdict}`}>
          {pendingLine ? '' : MARKS[verdict.verdict] ?? ''}
          {verdict.detail}
        </div>
      )}
    </div>
  );
}
