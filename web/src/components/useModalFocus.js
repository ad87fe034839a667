import { useLayoutEffect, useRef } from 'react';

const CANDIDATES = 'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable="true"]';

// The controls Tab may land on, in document order: enabled, in the tab order and laid out (a
// control inside a closed <details> or a hidden part has no boxes).
function tabStops(root) {
  return [...root.querySelectorAll(CANDIDATES)].filter(
    (el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0,
  );
}

// WebKitGTK names Shift+Tab by its X key (ISO_Left_Tab, or no name at all); its code and key code
// are Tab's in every engine.
function isTabKey(e) {
  return e.key === 'Tab' || e.key === 'ISO_Left_Tab' || e.code === 'Tab' || e.keyCode === 9;
}

// Shown modals, newest last: only the newest one takes Tab.
const shown = [];

// Keeps the keyboard inside a modal while it is shown: focus moves to its root (give the root
// tabIndex -1) when it mounts, Tab and Shift+Tab cycle through its controls, and focus goes back
// where it was when it unmounts. Tab is moved by hand so that it does not depend on how an engine
// treats the page behind the modal.
export function useModalFocus() {
  const ref = useRef(null);

  useLayoutEffect(() => {
    const root = ref.current;
    if (!root) return undefined;
    const before = document.activeElement;
    shown.push(root);
    root.focus({ preventScroll: true });

    const onKeyDown = (e) => {
      if (!isTabKey(e) || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
      if (shown[shown.length - 1] !== root) return;
      e.preventDefault();
      const stops = tabStops(root);
      if (stops.length === 0) {
        root.focus({ preventScroll: true });
        return;
      }
      // From the root itself, or from anywhere outside, Tab enters at the first stop and Shift+Tab at the last.
      const at = stops.indexOf(document.activeElement);
      const next = at < 0 ? (e.shiftKey ? stops.length - 1 : 0) : (at + (e.shiftKey ? stops.length - 1 : 1)) % stops.length;
      stops[next].focus();
    };
    document.addEventListener('keydown', onKeyDown);

    return () => {
      document.removeEventListener('keydown', onKeyDown);
      shown.splice(shown.indexOf(root), 1);
      // In development React mounts twice: the second mount finds the root itself focused, which is no place to go back to.
      if (before && before !== document.body && !root.contains(before) && before.isConnected && typeof before.focus === 'function') {
        before.focus({ preventScroll: true });
      }
    };
  }, []);

  return ref;
}
