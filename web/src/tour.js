// The guided tour's steps and where its spotlight and callout go for a measured target.

export const TOUR_STEPS = [
  {
    sel: '[data-tour="nav"]',
    title: 'Three areas',
    body: 'Scan is the live node field. Dashboard holds premarket prep, levels, post-session review and research. ⚙ is Settings.',
  },
  {
    sel: '[data-tour="field"]',
    title: 'The node field',
    body: 'Every circle is a ticker. Color is its state — green breaking out, red breaking down, blue about to break, orange failed. The arrow shows direction and the size is its setup-quality score. Drag to arrange; click a node for the full breakdown with entry, exit and expected move.',
  },
  {
    sel: '[data-tour="census"]',
    title: 'Filter chips',
    body: 'Toggle which states appear in the field. The blue “about to break” chip is always here even at zero, so you never miss a setup forming.',
  },
  {
    sel: '[data-tour="source"]',
    title: 'Data source & freshness',
    body: 'This line shows whether prices are LIVE from Schwab or DELAYED from Yahoo, and the last refresh time. Connect Schwab in Settings for real-time data.',
  },
  {
    sel: '[data-tour="chat"]',
    title: 'Research assistant',
    body: 'Open the in-app agent to ask about anything on screen — “why is TSLA failing its break?” It reads the live snapshot. Needs a MiniMax key (add it in Settings).',
  },
];

export const CALLOUT_WIDTH = 340;
const CALLOUT_HEIGHT_GUESS = 190;
const EDGE = 12;

// target: {top, left, width, height} in window coordinates, or null; win: {width, height}.
export function tourLayout(target, win) {
  if (!target) {
    return { spot: null, callout: { top: win.height / 2 - 100, left: win.width / 2 - CALLOUT_WIDTH / 2 } };
  }
  const spot = { top: target.top - 8, left: target.left - 8, width: target.width + 16, height: target.height + 16 };
  const below = target.top + target.height + EDGE;
  const top = win.height - below > 200 ? below : Math.max(EDGE, target.top - EDGE - CALLOUT_HEIGHT_GUESS);
  let left = target.left + target.width / 2 - CALLOUT_WIDTH / 2;
  left = Math.min(left, win.width - CALLOUT_WIDTH - EDGE);
  left = Math.max(EDGE, left);
  return { spot, callout: { top, left } };
}
