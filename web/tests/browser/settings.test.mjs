import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answer, answerWith, calls, inView, openPage, push, secretStatus, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { snapshot } from './fixtures.mjs';
import { ENV_VAR, KEYRING, secrets } from './screen-fixtures.mjs';

useBuiltPage();

const PERCENT = { pct_mode: 'percent', tape_summary_mode: 'deterministic' };

function table(over = {}) {
  return {
    scan_get_state: { value: snapshot() },
    follow_list: { value: [] },
    config_get: { value: PERCENT },
    secret_status: { value: secrets() },
    secret_set: { value: null },
    secret_clear: { value: null },
    schwab_status: { value: null },
    chat_history: { value: [] },
    chat_actions_pending: { value: [] },
    ...over,
  };
}

async function openSettings(url, over) {
  const page = await openPage(env, url, table(over));
  await page.locator('.brand-tabs button').nth(2).click();
  await page.locator('[data-testid=settings]').waitFor();
  return page;
}

const block = (page, account) => page.locator(`.cred-block[data-account=${account}]`);
const badge = (page, account) => block(page, account).locator('.badge');
const feature = (page, key) => page.locator(`.feat-row[data-feature=${key}]`);
const statusReads = async (page) => (await calls(page, 'secret_status')).length;

describe('settings: credentials and gates', () => {
  it('save, clear and import update every shown gate without a reload', () =>
    withServer(async (url) => {
      const page = await openSettings(url);
      // The assistant panel beside the settings shows its key gate.
      await page.locator('.chat-toggle').click();
      await page.locator('.feature-gate').waitFor();
      await waitFor(async () => (await badge(page, 'minimax').innerText()) === 'not set', 'first status');
      assert.deepEqual(await page.locator('.cred-block label').allInnerTexts(), [
        'MiniMax API key', 'Polygon API key', 'Macro calendar URL', 'Schwab client ID', 'Schwab client secret',
      ]);
      assert.equal(
        await page.locator('[data-testid=credentials] .hint').first().innerText(),
        'Stored in the desktop keyring (Secret Service) — never in files, never shown back, never sent to the webview. Presence only.',
      );
      assert.equal(await block(page, 'schwab_client_secret').locator('.cred-help').innerText(), 'Paired with the client ID; stored in the desktop keyring only.');
      assert.equal(await feature(page, 'assistant').locator('.hint').innerText(), 'The assistant is unavailable and Trade Intake runs in mock mode.');
      assert.equal(await feature(page, 'assistant').locator('button').innerText(), 'Enable');

      await answerWith(page, 'secret_status', { value: secrets({ minimax: KEYRING }) });
      await block(page, 'minimax').locator('input').fill('sk-test');
      await block(page, 'minimax').getByText('Save', { exact: true }).click();
      await feature(page, 'assistant').locator('.feat-state.on').waitFor();
      assert.deepEqual((await calls(page, 'secret_set')).map((c) => c.args), [{ account: 'minimax', value: 'sk-test' }]);
      assert.equal(await feature(page, 'assistant').locator('.hint').innerText(), 'The in-app agent and photo-to-trade parsing in Trade Intake.');
      assert.equal(await feature(page, 'assistant').locator('.feat-dot').getAttribute('class'), 'feat-dot on');
      await waitFor(async () => (await badge(page, 'minimax').innerText()) === 'saved in the desktop keyring', 'badge');
      assert.equal(await badge(page, 'minimax').getAttribute('class'), 'badge on');
      assert.equal(await block(page, 'minimax').locator('input').inputValue(), '', 'the draft empties after a save');
      await page.locator('.assistant .chat-input').waitFor();
      assert.equal(await page.locator('.feature-gate').count(), 0, 'the panel opened up at once');
      await shot(page, 'settings-saved');

      // A clear of a key that also lives in the environment leaves it present from there.
      await answerWith(page, 'secret_status', { value: secrets({ minimax: ENV_VAR }) });
      await block(page, 'minimax').getByText('Clear', { exact: true }).click();
      await waitFor(async () => (await badge(page, 'minimax').innerText()) === 'from environment variable', 'env badge');
      assert.deepEqual((await calls(page, 'secret_clear')).map((c) => c.args), [{ account: 'minimax' }]);

      await answerWith(page, 'secret_status', { value: secrets() });
      await answerWith(page, 'secrets_import_env', {
        value: { imported: [], already: [], absent: ['minimax', 'polygon', 'macro_calendar_url', 'schwab_client_id', 'schwab_client_secret', 'schwab_refresh_token'] },
      });
      const before = await statusReads(page);
      await page.getByText('Import from .env').click();
      await page.locator('.import-result').waitFor();
      assert.equal(
        await page.locator('.import-result').innerText(),
        'imported: none · already saved: none · absent: minimax, polygon, macro_calendar_url, schwab_client_id, schwab_client_secret, schwab_refresh_token',
      );
      await page.locator('.feature-gate').waitFor();
      // The screen's own reload, the features card and the assistant panel each read again.
      await waitFor(async () => (await statusReads(page)) >= before + 3, 'every gate re-read');
      assert.equal(await feature(page, 'assistant').locator('button').innerText(), 'Enable');
      assert.deepEqual(page.errors, []);
    }));

  it('keeps each row its own draft and saves only to its own account', () =>
    withServer(async (url) => {
      const keyring = { keyring: true };
      const page = await openSettings(url, { secret_set: keyring, secret_clear: keyring, secret_status: keyring });
      await block(page, 'minimax').locator('input').fill('sk-a');
      await block(page, 'polygon').locator('input').fill('pg-b');
      await block(page, 'polygon').getByText('Save', { exact: true }).click();
      await waitFor(async () => (await badge(page, 'polygon').innerText()) === 'saved in the desktop keyring', 'polygon saved');
      assert.equal(await block(page, 'polygon').locator('input').inputValue(), '');
      assert.equal(await block(page, 'minimax').locator('input').inputValue(), 'sk-a', 'another row keeps its draft');
      for (const other of ['macro_calendar_url', 'schwab_client_id', 'schwab_client_secret'])
        assert.equal(await block(page, other).locator('input').inputValue(), '', other);
      assert.equal(await badge(page, 'minimax').innerText(), 'not set');
      await block(page, 'minimax').getByText('Save', { exact: true }).click();
      await waitFor(async () => (await badge(page, 'minimax').innerText()) === 'saved in the desktop keyring', 'minimax saved');
      await block(page, 'polygon').getByText('Clear', { exact: true }).click();
      await waitFor(async () => (await badge(page, 'polygon').innerText()) === 'not set', 'polygon cleared');
      assert.deepEqual(await page.evaluate(() => window.__fake.keyring), { minimax: 'sk-a' });
      assert.deepEqual(await secretStatus(page), secrets({ minimax: KEYRING }));
      assert.deepEqual(page.errors, []);
    }));

  it('shows save failures in the error card and clears it on the next attempt', () =>
    withServer(async (url) => {
      const page = await openSettings(url, { secret_set: { error: 'value is empty — use Clear to remove a credential' } });
      await block(page, 'polygon').getByText('Save', { exact: true }).click();
      const card = page.locator('.settings-error');
      await card.waitFor();
      assert.equal(await card.innerText(), 'ERROR\nvalue is empty — use Clear to remove a credential');
      assert.deepEqual((await calls(page, 'secret_set')).map((c) => c.args), [{ account: 'polygon', value: '' }]);
      await answerWith(page, 'secret_clear', { defer: true });
      await block(page, 'polygon').getByText('Clear', { exact: true }).click();
      await waitFor(async () => (await card.count()) === 0, 'error cleared when Clear starts');
    }));

  it('brings the error card of a failed save into view at 1440×900, but not that of the first read', () =>
    withServer(async (url) => {
      const page = await openSettings(url, { secret_set: { error: 'value is empty — use Clear to remove a credential' } });
      const stage = page.locator('main .stage');
      const card = page.locator('.settings-error');
      await block(page, 'minimax').getByText('Save', { exact: true }).click();
      await card.waitFor();
      assert.equal(await inView(card), true, 'the card shows without scrolling');
      await shot(page, 'settings-error-in-view');
      // Below the fold it would have been: at the top of the screen it is out of sight.
      await stage.evaluate((s) => s.scrollTo(0, 0));
      assert.equal(await inView(card), false);
      // The same failure again comes into view again.
      await block(page, 'minimax').getByText('Save', { exact: true }).click();
      await waitFor(() => inView(card), 'the repeated failure in view');

      const first = await openSettings(url, { secret_status: { error: 'Secret Service is locked' } });
      await first.locator('.settings-error').waitFor();
      assert.equal(await first.locator('main .stage').evaluate((s) => s.scrollTop), 0, 'a failed first read does not scroll');
    }));

  it('brings the focused row into view with a flash, on every visit until the focus changes', () =>
    withServer(async (url) => {
      const page = await openSettings(url);
      assert.equal(await page.locator('.cred-block.flash').count(), 0, 'no focus yet');
      await feature(page, 'breadth').getByText('Enable').click();
      await page.locator('.cred-block.flash[data-account=polygon]').waitFor();
      await waitFor(async () => (await page.locator('.cred-block.flash').count()) === 0, 'flash ends', 3000);
      // The same focus again changes nothing.
      await feature(page, 'breadth').getByText('Enable').click();
      await page.waitForTimeout(200);
      assert.equal(await page.locator('.cred-block.flash').count(), 0);
      // Coming back through the tab flashes the row again.
      await page.locator('.brand-tabs button').nth(0).click();
      await page.locator('.brand-tabs button').nth(2).click();
      await page.locator('.cred-block.flash[data-account=polygon]').waitFor();
      const inView = await block(page, 'polygon').evaluate((el) => {
        const r = el.getBoundingClientRect();
        return r.top >= 0 && r.bottom <= window.innerHeight;
      });
      assert.equal(inView, true);
    }));
});

describe('settings: Schwab, display and help', () => {
  it('connects, follows schwab:connected and runs the manual code flow', () =>
    withServer(async (url) => {
      const page = await openSettings(url, {
        schwab_connect: { value: null },
        schwab_authorize_url: { value: 'https://api.schwabapi.com/v1/oauth/authorize?client_id=abc&redirect_uri=https://127.0.0.1' },
        schwab_exchange_code: { error: 'Token exchange failed: HTTP 400 Bad Request — codes are single-use and expire in minutes; get a fresh login URL and retry' },
      });
      const card = page.locator('[data-testid=schwab]');
      await waitFor(async () => (await calls(page, 'schwab_status')).length === 1, 'status read');
      assert.equal(await card.locator('.schwab-status').count(), 0, 'no line without a recorded state');
      await card.getByText('🔓 Connect Schwab').click();
      await card.locator('.schwab-message').waitFor();
      assert.equal(
        await card.locator('.schwab-message').innerText(),
        'A Schwab login window opened — log in and approve; this app finishes the rest automatically.',
      );
      await answerWith(page, 'schwab_status', { value: { ok: true, reason: 'connected', message: null, at: '2026-12-15T09:00:00-05:00' } });
      await push(page, 'schwab:connected', { ok: true, message: 'Schwab connected — live data heads the feed on the next refresh. Note: Schwab expires this login after 7 days; reconnect weekly.' });
      await card.locator('.schwab-status').waitFor();
      assert.equal(await card.locator('.schwab-status').innerText(), '● connected — live data active');
      assert.equal(await card.locator('.schwab-status').evaluate((e) => e.style.color), 'var(--green)');
      assert.match(await card.locator('.schwab-message').innerText(), /^Schwab connected — live data heads the feed/);

      await answerWith(page, 'schwab_status', { value: { ok: false, reason: 'refresh_failed', message: null, at: '2026-12-15T09:05:00-05:00' } });
      await push(page, 'schwab:connected', { ok: false, message: 'Login window closed before finishing — click Connect Schwab to try again.' });
      await waitFor(async () => (await card.locator('.schwab-status').innerText()) === '● refresh_failed', 'reason shown for a null message');

      await card.locator('summary').click();
      const exchange = card.getByText('Exchange', { exact: true });
      assert.equal(await exchange.isDisabled(), true);
      await card.locator('input.schwab-code').fill('   ');
      assert.equal(await exchange.isDisabled(), true, 'blanks only keep it disabled');
      assert.match(await card.locator('input.schwab-code').getAttribute('placeholder'), /…$/);
      assert.equal(await card.getByText('copy URL').count(), 0);
      await card.getByText('Get login URL').click();
      await card.getByText('copy URL').waitFor();
      assert.equal(await card.getByText('https://api.schwabapi.com', { exact: false }).count(), 0, 'the URL itself is not shown');
      assert.equal(await card.locator('b', { hasText: 'code=' }).count(), 1);
      await card.locator('input.schwab-code').fill('C0.abc%40');
      await exchange.click();
      await waitFor(async () => (await card.locator('.schwab-message').innerText()).startsWith('Token exchange failed'), 'exchange error');
      assert.equal(await card.locator('input.schwab-code').inputValue(), 'C0.abc%40', 'a failed exchange keeps the code');
      await answerWith(page, 'schwab_exchange_code', { value: 'Schwab connected — live data heads the feed on the next refresh. Note: Schwab expires this login after 7 days; reconnect weekly.' });
      await exchange.click();
      await waitFor(async () => (await card.locator('input.schwab-code').inputValue()) === '', 'code emptied');
      assert.deepEqual((await calls(page, 'schwab_exchange_code')).map((c) => c.args), [{ code: 'C0.abc%40' }, { code: 'C0.abc%40' }]);
      assert.equal((await calls(page, 'schwab_status')).length, 3, 'no status read after an exchange');
      await shot(page, 'settings-schwab');

      await answerWith(page, 'schwab_connect', { error: 'Save your Schwab client id first, then click Connect' });
      await card.getByText('🔓 Connect Schwab').click();
      await waitFor(async () => (await card.locator('.schwab-message').innerText()) === 'Save your Schwab client id first, then click Connect', 'connect error');
    }));

  it('switches the change display and reopens the wizard and the tour', () =>
    withServer(async (url) => {
      const page = await openSettings(url, { config_get: { defer: true }, config_set: { value: { pct_mode: 'dollar', tape_summary_mode: 'deterministic' } } });
      const pct = page.getByText('% change');
      const usd = page.getByText('$ change');
      assert.deepEqual([await pct.getAttribute('class'), await usd.getAttribute('class')], ['secondary', 'secondary']);
      await usd.click();
      assert.equal((await calls(page, 'config_set')).length, 0, 'nothing is sent before the configuration has loaded');
      // The scan view asked first; both waiting reads get the stored setting.
      await answer(page, 'config_get', { ok: true, value: PERCENT });
      await answer(page, 'config_get', { ok: true, value: PERCENT });
      await waitFor(async () => (await pct.getAttribute('class')) === 'primary', 'percent shown');
      await usd.click();
      await waitFor(async () => (await usd.getAttribute('class')) === 'primary', 'dollar shown');
      assert.deepEqual((await calls(page, 'config_set')).map((c) => c.args), [{ config: { pct_mode: 'dollar', tape_summary_mode: 'deterministic' } }]);

      await page.getByText('↻ Re-run setup wizard').click();
      await page.locator('[role=dialog]').waitFor();
      assert.equal(await page.locator('[data-testid=settings]').count(), 1, 'the wizard opens over the current view');
      await page.getByText('Skip setup ✕').click();
      await page.getByText('🧭 Replay guided tour').click();
      await page.locator('.tour-callout').waitFor();
      assert.equal(await page.locator('.brand-tabs button.active').innerText(), '⚡ SCAN');
      assert.equal(await page.locator('.tour-title').innerText(), 'Three areas');
    }));
});
