import { useLayoutEffect, useRef } from 'react';

// Scrolls a message into view, with the least movement, when it appears or its text changes; a
// null text shows nothing. The returned ref goes on the message's element.
export function useRevealOnChange(text) {
  const ref = useRef(null);
  useLayoutEffect(() => {
    if (text !== null && text !== undefined) ref.current?.scrollIntoView({ block: 'nearest' });
  }, [text]);
  return ref;
}
