// While the page is hidden (its window minimised, unmapped or in the background) it marks the root
// element, and the stylesheet pauses every animation under that mark: a window nobody sees draws
// nothing. The core's work and its events go on; only drawing stops.
export const HIDDEN_ATTR = 'data-page-hidden';

export function markVisibility(doc) {
  if (doc.visibilityState === 'hidden') doc.documentElement.setAttribute(HIDDEN_ATTR, '');
  else doc.documentElement.removeAttribute(HIDDEN_ATTR);
}

export function followVisibility(doc) {
  const update = () => markVisibility(doc);
  update();
  doc.addEventListener('visibilitychange', update);
  return () => doc.removeEventListener('visibilitychange', update);
}
