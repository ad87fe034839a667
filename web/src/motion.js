// The page holds still while its root carries this mark: every continuous animation stops at its
// resting look (the glows unlit, the marquee standing without its leading gap); hover, focus and
// state changes still show. The shell tells the page, before any of its scripts run, that the
// window paints on the CPU, where every frame of a moving area costs real time on a core; the
// desktop can ask for the same through reduced motion.
export const STILL_ATTR = 'data-still';
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

export function followMotionPreference(doc, win) {
  const query = win.matchMedia ? win.matchMedia(REDUCED_MOTION) : null;
  const update = () => {
    const root = doc.documentElement;
    // Set by the shell's script when the window paints on the CPU.
    if (win.halvornPaintsOnCpu === true) root.setAttribute(STILL_ATTR, 'cpu');
    else if (query?.matches) root.setAttribute(STILL_ATTR, 'reduced-motion');
    else root.removeAttribute(STILL_ATTR);
  };
  update();
  query?.addEventListener('change', update);
  return () => query?.removeEventListener('change', update);
}
