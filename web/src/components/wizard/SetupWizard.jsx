import { useEffect, useState } from 'react';
import { api, onSchwabConnected } from '../../bridge.js';
import { STORAGE_KEYS } from '../../storage.js';
import CredentialField from './CredentialField.jsx';
import { useModalFocus } from '../useModalFocus.js';
import '../../screens.css';

const STEPS = ['Welcome', 'Live prices', 'Assistant', 'Breadth', 'All set'];
const LAST = STEPS.length - 1;

export default function SetupWizard({ onDone }) {
  const [step, setStep] = useState(0);
  const [idSaved, setIdSaved] = useState(false);
  const [secretSaved, setSecretSaved] = useState(false);
  const [connected, setConnected] = useState(false);
  const [message, setMessage] = useState(null);
  const [tour, setTour] = useState(true);
  const dialogRef = useModalFocus();

  useEffect(() => {
    let live = true;
    let unlisten = null;
    onSchwabConnected((p) => {
      if (!live) return;
      setMessage(p?.message ?? null);
      setConnected(p?.ok === true);
    }).then((u) => {
      if (live) unlisten = u;
      else u();
    });
    return () => {
      live = false;
      if (unlisten) unlisten();
    };
  }, []);

  const finish = (withTour) => {
    localStorage.setItem(STORAGE_KEYS.setupDone, '1');
    onDone(withTour);
  };

  const connect = () => {
    setMessage('Opening the Schwab login window…');
    api.schwabConnect().catch((e) => setMessage(String(e)));
  };

  const bothSaved = idSaved && secretSaved;
  let body;
  if (step === 0) {
    body = (
      <>
        <h3>Welcome 👋</h3>
        <p>
          Halvorn scans the 15-minute opening-range breakout across your watchlist. It works right now with delayed data —{' '}
          <b>no setup required</b>.
        </p>
        <p className="hint">
          The next three steps connect optional data sources that make it better. Skip any of them; you can always add them
          later in Settings.
        </p>
      </>
    );
  } else if (step === 1) {
    // Every step draws its fields in the same place: keyed by account, each is its own field, so
    // no typed value, verdict or save carries from one account's field into the next step's.
    body = (
      <>
        <h3>📡 Live prices — Charles Schwab</h3>
        <p>
          Connect Schwab for real-time quotes and 1-minute candles. Without it, prices come from Yahoo on about a 15-minute
          delay.
        </p>
        <CredentialField
          key="schwab_client_id"
          account="schwab_client_id"
          label="Schwab client ID (App Key)"
          placeholder="from your Schwab developer app"
          onSavedChange={setIdSaved}
        />
        <CredentialField
          key="schwab_client_secret"
          account="schwab_client_secret"
          label="Schwab client secret"
          placeholder="from your Schwab developer app"
          onSavedChange={setSecretSaved}
        />
        <div className="row" style={{ marginTop: 10 }}>
          <button
            className="primary"
            disabled={!bothSaved}
            title={bothSaved ? 'Opens the Schwab login' : 'Save your client ID and secret first'}
            onClick={connect}
          >
            🔓 Connect Schwab
          </button>
          {connected && <span className="wiz-verdict valid">✓ Connected — live data active</span>}
        </div>
        {message !== null && <div className="hint wiz-message">{message}</div>}
      </>
    );
  } else if (step === 2) {
    body = (
      <>
        <h3>🤖 Research assistant & screenshot intake — MiniMax</h3>
        <p>
          A MiniMax API key powers the in-app agent and photo-to-trade parsing in Trade Intake. Without it, the assistant is
          unavailable and intake runs in mock mode.
        </p>
        <CredentialField key="minimax" account="minimax" label="MiniMax API key" placeholder="paste your MiniMax key" />
      </>
    );
  } else if (step === 3) {
    body = (
      <>
        <h3>📊 True market breadth — Polygon</h3>
        <p>
          A Polygon API key unlocks full SPX + NDX constituent breadth and 2-year study history. Without it, breadth uses a
          33-ticker proxy.
        </p>
        <CredentialField key="polygon" account="polygon" label="Polygon API key" placeholder="paste your Polygon key" />
      </>
    );
  } else {
    body = (
      <>
        <h3>You're all set ✓</h3>
        <p>
          Anything you skipped can be added anytime from the ⚙ Settings tab — features light up the moment a key is saved, no
          restart needed.
        </p>
        <label className="row wiz-tour">
          <input type="checkbox" checked={tour} onChange={(e) => setTour(e.target.checked)} />
          Show me a 60-second tour of the interface
        </label>
      </>
    );
  }

  return (
    <div className="wiz-backdrop">
      <div className="wiz card" role="dialog" aria-modal="true" aria-label="Halvorn — quick setup" tabIndex={-1} ref={dialogRef}>
        <div className="wiz-head">
          <span className="wiz-brand">Halvorn — quick setup</span>
          <button className="ghost wiz-skip" onClick={() => finish(false)}>
            Skip setup ✕
          </button>
        </div>
        <div className="wiz-dots">
          {STEPS.map((name, i) => (
            <span key={name} className={i === step ? 'wiz-dot on' : i < step ? 'wiz-dot done' : 'wiz-dot'} title={name} />
          ))}
        </div>
        <div className="wiz-body" data-step={step}>
          {body}
        </div>
        <div className="wiz-foot">
          <button className="secondary" disabled={step === 0} onClick={() => setStep((s) => Math.max(0, s - 1))}>
            ‹ Back
          </button>
          <span className="spacer" />
          {step >= 1 && step <= 3 && (
            <button className="ghost" onClick={() => setStep((s) => s + 1)}>
              Skip this
            </button>
          )}
          {step < LAST ? (
            <button className="primary" onClick={() => setStep((s) => s + 1)}>
              {step === 0 ? 'Get started ›' : 'Next ›'}
            </button>
          ) : (
            <button className="primary" onClick={() => finish(tour)}>
              Finish
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
