import { useCallback, useLayoutEffect, useRef } from 'react';

// Closer than this to the end, a reader counts as being at the end.
const FOLLOW_SLACK_PX = 48;

// Keeps a scrolling box on its newest content until the reader scrolls up, and again once they
// scroll back down. A box that mounts afresh starts at its end. `changes` are what adds content.
export function useFollowBottom(changes) {
  const box = useRef(null);
  const follow = useRef(true);

  const ref = useCallback((el) => {
    box.current = el;
    if (el) follow.current = true;
  }, []);

  const onScroll = useCallback((e) => {
    const el = e.currentTarget;
    follow.current = el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_SLACK_PX;
  }, []);

  useLayoutEffect(() => {
    const el = box.current;
    if (el && follow.current) el.scrollTop = el.scrollHeight;
  }, changes);

  return { ref, onScroll };
}
