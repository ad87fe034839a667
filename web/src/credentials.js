// Optional features switch on by the presence of their credentials alone; every screen that gates
// on one follows the same status through the page event below.

export const SECRETS_CHANGED = 'halvorn:secrets-changed';

export const ACCOUNTS = [
  'minimax',
  'polygon',
  'macro_calendar_url',
  'schwab_client_id',
  'schwab_client_secret',
  'schwab_refresh_token',
];

export const FEATURES = [
  {
    key: 'schwab',
    title: 'Live prices — Charles Schwab',
    enables: 'Real-time intraday quotes and 1-minute candles.',
    need: ['schwab_client_id', 'schwab_client_secret'],
    without: 'Prices come from Yahoo on roughly a 15-minute delay.',
    focus: 'schwab_client_id',
  },
  {
    key: 'assistant',
    title: 'Research assistant & screenshot intake — MiniMax',
    enables: 'The in-app agent and photo-to-trade parsing in Trade Intake.',
    need: ['minimax'],
    without: 'The assistant is unavailable and Trade Intake runs in mock mode.',
    focus: 'minimax',
  },
  {
    key: 'breadth',
    title: 'True market breadth — Polygon',
    enables: 'Full SPX + NDX constituent breadth and 2-year study history.',
    need: ['polygon'],
    without: 'Breadth falls back to a 33-ticker proxy.',
    focus: 'polygon',
  },
];

// The values live in the desktop keyring (Secret Service); the wire word for it stays "keyring".
export const CREDENTIAL_ROWS = [
  {
    id: 'minimax',
    label: 'MiniMax API key',
    help: 'Trade Intake reads real screenshots and powers the assistant; without it both run in loud MOCK mode.',
  },
  {
    id: 'polygon',
    label: 'Polygon API key',
    help: 'True SPX+NDX breadth and 2y study history; without it breadth falls back to the 33-ticker proxy (~60d).',
  },
  { id: 'macro_calendar_url', label: 'Macro calendar URL', help: 'Optional network macro calendar; OFF when blank.' },
  { id: 'schwab_client_id', label: 'Schwab client ID', help: 'From your Schwab developer app — enables LIVE prices.' },
  {
    id: 'schwab_client_secret',
    label: 'Schwab client secret',
    help: 'Paired with the client ID; stored in the desktop keyring only.',
  },
];

export const SOURCE_LABELS = {
  keyring: 'saved in the desktop keyring',
  env_var: 'from environment variable',
  env_file: 'from .env file',
  absent: 'not set',
};

export const CREDENTIALS_HINT =
  'Stored in the desktop keyring (Secret Service) — never in files, never shown back, never sent to the webview. Presence only.';

export function hasCredentials(status, accounts) {
  if (!status || typeof status !== 'object') return false;
  return accounts.every((a) => Object.prototype.hasOwnProperty.call(status, a) && status[a]?.present === true);
}

export function sourceLabel(status, account) {
  const entry = status && Object.prototype.hasOwnProperty.call(status, account) ? status[account] : undefined;
  if (!entry) return '…';
  return Object.prototype.hasOwnProperty.call(SOURCE_LABELS, entry.source) ? SOURCE_LABELS[entry.source] : String(entry.source);
}

export function notifySecretsChanged() {
  window.dispatchEvent(new Event(SECRETS_CHANGED));
}

const listText = (list) => (Array.isArray(list) && list.length > 0 ? list.join(', ') : 'none');

export function importSummary(result) {
  return [
    ['imported:', listText(result?.imported)],
    [' · already saved:', listText(result?.already)],
    [' · absent:', listText(result?.absent)],
  ];
}
