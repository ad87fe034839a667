// The page's only way to the core: commands go out through the shell's script message handler
// and come back as an envelope; events come in through window.__halvornEvent.

const listeners = new Map(); // event name -> Set of handlers

function nativeHandler() {
  return typeof window !== 'undefined' ? window.webkit?.messageHandlers?.halvorn : undefined;
}

function rejectionText(e) {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// Resolves with the command's result; rejects with the core's error text as a plain string, so
// String(rejection) is exactly what the core sent.
export function invoke(cmd, args = {}) {
  const handler = nativeHandler();
  if (!handler) return Promise.reject('native bridge unavailable');
  let reply;
  try {
    reply = handler.postMessage({ cmd, args });
  } catch (e) {
    return Promise.reject(rejectionText(e));
  }
  return Promise.resolve(reply).then(
    (envelope) => {
      if (envelope && envelope.ok === true) return envelope.value === undefined ? null : envelope.value;
      if (envelope && envelope.ok === false) throw String(envelope.error);
      throw 'malformed reply from core';
    },
    (e) => {
      throw rejectionText(e);
    },
  );
}

export function dispatchEvent(name, payload) {
  const set = listeners.get(name);
  if (!set) return;
  const record = { event: name, payload };
  for (const handler of [...set]) {
    try {
      handler(record);
    } catch (e) {
      console.error(`handler of ${name} failed`, e);
    }
  }
}

// The handler gets the event record {event, payload}; the promise gives the unlisten function.
export function listen(name, handler) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  const set = listeners.get(name);
  const wrapped = (record) => handler(record);
  set.add(wrapped);
  return Promise.resolve(() => {
    set.delete(wrapped);
    if (set.size === 0) listeners.delete(name);
  });
}

if (typeof window !== 'undefined') {
  window.__halvornEvent = (name, payload) => dispatchEvent(name, payload);
}

const payloadOnly = (name) => (handler) => listen(name, (record) => handler(record.payload));

export const onScanState = payloadOnly('scan:state');
export const onChatDelta = payloadOnly('chat:delta');
export const onChatDone = payloadOnly('chat:done');
export const onChatError = payloadOnly('chat:error');
export const onChatActionApplied = payloadOnly('chat:action_applied');
export const onSchwabConnected = payloadOnly('schwab:connected');
export const onDataChanged = payloadOnly('data:changed');

export const api = {
  dashboardCsv: (prefix) => invoke('dashboard_csv', { prefix }),
  jobRun: (kind) => invoke('job_run', { kind }),
  scanGetState: () => invoke('scan_get_state'),
  scanRefreshNow: () => invoke('scan_refresh_now'),
  schwabConnect: () => invoke('schwab_connect'),
  schwabAuthorizeUrl: () => invoke('schwab_authorize_url'),
  schwabExchangeCode: (code) => invoke('schwab_exchange_code', { code }),
  schwabStatus: () => invoke('schwab_status'),
  scanSelectTicker: (ticker) => invoke('scan_select_ticker', { ticker }),
  followList: () => invoke('follow_list'),
  followAdd: (ticker) => invoke('follow_add', { ticker }),
  followRemove: (ticker) => invoke('follow_remove', { ticker }),
  intakeParse: (image, kind) => invoke('intake_parse', { imageB64: image, kind }),
  intakeApprove: (request) => invoke('intake_approve', { req: request }),
  chatSend: (text, uiContext) => invoke('chat_send', { text, uiContext }),
  chatCancel: (requestId) => invoke('chat_cancel', { requestId }),
  chatHistory: () => invoke('chat_history'),
  chatClear: () => invoke('chat_clear'),
  chatActionsPending: () => invoke('chat_actions_pending'),
  chatApprove: (actionId) => invoke('chat_approve', { actionId }),
  chatReject: (actionId) => invoke('chat_reject', { actionId }),
  secretSet: (account, value) => invoke('secret_set', { account, value }),
  secretClear: (account) => invoke('secret_clear', { account }),
  secretStatus: () => invoke('secret_status'),
  secretsImportEnv: () => invoke('secrets_import_env'),
  secretProbe: (account, value) => invoke('secret_probe', { account, value }),
  configGet: () => invoke('config_get'),
  configSet: (config) => invoke('config_set', { config }),
};
