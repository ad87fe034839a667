import { createServer } from 'node:http';
import { mkdtemp, mkdir, readFile, rm, stat } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const WEB_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const DIST = join(WEB_ROOT, 'dist');
export const SHOTS = join(WEB_ROOT, 'test-output');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
};

// Serves files under the given roots on loopback; each mount maps a URL prefix to a folder.
export async function serve(mounts) {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    for (const [prefix, folder] of mounts) {
      if (!path.startsWith(prefix)) continue;
      const rel = path.slice(prefix.length) || 'index.html';
      const file = normalize(join(folder, rel));
      if (!file.startsWith(folder + sep) && file !== folder) break;
      try {
        if (!(await stat(file)).isFile()) break;
        res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
        res.end(await readFile(file));
        return;
      } catch {
        break;
      }
    }
    res.writeHead(404);
    res.end('not found');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

export function assertBuilt() {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error('web/dist is missing: run `npm run build` first');
}

// Debian's Chromium, never a downloaded browser; a fresh profile each launch.
export async function launch() {
  const profile = await mkdtemp(join(tmpdir(), 'halvorn-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
    ],
    viewport: { width: 1440, height: 900 },
    locale: 'en-US',
    timezoneId: 'America/New_York',
    reducedMotion: 'reduce',
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// The six accounts as the core's secret_status names them, and two of its statuses.
export const ACCOUNTS = ['minimax', 'polygon', 'macro_calendar_url', 'schwab_client_id', 'schwab_client_secret', 'schwab_refresh_token'];
export const KEYRING = { present: true, source: 'keyring' };
export const ABSENT = { present: false, source: 'absent' };

// Runs in the page before its own scripts: a stand-in for the shell's message handler with a
// command table (value, error or deferred answer) and a log of every call. An entry
// {keyring: true} for secret_set, secret_clear or secret_status answers from one small keyring
// of the page's own, so what a screen saves can be read back as the core would report it.
function fakeBridge({ table, accounts, stored, absent }) {
  const calls = [];
  const pending = {};
  const keyring = {};
  const fromKeyring = {
    secret_set: ({ account, value }) => {
      if (!value) return { ok: false, error: 'value is empty — use Clear to remove a credential' };
      keyring[account] = value;
      return { ok: true, value: null };
    },
    secret_clear: ({ account }) => {
      delete keyring[account];
      return { ok: true, value: null };
    },
    secret_status: () => ({
      ok: true,
      value: Object.fromEntries(
        accounts.map((a) => [a, a in keyring ? stored : absent]),
      ),
    }),
  };
  window.__fake = {
    calls,
    table,
    keyring,
    answer(cmd, envelope) {
      const waiting = pending[cmd] ?? [];
      const resolveOne = waiting.shift();
      if (resolveOne) resolveOne(envelope);
      return Boolean(resolveOne);
    },
    waiting: (cmd) => (pending[cmd] ?? []).length,
  };
  window.webkit = {
    messageHandlers: {
      halvorn: {
        postMessage(msg) {
          calls.push(JSON.parse(JSON.stringify(msg)));
          let entry = window.__fake.table[msg.cmd];
          // {by: argument name, cases: {argument value: entry}} answers per argument.
          if (entry && entry.by) entry = entry.cases[msg.args?.[entry.by]] ?? entry.otherwise;
          if (!entry) return Promise.resolve({ ok: false, error: `Command ${msg.cmd} not found` });
          if (entry.keyring && fromKeyring[msg.cmd]) return Promise.resolve(fromKeyring[msg.cmd](msg.args ?? {}));
          if (entry.defer) return new Promise((ok) => (pending[msg.cmd] ??= []).push(ok));
          if ('error' in entry) return Promise.resolve({ ok: false, error: entry.error });
          return Promise.resolve({ ok: true, value: JSON.parse(JSON.stringify(entry.value ?? null)) });
        },
      },
    },
  };
}

// `paintsOnCpu` tells the page what the shell tells it on a machine without a GPU render node.
export async function openPage(env, url, table, { setupDone = true, clock, paintsOnCpu = false } = {}) {
  const page = await env.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  if (clock) await page.clock.setFixedTime(clock);
  await page.addInitScript(fakeBridge, { table, accounts: ACCOUNTS, stored: KEYRING, absent: ABSENT });
  if (setupDone) await page.addInitScript(() => localStorage.setItem('halvorn-setup-done-v1', '1'));
  if (paintsOnCpu) await page.addInitScript(() => { window.halvornPaintsOnCpu = true; });
  await page.goto(url);
  page.errors = errors;
  return page;
}

export const calls = (page, cmd) =>
  page.evaluate((c) => window.__fake.calls.filter((x) => !c || x.cmd === c), cmd);

// Replaces one command's answer in the running page's table.
export const answerWith = (page, cmd, entry) =>
  page.evaluate(([c, e]) => {
    window.__fake.table[c] = e;
  }, [cmd, entry]);

// The status the core would report now, asked through the page's bridge as a screen asks it.
export const secretStatus = (page) =>
  page.evaluate(() => window.webkit.messageHandlers.halvorn.postMessage({ cmd: 'secret_status', args: {} }).then((e) => e.value));

export const answer = (page, cmd, envelope) => page.evaluate(([c, e]) => window.__fake.answer(c, e), [cmd, envelope]);

export const push = (page, name, payload) =>
  page.evaluate(([n, p]) => window.__halvornEvent(n, p), [name, payload]);

// Emulates the desktop's motion preference and waits until the page has followed it.
export async function emulateMotion(page, reducedMotion) {
  await page.emulateMedia({ reducedMotion });
  await page.waitForFunction((r) => document.documentElement.hasAttribute('data-still') === (r === 'reduce'), reducedMotion);
}

export async function shot(page, name) {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `${name}.png`), fullPage: false });
}

export async function waitFor(fn, what, timeoutMs = 5000) {
  const start = Date.now();
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

// Two animation frames: long enough for a scroll's event to have been handled by the page.
export const nextFrames = (page) =>
  page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

// Where a scrolling box stands: its scroll position, how far it is from its end, and whether it overflows.
export const scrollPlace = (loc) =>
  loc.evaluate((el) => ({
    top: el.scrollTop,
    fromEnd: el.scrollHeight - el.scrollTop - el.clientHeight,
    overflows: el.scrollHeight > el.clientHeight,
  }));

// Scrolls a box as a reader would and lets the page see the scroll.
export async function scrollBoxBy(page, loc, dy) {
  await loc.evaluate((el, d) => el.scrollBy(0, d), dy);
  await nextFrames(page);
}

// Whether an element lies wholly inside the window and inside every box around it that clips.
export const inView = (loc) =>
  loc.evaluate((el) => {
    const r = el.getBoundingClientRect();
    let top = 0;
    let bottom = window.innerHeight;
    for (let p = el.parentElement; p; p = p.parentElement) {
      if (getComputedStyle(p).overflowY === 'visible') continue;
      const q = p.getBoundingClientRect();
      top = Math.max(top, q.top);
      bottom = Math.min(bottom, q.bottom);
    }
    return r.height > 0 && r.top >= top - 0.5 && r.bottom <= bottom + 0.5;
  });
