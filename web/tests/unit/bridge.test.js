import { beforeAll, describe, expect, it } from 'vitest';

let bridge;
const posted = [];
let reply = () => Promise.resolve({ ok: true, value: null });

beforeAll(async () => {
  globalThis.window = {
    webkit: {
      messageHandlers: {
        halvorn: {
          postMessage: (msg) => {
            posted.push(msg);
            return reply(msg);
          },
        },
      },
    },
  };
  bridge = await import('../../src/bridge.js');
});

describe('invoke', () => {
  it('resolves with the value of an ok envelope and sends an empty object for no arguments', async () => {
    reply = () => Promise.resolve({ ok: true, value: { version: 3 } });
    await expect(bridge.invoke('scan_get_state')).resolves.toEqual({ version: 3 });
    expect(posted.at(-1)).toEqual({ cmd: 'scan_get_state', args: {} });
  });
  it('rejects with the core text unchanged', async () => {
    reply = () => Promise.resolve({ ok: false, error: "'ab$' is not a valid ticker symbol" });
    const e = await bridge.invoke('follow_add', { ticker: 'ab$' }).catch((x) => x);
    expect(e).toBe("'ab$' is not a valid ticker symbol");
    expect(String(e)).toBe("'ab$' is not a valid ticker symbol");
  });
  it('turns a native rejection into its message and a missing bridge into a text', async () => {
    reply = () => Promise.reject(new Error('boom'));
    await expect(bridge.invoke('x')).rejects.toBe('boom');
    const saved = globalThis.window.webkit;
    globalThis.window.webkit = undefined;
    await expect(bridge.invoke('x')).rejects.toBe('native bridge unavailable');
    globalThis.window.webkit = saved;
  });
});

describe('command API', () => {
  it('sends each wrapper under its command name and argument keys', async () => {
    reply = () => Promise.resolve({ ok: true, value: null });
    const { api } = bridge;
    const cases = [
      [() => api.dashboardCsv('key_levels'), 'dashboard_csv', { prefix: 'key_levels' }],
      [() => api.jobRun('premarket'), 'job_run', { kind: 'premarket' }],
      [() => api.scanGetState(), 'scan_get_state', {}],
      [() => api.scanRefreshNow(), 'scan_refresh_now', {}],
      [() => api.schwabConnect(), 'schwab_connect', {}],
      [() => api.schwabAuthorizeUrl(), 'schwab_authorize_url', {}],
      [() => api.schwabExchangeCode('c'), 'schwab_exchange_code', { code: 'c' }],
      [() => api.schwabStatus(), 'schwab_status', {}],
      [() => api.scanSelectTicker('NVDA'), 'scan_select_ticker', { ticker: 'NVDA' }],
      [() => api.followList(), 'follow_list', {}],
      [() => api.followAdd('amd'), 'follow_add', { ticker: 'amd' }],
      [() => api.followRemove('AMD'), 'follow_remove', { ticker: 'AMD' }],
      [() => api.intakeParse('aGk=', 'entry'), 'intake_parse', { imageB64: 'aGk=', kind: 'entry' }],
      [() => api.intakeApprove({ ticker: 'A' }), 'intake_approve', { req: { ticker: 'A' } }],
      [() => api.chatSend('hi', { view: 'scanner', selected: null }), 'chat_send', { text: 'hi', uiContext: { view: 'scanner', selected: null } }],
      [() => api.chatCancel('req-1-2'), 'chat_cancel', { requestId: 'req-1-2' }],
      [() => api.chatHistory(), 'chat_history', {}],
      [() => api.chatClear(), 'chat_clear', {}],
      [() => api.chatActionsPending(), 'chat_actions_pending', {}],
      [() => api.chatApprove(4), 'chat_approve', { actionId: 4 }],
      [() => api.chatReject(5), 'chat_reject', { actionId: 5 }],
      [() => api.secretSet('polygon', 'k'), 'secret_set', { account: 'polygon', value: 'k' }],
      [() => api.secretClear('polygon'), 'secret_clear', { account: 'polygon' }],
      [() => api.secretStatus(), 'secret_status', {}],
      [() => api.secretsImportEnv(), 'secrets_import_env', {}],
      [() => api.secretProbe('minimax', 'k'), 'secret_probe', { account: 'minimax', value: 'k' }],
      [() => api.configGet(), 'config_get', {}],
      [() => api.configSet({ pct_mode: 'dollar', tape_summary_mode: 'deterministic' }), 'config_set', { config: { pct_mode: 'dollar', tape_summary_mode: 'deterministic' } }],
    ];
    expect(Object.keys(api)).toHaveLength(28);
    for (const [call, cmd, args] of cases) {
      await call();
      expect(posted.at(-1)).toEqual({ cmd, args });
    }
  });
});

describe('events', () => {
  it('delivers payloads in order to subscribers until they unlisten', async () => {
    const seen = [];
    const records = [];
    const off = await bridge.onScanState((p) => seen.push(p.version));
    const offRaw = await bridge.listen('job:log', (r) => records.push(r));
    globalThis.window.__halvornEvent('scan:state', { version: 1 });
    globalThis.window.__halvornEvent('scan:state', { version: 2 });
    globalThis.window.__halvornEvent('job:log', { job_id: 'j', line: 'x' });
    off();
    globalThis.window.__halvornEvent('scan:state', { version: 3 });
    expect(seen).toEqual([1, 2]);
    expect(records).toEqual([{ event: 'job:log', payload: { job_id: 'j', line: 'x' } }]);
    offRaw();
  });
});
