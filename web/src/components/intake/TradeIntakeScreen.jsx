import { useEffect, useRef, useState } from 'react';
import { api } from '../../bridge.js';
import { useApp } from '../../context.js';
import { hasCredentials } from '../../credentials.js';
import { EMPTY_SLOT, INITIAL_FORM, approveRequest, lowConfidence, mergeDraft, slotFromDataUrl } from '../../intake.js';
import { useCredentialStatus } from '../settings/useCredentialStatus.js';
import '../../screens.css';

const ACCEPT = 'image/png,image/jpeg,image/webp';
const FLAG_TIP = 'model confidence below 0.75 — verify against the screenshot';

function readDataUrl(file) {
  return new Promise((ok, fail) => {
    const reader = new FileReader();
    reader.onload = () => ok(String(reader.result));
    reader.onerror = () => fail(reader.error);
    reader.readAsDataURL(file);
  });
}

function ShotCard({ kind, slot, onFile, onParse }) {
  return (
    <div className="card intake-shot" data-slot={kind}>
      <h2>
        {kind === 'entry' ? '📥 Entry screenshot' : '📤 Exit screenshot'}
        {kind === 'exit' && <span className="hint"> (optional)</span>}
      </h2>
      <input
        type="file"
        accept={ACCEPT}
        onChange={(e) => {
          const file = e.target.files?.[0];
          if (file) onFile(file);
          e.target.value = '';
        }}
      />
      {slot.preview && <img className="intake-thumb" src={slot.preview} alt="" />}
      {slot.preview && (
        <div>
          <button className="primary" disabled={slot.parsing} onClick={onParse}>
            {slot.parsing ? 'Reading…' : 'Parse screenshot'}
          </button>
        </div>
      )}
      {slot.parsed?.mock === true && (
        <div className="tm-unverified">
          MOCK MODE — no MiniMax key saved; these are fixture values, not your screenshot. Add a key in Settings to read real
          images.
        </div>
      )}
      {slot.error !== null && (
        <div className="slot-error" style={{ color: 'var(--red)' }}>
          {slot.error}
        </div>
      )}
    </div>
  );
}

function Field({ label, flagged, hint, children }) {
  return (
    <div className="intake-row">
      <label>
        {label}
        {flagged && (
          <span className="conf-flag" title={FLAG_TIP}>
            {' ⚠'}
          </span>
        )}
      </label>
      {children}
      {hint && <span className="hint">{hint}</span>}
    </div>
  );
}

export default function TradeIntakeScreen() {
  const { goToSettings } = useApp();
  const status = useCredentialStatus();
  const [slots, setSlots] = useState({ entry: EMPTY_SLOT, exit: EMPTY_SLOT });
  const [form, setForm] = useState(INITIAL_FORM);
  const [saved, setSaved] = useState(null);
  const [saveError, setSaveError] = useState(null);
  const slotsRef = useRef(slots);
  slotsRef.current = slots;
  const alive = useRef(true);
  const entryPasted = useRef(false);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const setSlot = (kind, update) =>
    setSlots((s) => {
      const next = { ...s, [kind]: typeof update === 'function' ? update(s[kind]) : update };
      slotsRef.current = next;
      return next;
    });

  const parse = (kind, image) => {
    if (!image || !image.b64) return;
    setSlot(kind, (s) => ({ ...s, parsing: true, error: null }));
    api.intakeParse(image.b64, kind).then(
      (draft) => {
        if (!alive.current) return;
        // The reading belongs to the image it was made from, even if another one came meanwhile.
        setSlot(kind, { b64: image.b64, preview: image.preview, parsed: draft, parsing: false, error: null });
        setForm((f) => mergeDraft(f, kind, draft));
      },
      (e) => {
        if (!alive.current) return;
        setSlot(kind, (s) => ({ ...s, parsing: false, error: String(e) }));
      },
    );
  };

  const load = async (kind, file, andParse) => {
    let url;
    try {
      url = await readDataUrl(file);
    } catch {
      return;
    }
    if (!alive.current) return;
    const slot = slotFromDataUrl(url);
    setSlot(kind, slot);
    if (andParse) parse(kind, slot);
  };

  useEffect(() => {
    const onPaste = (e) => {
      const items = e.clipboardData?.items;
      if (!items) return;
      let file = null;
      for (const item of items) {
        if (typeof item.type === 'string' && item.type.startsWith('image/')) {
          file = item.getAsFile();
          break;
        }
      }
      if (!file) return;
      e.preventDefault();
      const entry = slotsRef.current.entry;
      // A paste still being read already owns the entry slot, so the next one goes to exit.
      const kind = entry.preview !== null || entryPasted.current ? 'exit' : 'entry';
      if (kind === 'entry') entryPasted.current = true;
      load(kind, file, true);
    };
    window.addEventListener('paste', onPaste);
    return () => window.removeEventListener('paste', onPaste);
  }, []);

  const set = (field) => (e) => setForm((f) => ({ ...f, [field]: e.target.value }));

  const approve = () => {
    setSaved(null);
    setSaveError(null);
    api.intakeApprove(approveRequest(form, slots.entry)).then(
      (path) => alive.current && setSaved(path),
      (e) => alive.current && setSaveError(String(e)),
    );
  };

  const clearAll = () => {
    entryPasted.current = false;
    setSlot('entry', EMPTY_SLOT);
    setSlot('exit', EMPTY_SLOT);
    setForm(INITIAL_FORM);
    setSaved(null);
    setSaveError(null);
  };

  const flag = (kind, key) => lowConfidence(slots[kind], key);
  const input = (field, placeholder) => (
    <input value={form[field]} onChange={set(field)} placeholder={placeholder} data-field={field} />
  );

  return (
    <div className="intake" data-testid="intake">
      <div className="hint" style={{ marginBottom: 10 }}>
        Screenshot → parse → review → approve. Nothing is saved until Final Approval; images never touch disk.
      </div>
      {!hasCredentials(status, ['minimax']) && (
        <div className="intake-gate">
          <span>
            ⚠ Trade Intake is in <b>mock mode</b> — screenshot parsing needs a MiniMax API key. You can still log trades by
            hand below.
          </span>
          <button className="primary" onClick={() => goToSettings('minimax')}>
            Add in Settings
          </button>
        </div>
      )}
      <div className="paste-hint">
        📋 Ctrl+V a screenshot anywhere on this tab — first paste fills the ENTRY slot, second fills EXIT, and each parses
        automatically.
      </div>
      <div className="intake-shots">
        {['entry', 'exit'].map((kind) => (
          <ShotCard
            key={kind}
            kind={kind}
            slot={slots[kind]}
            onFile={(file) => load(kind, file, false)}
            onParse={() => parse(kind, slotsRef.current[kind])}
          />
        ))}
      </div>
      <div className="card intake-review">
        <h2>Review — the model proposes, you dispose</h2>
        <Field label="Ticker" flagged={flag('entry', 'ticker')}>
          {input('ticker')}
        </Field>
        <Field label="Direction">
          <span className="row">
            <button
              className={form.direction === 'long' ? 'primary' : 'secondary'}
              onClick={() => setForm((f) => ({ ...f, direction: 'long' }))}
            >
              Long
            </button>
            <button
              className={form.direction === 'short' ? 'primary' : 'secondary'}
              onClick={() => setForm((f) => ({ ...f, direction: 'short' }))}
            >
              Short
            </button>
          </span>
        </Field>
        <Field
          label="Entry date"
          flagged={flag('entry', 'trade_date')}
          hint="from the screenshot — blank falls back to today, edit if wrong"
        >
          {input('entry_date', 'YYYY-MM-DD')}
        </Field>
        <Field label="Entry time" flagged={flag('entry', 'trade_time')} hint="24h">
          {input('entry_time', 'HH:MM')}
        </Field>
        <Field label="Entry price" flagged={flag('entry', 'price')} hint="per share">
          {input('entry_price')}
        </Field>
        <Field label="Stop price" hint="REQUIRED — without a stop there is no R-distance and grading degrades">
          {input('stop_price')}
        </Field>
        <Field label="Exit time" flagged={flag('exit', 'trade_time')} hint="with exit price, or both blank">
          {input('exit_time', 'HH:MM')}
        </Field>
        <Field label="Exit price" flagged={flag('exit', 'price')}>
          {input('exit_price')}
        </Field>
        <Field label="Notes">{input('notes')}</Field>
        <div className="row" style={{ marginTop: 12 }}>
          <button className="primary" onClick={approve}>
            ✅ Final Approval — save trade
          </button>
          <button className="secondary" onClick={clearAll}>
            ✕ Clear
          </button>
        </div>
        {saved !== null && (
          <div className="intake-result" style={{ color: 'var(--green)' }}>
            Saved to {saved}
          </div>
        )}
        {saveError !== null && (
          <div className="intake-result" style={{ color: 'var(--red)' }}>
            {saveError}
          </div>
        )}
      </div>
    </div>
  );
}
