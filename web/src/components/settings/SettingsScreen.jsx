import { useEffect, useRef, useState } from 'react';
import { api, onSchwabConnected } from '../../bridge.js';
import { useApp } from '../../context.js';
import {
  CREDENTIALS_HINT,
  CREDENTIAL_ROWS,
  FEATURES,
  hasCredentials,
  importSummary,
  notifySecretsChanged,
  sourceLabel,
} from '../../credentials.js';
import { useCredentialStatus } from './useCredentialStatus.js';
import { useRevealOnChange } from '../useRevealOnChange.js';
import '../../screens.css';

const FLASH_MS = 1600;

function FeaturesCard() {
  const status = useCredentialStatus();
  const { goToSettings } = useApp();
  return (
    <div className="card" data-testid="features">
      <h2>✨ Features</h2>
      <div className="hint" style={{ marginBottom: 8 }}>
        Everything works without credentials — these only add live data and extra tools. Each lights up the moment its key
        is saved.
      </div>
      {FEATURES.map((f) => {
        const on = hasCredentials(status, f.need);
        return (
          <div className="feat-row" key={f.key} data-feature={f.key}>
            <span className={on ? 'feat-dot on' : 'feat-dot off'} />
            <div className="feat-text">
              <div className="feat-title">{f.title}</div>
              <div className="hint">{on ? f.enables : f.without}</div>
            </div>
            {on ? (
              <span className="feat-state on">active</span>
            ) : (
              <button className="secondary" onClick={() => goToSettings(f.focus)}>
                Enable
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}

function CredentialsCard({ status, drafts, setDraft, flash, rowRefs, onSave, onClear, onImport, imported }) {
  return (
    <div className="card" data-testid="credentials">
      <h2>🔑 Credentials</h2>
      <div className="hint" style={{ marginBottom: 8 }}>
        {CREDENTIALS_HINT}
      </div>
      {CREDENTIAL_ROWS.map((r) => {
        const present = status?.[r.id]?.present === true;
        return (
          <div
            key={r.id}
            className={flash === r.id ? 'cred-block flash' : 'cred-block'}
            data-account={r.id}
            ref={(el) => {
              if (el) rowRefs.current[r.id] = el;
              else delete rowRefs.current[r.id];
            }}
          >
            <div className="row cred-row">
              <label className="cred-label">{r.label}</label>
              <input
                type="password"
                placeholder="paste to save"
                value={drafts[r.id] ?? ''}
                onChange={(e) => setDraft(r.id, e.target.value)}
              />
              <button className="primary" onClick={() => onSave(r.id)}>
                Save
              </button>
              <button className="secondary" onClick={() => onClear(r.id)}>
                Clear
              </button>
              <span className={present ? 'badge on' : 'badge off'}>{sourceLabel(status, r.id)}</span>
            </div>
            <div className="hint cred-help">{r.help}</div>
          </div>
        );
      })}
      <div className="row" style={{ marginTop: 10, flexWrap: 'wrap' }}>
        <button className="secondary" onClick={onImport}>
          Import from .env
        </button>
        {imported && (
          <span className="hint import-result">
            {importSummary(imported).map(([label, list]) => (
              <span key={label}>
                {label} {list}
              </span>
            ))}
          </span>
        )}
      </div>
    </div>
  );
}

const CODE_PLACEHOLDER = 'C0.b2F1dGgyLmJkYy5zY2h3YWIuY29t…';

function SchwabCard() {
  const [status, setStatus] = useState(null);
  const [message, setMessage] = useState(null);
  const [url, setUrl] = useState(null);
  const [code, setCode] = useState('');

  useEffect(() => {
    let live = true;
    const readStatus = () =>
      api.schwabStatus().then(
        (s) => live && setStatus(s ?? null),
        () => {},
      );
    readStatus();
    let unlisten = null;
    onSchwabConnected((p) => {
      if (!live) return;
      setMessage(p?.message ?? null);
      readStatus();
    }).then((u) => {
      if (live) unlisten = u;
      else u();
    });
    return () => {
      live = false;
      if (unlisten) unlisten();
    };
  }, []);

  const connect = () => {
    setMessage(null);
    api.schwabConnect().then(
      () => setMessage('A Schwab login window opened — log in and approve; this app finishes the rest automatically.'),
      (e) => setMessage(String(e)),
    );
  };
  const loginUrl = () => {
    setMessage(null);
    api.schwabAuthorizeUrl().then(
      (u) => setUrl(u),
      (e) => setMessage(String(e)),
    );
  };
  const exchange = () => {
    setMessage(null);
    api.schwabExchangeCode(code).then(
      (text) => {
        setMessage(text);
        setCode('');
      },
      (e) => setMessage(String(e)),
    );
  };
  const copy = () => {
    try {
      navigator.clipboard?.writeText(url)?.catch(() => {});
    } catch {
      // a refused clipboard leaves the URL where it was: the next click tries again
    }
  };

  return (
    <div className="card" data-testid="schwab">
      <h2>📡 Schwab — live prices</h2>
      <div className="hint" style={{ marginBottom: 8 }}>
        Real-time prices head the feed when connected; Yahoo stays as the fallback. Schwab expires the login every 7 days —
        reconnect weekly (the scanner warns loudly when it lapses).
      </div>
      {status && (
        <div className="schwab-status" style={{ color: status.ok === true ? 'var(--green)' : 'var(--red)' }}>
          {status.ok === true ? '● connected — live data active' : `● ${status.message ?? status.reason}`}
        </div>
      )}
      <div className="row" style={{ margin: '8px 0' }}>
        <button className="primary" onClick={connect}>
          🔓 Connect Schwab
        </button>
        <span className="hint">opens Schwab login — approve and you are done, nothing to copy</span>
      </div>
      {message !== null && <div className="hint schwab-message">{message}</div>}
      <details className="schwab-manual">
        <summary className="hint">manual connect (if the login window fails)</summary>
        <div className="row" style={{ marginTop: 8, flexWrap: 'wrap' }}>
          <button className="secondary" onClick={loginUrl}>
            Get login URL
          </button>
          {url !== null && (
            <>
              <button className="secondary" onClick={copy}>
                copy URL
              </button>
              <span className="hint">
                Open in a browser, approve, then copy ONLY the value after <b>code=</b> from the final address bar (not the
                whole URL) and paste it below.
              </span>
            </>
          )}
        </div>
        <div className="row" style={{ marginTop: 8 }}>
          <label className="hint">code</label>
          <input
            className="schwab-code"
            placeholder={CODE_PLACEHOLDER}
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
          <button className="primary" disabled={code.trim() === ''} onClick={exchange}>
            Exchange
          </button>
        </div>
      </details>
    </div>
  );
}

function DisplayCard({ config, setConfig }) {
  const choose = (mode) => {
    if (!config) return;
    api.configSet({ pct_mode: mode, tape_summary_mode: config.tape_summary_mode }).then(
      (c) => c && setConfig(c),
      () => {},
    );
  };
  const cls = (mode) => (config && config.pct_mode === mode ? 'primary' : 'secondary');
  return (
    <div className="card" data-testid="display">
      <h2>Display</h2>
      <div className="row">
        <span>Watchlist change display</span>
        <button className={cls('percent')} onClick={() => choose('percent')}>
          % change
        </button>
        <button className={cls('dollar')} onClick={() => choose('dollar')}>
          $ change
        </button>
      </div>
    </div>
  );
}

function HelpCard() {
  const { startSetup, startTour } = useApp();
  return (
    <div className="card" data-testid="help">
      <h2>❔ Help & onboarding</h2>
      <div className="hint" style={{ marginBottom: 8 }}>
        Re-run the first-time setup, or replay the guided tour of the interface anytime.
      </div>
      <div className="row">
        <button className="secondary" onClick={() => startSetup()}>
          ↻ Re-run setup wizard
        </button>
        <button className="secondary" onClick={() => startTour()}>
          🧭 Replay guided tour
        </button>
      </div>
    </div>
  );
}

export default function SettingsScreen({ focus }) {
  const [status, setStatus] = useState({});
  const [drafts, setDrafts] = useState({});
  const [imported, setImported] = useState(null);
  const [config, setConfig] = useState(null);
  const [flash, setFlash] = useState(null);
  const [error, setError] = useState(null);
  const rowRefs = useRef({});
  const alive = useRef(true);
  // Only failures that follow a Save, Clear or Import scroll to the card; a failed first read does not
  // pull the screen away from the row it was opened on.
  const acted = useRef(false);
  const errorRef = useRevealOnChange(acted.current ? error : null);

  const fail = (e) => alive.current && setError(String(e));
  const reload = () => {
    api.secretStatus().then((s) => alive.current && s && setStatus(s), fail);
    api.configGet().then((c) => alive.current && c && setConfig(c), fail);
  };

  useEffect(() => {
    alive.current = true;
    reload();
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!focus) return undefined;
    const el = rowRefs.current[focus];
    if (!el) return undefined;
    el.scrollIntoView({ behavior: 'smooth', block: 'center' });
    setFlash(focus);
    const timer = setTimeout(() => setFlash(null), FLASH_MS);
    return () => clearTimeout(timer);
  }, [focus]);

  const setDraft = (id, value) => setDrafts((d) => ({ ...d, [id]: value }));

  const afterChange = () => {
    notifySecretsChanged();
    reload();
  };
  const save = (id) => {
    acted.current = true;
    setError(null);
    api.secretSet(id, drafts[id] ?? '').then(() => {
      if (alive.current) setDraft(id, '');
      afterChange();
    }, fail);
  };
  const clear = (id) => {
    acted.current = true;
    setError(null);
    api.secretClear(id).then(afterChange, fail);
  };
  const importEnv = () => {
    acted.current = true;
    setError(null);
    api.secretsImportEnv().then((r) => {
      if (alive.current) setImported(r ?? { imported: [], already: [], absent: [] });
      afterChange();
    }, fail);
  };

  return (
    <div className="settings" data-testid="settings">
      <FeaturesCard />
      <CredentialsCard
        status={status}
        drafts={drafts}
        setDraft={setDraft}
        flash={flash}
        rowRefs={rowRefs}
        onSave={save}
        onClear={clear}
        onImport={importEnv}
        imported={imported}
      />
      <SchwabCard />
      <DisplayCard config={config} setConfig={setConfig} />
      <HelpCard />
      {error !== null && (
        <div className="card settings-error" ref={errorRef}>
          <h2 style={{ color: 'var(--red)', textShadow: 'none' }}>Error</h2>
          <div>{error}</div>
        </div>
      )}
    </div>
  );
}
