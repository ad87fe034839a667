import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { STORAGE_KEYS } from '../../storage.js';
import { CALLOUT_WIDTH, TOUR_STEPS, tourLayout } from '../../tour.js';
import { useModalFocus } from '../useModalFocus.js';
import '../../screens.css';

const REMEASURE_MS = 60;

function measure(sel) {
  const el = document.querySelector(sel);
  if (!el) return null;
  el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  const r = el.getBoundingClientRect();
  return { top: r.top, left: r.left, width: r.width, height: r.height };
}

export default function GuidedTour({ onClose }) {
  const [step, setStep] = useState(0);
  const [target, setTarget] = useState(null);
  const [win, setWin] = useState({ width: window.innerWidth, height: window.innerHeight });
  const current = TOUR_STEPS[step];
  const calloutRef = useModalFocus();

  const remeasure = useCallback(() => {
    setTarget(measure(current.sel));
    setWin({ width: window.innerWidth, height: window.innerHeight });
  }, [current.sel]);

  useLayoutEffect(() => {
    remeasure();
    const timer = setTimeout(remeasure, REMEASURE_MS);
    return () => clearTimeout(timer);
  }, [remeasure]);

  useEffect(() => {
    window.addEventListener('resize', remeasure);
    window.addEventListener('scroll', remeasure, true);
    return () => {
      window.removeEventListener('resize', remeasure);
      window.removeEventListener('scroll', remeasure, true);
    };
  }, [remeasure]);

  const close = () => {
    localStorage.setItem(STORAGE_KEYS.tourDone, '1');
    onClose();
  };
  const last = step === TOUR_STEPS.length - 1;
  const { spot, callout } = tourLayout(target, win);

  return (
    <div className="tour" data-step={step}>
      {spot ? (
        <div className="tour-spot" style={{ top: spot.top, left: spot.left, width: spot.width, height: spot.height }} />
      ) : (
        <div className="tour-dim" />
      )}
      <div
        className="tour-callout"
        tabIndex={-1}
        ref={calloutRef}
        style={{ top: callout.top, left: callout.left, width: CALLOUT_WIDTH }}
      >
        <div className="tour-count">{`Step ${step + 1} of ${TOUR_STEPS.length}`}</div>
        <div className="tour-title">{current.title}</div>
        <div className="tour-body">{current.body}</div>
        <div className="tour-foot">
          <button className="ghost" onClick={close}>
            Skip tour
          </button>
          <span className="spacer" />
          <button className="secondary" disabled={step === 0} onClick={() => setStep((s) => Math.max(0, s - 1))}>
            ‹ Back
          </button>
          <button className="primary" onClick={() => (last ? close() : setStep((s) => s + 1))}>
            {last ? 'Done ✓' : 'Next ›'}
          </button>
        </div>
      </div>
    </div>
  );
}
