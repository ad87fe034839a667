import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answerWith, calls, openPage, push, secretStatus, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { snapshot } from './fixtures.mjs';
import { KEYRING, secrets } from './screen-fixtures.mjs';

useBuiltPage();

const SCHWAB_SAVED = { verdict: 'unknown', detail: 'Saved. Schwab keys are verified when you click Connect Schwab.' };

function table(over = {}) {
  return {
    scan_get_state: { value: snapshot() },
    follow_list: { value: [] },
    config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } },
    secret_status: { value: secrets() },
    secret_set: { value: null },
    secret_probe: { by: 'account', cases: { minimax: { value: { verdict: 'valid', detail: 'MiniMax key accepted.' } } }, otherwise: { value: SCHWAB_SAVED } },
    schwab_status: { value: null },
    schwab_connect: { value: null },
    ...over,
  };
}

const dialog = (page) => page.locator('[role=dialog]');
const step = (page) => page.locator('.wiz-body').getAttribute('data-step');
const field = (page, account) => page.locator(`.cred-field[data-account=${account}]`);
const foot = (page) => page.locator('.wiz-foot button').allInnerTexts();

async function saveField(page, account, value) {
  await field(page, account).locator('input').fill(value);
  await field(page, account).locator('button').click();
}

// Where the keyboard is: "wizard" or "tour" for the dialog itself, else the holder and the control.
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'nowhere';
    const home = el.closest('.wiz') ? 'wizard' : el.closest('.tour-callout') ? 'tour' : 'page';
    if (el.matches('.wiz, .tour-callout')) return home;
    const name = el.tagName === 'INPUT' ? `input ${el.closest('[data-account]')?.dataset.account ?? el.type}` : el.innerText;
    return `${home} › ${name}`;
  });

async function presses(page, key, count) {
  const seen = [];
  for (let i = 0; i < count; i++) {
    await page.keyboard.press(key);
    seen.push(await focused(page));
  }
  return seen;
}

describe('setup wizard', () => {
  it('opens on fresh storage, saves then probes each field and follows schwab:connected', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table(), { setupDone: false });
      await dialog(page).waitFor();
      assert.equal(await dialog(page).getAttribute('aria-modal'), 'true');
      assert.equal(await page.locator('.wiz-brand').innerText(), 'Halvorn — quick setup');
      assert.equal(await page.locator('.wiz-body h3').innerText(), 'Welcome 👋');
      assert.equal(await page.locator('.wiz-body b').innerText(), 'no setup required');
      assert.deepEqual(await foot(page), ['‹ Back', 'Get started ›']);
      assert.equal(await page.getByText('‹ Back').isDisabled(), true);
      assert.deepEqual(await page.locator('.wiz-dot').evaluateAll((d) => d.map((e) => e.className)), ['wiz-dot on', 'wiz-dot', 'wiz-dot', 'wiz-dot', 'wiz-dot']);
      await shot(page, 'wizard-welcome');

      await page.getByText('Get started ›').click();
      assert.equal(await step(page), '1');
      assert.deepEqual(await foot(page), ['‹ Back', 'Skip this', 'Next ›']);
      const connect = page.locator('.wiz-body').getByText('🔓 Connect Schwab');
      assert.equal(await connect.isDisabled(), true);
      assert.equal(await connect.getAttribute('title'), 'Save your client ID and secret first');
      const saveButton = field(page, 'schwab_client_id').locator('button');
      assert.equal(await saveButton.innerText(), 'Save & verify');
      assert.equal(await saveButton.isDisabled(), true, 'blank value');

      await answerWith(page, 'secret_set', { defer: true });
      await saveField(page, 'schwab_client_id', '  app-key  ');
      assert.equal(await saveButton.innerText(), '…');
      assert.equal(await field(page, 'schwab_client_id').locator('.wiz-verdict').innerText(), 'Checking…');
      await page.evaluate(() => window.__fake.answer('secret_set', { ok: true, value: null }));
      await waitFor(async () => (await saveButton.innerText()) === 'Saved ✓', 'saved');
      await answerWith(page, 'secret_set', { value: null });
      assert.equal(
        await field(page, 'schwab_client_id').locator('.wiz-verdict').innerText(),
        'ⓘ Saved. Schwab keys are verified when you click Connect Schwab.',
      );
      assert.equal(await field(page, 'schwab_client_id').locator('.wiz-verdict').getAttribute('class'), 'wiz-verdict unknown');
      assert.deepEqual((await calls(page, 'secret_set')).map((c) => c.args), [{ account: 'schwab_client_id', value: 'app-key' }]);
      assert.deepEqual((await calls(page, 'secret_probe')).map((c) => c.args), [{ account: 'schwab_client_id', value: 'app-key' }]);
      assert.equal(await field(page, 'schwab_client_id').locator('input').inputValue(), '  app-key  ', 'the input keeps what was typed');
      assert.equal(await connect.isDisabled(), true, 'one of two saved');
      await saveField(page, 'schwab_client_secret', 'shh');
      await waitFor(async () => !(await connect.isDisabled()), 'both saved');
      assert.equal(await connect.getAttribute('title'), 'Opens the Schwab login');
      await field(page, 'schwab_client_secret').locator('input').fill('shh2');
      assert.equal(await field(page, 'schwab_client_secret').locator('button').innerText(), 'Save & verify', 'typing clears Saved ✓');
      assert.equal(await connect.isDisabled(), false, 'a save in this wizard counts although the field changed');

      await connect.click();
      await page.locator('.wiz-message').waitFor();
      assert.equal(await page.locator('.wiz-message').innerText(), 'Opening the Schwab login window…');
      await page.getByText('Next ›').click();
      // The event reaches step 1 while another step is shown.
      await push(page, 'schwab:connected', { ok: true, message: 'Schwab connected — live data heads the feed on the next refresh. Note: Schwab expires this login after 7 days; reconnect weekly.' });
      await page.getByText('‹ Back').click();
      await page.locator('.wiz-body .wiz-verdict.valid', { hasText: '✓ Connected — live data active' }).waitFor();
      assert.match(await page.locator('.wiz-message').innerText(), /^Schwab connected/);
      await push(page, 'schwab:connected', { ok: false, message: 'Schwab returned no code — approval was cancelled or denied. Try Connect again.' });
      await waitFor(async () => (await page.locator('.wiz-message').innerText()).startsWith('Schwab returned no code'), 'failure message');
      assert.equal(await page.getByText('✓ Connected — live data active').count(), 0);
      await answerWith(page, 'schwab_connect', { error: 'Save your Schwab client secret first, then click Connect' });
      await connect.click();
      await waitFor(async () => (await page.locator('.wiz-message').innerText()) === 'Save your Schwab client secret first, then click Connect', 'connect refusal');
      await shot(page, 'wizard-schwab');

      await page.getByText('Next ›').click();
      assert.equal(await page.locator('.wiz-body h3').innerText(), '🤖 Research assistant & screenshot intake — MiniMax');
      assert.equal(await field(page, 'minimax').locator('input').getAttribute('placeholder'), 'paste your MiniMax key');
      await field(page, 'minimax').locator('input').fill('   ');
      await field(page, 'minimax').locator('input').press('Enter');
      assert.equal((await calls(page, 'secret_set')).length, 2, 'a blank value saves nothing');
      await saveField(page, 'minimax', ' sk-1 ');
      await waitFor(async () => (await field(page, 'minimax').locator('.wiz-verdict').innerText()) === '✓ MiniMax key accepted.', 'valid');
      assert.equal(await field(page, 'minimax').locator('.wiz-verdict').getAttribute('class'), 'wiz-verdict valid');
      await answerWith(page, 'secret_probe', { error: 'Could not start a network check.' });
      await saveField(page, 'minimax', 'sk-2');
      await waitFor(async () => (await field(page, 'minimax').locator('.wiz-verdict').innerText()) === '✗ Could not start a network check.', 'probe failure');
      assert.equal(await field(page, 'minimax').locator('button').innerText(), 'Saved ✓', 'the value stays stored');
      await answerWith(page, 'secret_set', { error: 'Secret Service is locked' });
      await saveField(page, 'minimax', 'sk-3');
      await waitFor(async () => (await field(page, 'minimax').locator('.wiz-verdict').innerText()) === '✗ Secret Service is locked', 'save failure');
      assert.equal(await field(page, 'minimax').locator('button').innerText(), 'Save & verify');
      assert.equal(await field(page, 'minimax').locator('.wiz-verdict').getAttribute('class'), 'wiz-verdict invalid');

      await page.getByText('Skip this').click();
      assert.equal(await page.locator('.wiz-body h3').innerText(), '📊 True market breadth — Polygon');
      await page.getByText('Next ›').click();
      assert.deepEqual(await foot(page), ['‹ Back', 'Finish']);
      assert.equal(await page.locator('.wiz-tour input').isChecked(), true);
      assert.deepEqual(await page.locator('.wiz-dot').evaluateAll((d) => d.map((e) => e.className)), ['wiz-dot done', 'wiz-dot done', 'wiz-dot done', 'wiz-dot done', 'wiz-dot on']);
      await page.getByText('Finish').click();
      await page.locator('.tour-callout').waitFor();
      assert.equal(await dialog(page).count(), 0);
      assert.equal(await page.evaluate(() => localStorage.getItem('halvorn-setup-done-v1')), '1');
      assert.equal(await page.locator('.tour-title').innerText(), 'Three areas');
      assert.deepEqual(page.errors, []);
    }));

  it('gives each account its own empty field: a save on one step never reaches the next', () =>
    withServer(async (url) => {
      const keyring = { keyring: true };
      const page = await openPage(env, url, table({ secret_set: keyring, secret_status: keyring }), { setupDone: false });
      await page.getByText('Get started ›').click();
      await saveField(page, 'schwab_client_id', 'app-key');
      await waitFor(async () => (await field(page, 'schwab_client_id').locator('button').innerText()) === 'Saved ✓', 'saved');
      await field(page, 'schwab_client_id').locator('.wiz-verdict', { hasText: 'ⓘ' }).waitFor();

      for (const [account, value, next] of [['minimax', 'sk-1', 'Next ›'], ['polygon', 'pg-1', 'Next ›']]) {
        await page.getByText(next).click();
        const f = field(page, account);
        await f.waitFor();
        assert.equal(await f.locator('input').inputValue(), '', `${account}: an empty field`);
        assert.equal(await f.locator('button').innerText(), 'Save & verify', `${account}: nothing saved here yet`);
        assert.equal(await f.locator('button').isDisabled(), true);
        assert.equal(await f.locator('.wiz-verdict').count(), 0, `${account}: no verdict line`);
        if (account === 'minimax') await shot(page, 'wizard-step2-after-step1-save');
        await saveField(page, account, value);
        await waitFor(async () => (await f.locator('button').innerText()) === 'Saved ✓', `${account} saved`);
      }
      assert.deepEqual(await page.evaluate(() => window.__fake.keyring), { schwab_client_id: 'app-key', minimax: 'sk-1', polygon: 'pg-1' });
      assert.deepEqual(
        await secretStatus(page),
        secrets({ schwab_client_id: KEYRING, minimax: KEYRING, polygon: KEYRING }),
        'each save stored its own account',
      );
      // Back on step 1 both Schwab fields are new ones; the wizard's own flag still counts the save.
      await page.getByText('‹ Back').click();
      await page.getByText('‹ Back').click();
      assert.equal(await field(page, 'schwab_client_id').locator('input').inputValue(), '');
      assert.equal(await field(page, 'schwab_client_secret').locator('.wiz-verdict').count(), 0);
      assert.deepEqual(page.errors, []);
    }));

  it('tells the shown gates about a wizard save', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table({ chat_history: { value: [] }, chat_actions_pending: { value: [] } }));
      await page.locator('.chat-toggle').click();
      await page.locator('.feature-gate').waitFor();
      await page.locator('.brand-tabs button').nth(2).click();
      await page.getByText('↻ Re-run setup wizard').click();
      await page.getByText('Get started ›').click();
      await page.getByText('Next ›').click();
      await answerWith(page, 'secret_status', { value: secrets({ minimax: { present: true, source: 'keyring' } }) });
      await saveField(page, 'minimax', 'sk-live');
      // Behind the wizard, the assistant panel and the features card open up without a reload.
      await page.locator('.assistant .chat-input').waitFor();
      await page.locator('.feat-row[data-feature=assistant] .feat-state.on').waitFor();
      // One login result reaches both the wizard and the Schwab card under it.
      await answerWith(page, 'schwab_status', { value: { ok: true, reason: 'connected', message: null, at: '2026-12-15T09:00:00-05:00' } });
      await page.getByText('‹ Back').click();
      await push(page, 'schwab:connected', { ok: true, message: 'Schwab connected — live data heads the feed on the next refresh. Note: Schwab expires this login after 7 days; reconnect weekly.' });
      await page.locator('.wiz-body .wiz-verdict.valid', { hasText: '✓ Connected — live data active' }).waitFor();
      await page.locator('[data-testid=schwab] .schwab-status', { hasText: '● connected — live data active' }).waitFor();
      assert.match(await page.locator('[data-testid=schwab] .schwab-message').innerText(), /^Schwab connected/);
    }));

  it('keeps the keyboard while open and gives it back where it was when it closes', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table(), { setupDone: false });
      await dialog(page).waitFor();
      assert.equal(await focused(page), 'wizard', 'focus moves in when the wizard opens at start');
      await page.getByText('Skip setup ✕').click();

      await page.locator('.brand-tabs button').nth(2).click();
      const rerun = page.getByText('↻ Re-run setup wizard');
      await rerun.click();
      await dialog(page).waitFor();
      assert.equal(await focused(page), 'wizard');
      // The first Tab goes to the wizard's first control, not to the page behind the backdrop.
      assert.deepEqual(await presses(page, 'Tab', 2), ['wizard › Skip setup ✕', 'wizard › Get started ›']);
      await page.keyboard.press('Enter');
      assert.equal(await step(page), '1');
      assert.equal(await focused(page), 'wizard › Next ›', 'the pressed button keeps the focus');
      // From the last control Tab wraps to the first; disabled buttons are passed over.
      assert.deepEqual(await presses(page, 'Tab', 7), [
        'wizard › Skip setup ✕',
        'wizard › input schwab_client_id',
        'wizard › input schwab_client_secret',
        'wizard › ‹ Back',
        'wizard › Skip this',
        'wizard › Next ›',
        'wizard › Skip setup ✕',
      ]);
      assert.deepEqual(await presses(page, 'Shift+Tab', 2), ['wizard › Next ›', 'wizard › Skip this']);
      // A click on the backdrop drops the focus; the next Tab or Shift+Tab brings it back inside.
      await page.mouse.click(4, 4);
      assert.equal(await focused(page), 'nowhere');
      assert.deepEqual(await presses(page, 'Tab', 1), ['wizard › Skip setup ✕']);
      await page.mouse.click(4, 4);
      assert.deepEqual(await presses(page, 'Shift+Tab', 1), ['wizard › Next ›']);

      await presses(page, 'Tab', 1);
      await page.keyboard.press('Enter');
      assert.equal(await dialog(page).count(), 0);
      assert.equal(await rerun.evaluate((b) => b === document.activeElement), true, 'focus is back on the opener');
      assert.deepEqual(page.errors, []);
    }));

  it('Skip setup ends without the tour and the wizard stays closed on the next start', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table(), { setupDone: false });
      await page.getByText('Get started ›').click();
      await page.getByText('Skip setup ✕').click();
      assert.equal(await dialog(page).count(), 0);
      assert.equal(await page.locator('.tour-callout').count(), 0);
      await page.reload();
      await page.locator('[data-testid=phase-line]').waitFor();
      assert.equal(await dialog(page).count(), 0);
      // Finish with the box cleared just closes.
      await page.locator('.brand-tabs button').nth(2).click();
      await page.getByText('↻ Re-run setup wizard').click();
      assert.equal(await step(page), '0', 'a reopened wizard starts at the first step');
      for (let i = 0; i < 4; i++) await page.locator('.wiz-foot button.primary').click();
      await page.locator('.wiz-tour input').uncheck();
      await page.getByText('Finish').click();
      assert.equal(await dialog(page).count(), 0);
      assert.equal(await page.locator('.tour-callout').count(), 0);
      assert.equal(await page.locator('[data-testid=settings]').count(), 1);
    }));
});

// The callout's place for a target rectangle and a window, as the tour lays it out.
function expected(t, w, h) {
  const below = t.top + t.height + 12;
  const top = h - below > 200 ? below : Math.max(12, t.top - 12 - 190);
  const left = Math.max(12, Math.min(t.left + t.width / 2 - 170, w - 340 - 12));
  return { spot: { top: t.top - 8, left: t.left - 8, width: t.width + 16, height: t.height + 16 }, callout: { top, left } };
}

async function measureStep(page) {
  return page.evaluate(() => {
    const sels = ['[data-tour="nav"]', '[data-tour="field"]', '[data-tour="census"]', '[data-tour="source"]', '[data-tour="chat"]'];
    const n = Number(document.querySelector('.tour').dataset.step);
    const el = document.querySelector(sels[n]);
    const box = (e) => e && { top: e.getBoundingClientRect().top, left: e.getBoundingClientRect().left, width: e.getBoundingClientRect().width, height: e.getBoundingClientRect().height };
    const spot = document.querySelector('.tour-spot');
    const callout = document.querySelector('.tour-callout');
    return {
      n,
      target: box(el),
      spot: spot && { top: parseFloat(spot.style.top), left: parseFloat(spot.style.left), width: parseFloat(spot.style.width), height: parseFloat(spot.style.height) },
      callout: { top: parseFloat(callout.style.top), left: parseFloat(callout.style.left) },
      win: { w: window.innerWidth, h: window.innerHeight },
      pointer: spot && getComputedStyle(spot).pointerEvents,
    };
  });
}

const close = (a, b) => Math.abs(a - b) < 0.6;
function assertPlaced(m) {
  const want = expected(m.target, m.win.w, m.win.h);
  for (const k of ['top', 'left', 'width', 'height']) assert.ok(close(m.spot[k], want.spot[k]), `step ${m.n} spot ${k}: ${m.spot[k]} vs ${want.spot[k]}`);
  for (const k of ['top', 'left']) assert.ok(close(m.callout[k], want.callout[k]), `step ${m.n} callout ${k}: ${m.callout[k]} vs ${want.callout[k]}`);
  assert.equal(m.pointer, 'none');
}

describe('guided tour', () => {
  for (const [w, h] of [
    [1440, 900],
    [1024, 640],
  ]) {
    it(`places the spotlight and the callout on every step at ${w}×${h}`, () =>
      withServer(async (url) => {
        const page = await openPage(env, url, table());
        await page.setViewportSize({ width: w, height: h });
        await page.locator('[data-testid=field] .node').first().waitFor();
        await page.locator('.brand-tabs button').nth(2).click();
        await page.getByText('🧭 Replay guided tour').click();
        await page.locator('.tour-callout').waitFor();
        const titles = [];
        for (let i = 0; i < 5; i++) {
          await page.waitForTimeout(90);
          const m = await measureStep(page);
          assert.equal(m.n, i);
          assertPlaced(m);
          titles.push(await page.locator('.tour-title').innerText());
          assert.equal(await page.locator('.tour-count').textContent(), `Step ${i + 1} of 5`);
          assert.equal(await page.getByText('‹ Back').isDisabled(), i === 0);
          await shot(page, `tour-${w}x${h}-step${i + 1}`);
          const next = page.locator('.tour-foot button.primary');
          assert.equal(await next.innerText(), i === 4 ? 'Done ✓' : 'Next ›');
          if (i < 4) await next.click();
        }
        assert.deepEqual(titles, ['Three areas', 'The node field', 'Filter chips', 'Data source & freshness', 'Research assistant']);
        // The last step's target sits at the top right: the callout keeps 12 px from the right edge.
        const last = await measureStep(page);
        assert.ok(close(last.callout.left, w - 352));
        await page.getByText('Done ✓').click();
        assert.equal(await page.locator('.tour').count(), 0);
        assert.equal(await page.evaluate(() => localStorage.getItem('halvorn-tour-done-v1')), '1');
      }));
  }

  it('keeps the keyboard in the callout while shown and gives it back when the tour closes', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table());
      await page.locator('[data-testid=field] .node').first().waitFor();
      await page.locator('.brand-tabs button').nth(2).click();
      await page.locator('[data-testid=help]').waitFor();
      // A click from a script moves no focus, so the top bar's tab, which stays on screen, holds it as the tour opens.
      await page.evaluate(() => {
        document.querySelectorAll('.brand-tabs button')[2].focus();
        [...document.querySelectorAll('button')].find((b) => b.textContent === '🧭 Replay guided tour').click();
      });
      await page.locator('.tour-callout').waitFor();
      assert.equal(await focused(page), 'tour');
      assert.deepEqual(await presses(page, 'Tab', 3), ['tour › Skip tour', 'tour › Next ›', 'tour › Skip tour']);
      assert.deepEqual(await presses(page, 'Shift+Tab', 1), ['tour › Next ›']);
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('.tour').getAttribute('data-step'), '1');
      assert.deepEqual(await presses(page, 'Tab', 3), ['tour › Skip tour', 'tour › ‹ Back', 'tour › Next ›']);
      assert.deepEqual(await presses(page, 'Shift+Tab', 3), ['tour › ‹ Back', 'tour › Skip tour', 'tour › Next ›']);

      await presses(page, 'Tab', 1);
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('.tour').count(), 0);
      assert.equal(
        await page.evaluate(() => document.activeElement === document.querySelectorAll('.brand-tabs button')[2]),
        true,
        'focus is back on the tab that held it',
      );
      assert.deepEqual(page.errors, []);
    }));

  it('follows a resize and a scroll, and centres the callout when the target is missing', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table({ scan_get_state: { value: null } }));
      await page.locator('.brand-tabs button').nth(2).click();
      await page.getByText('🧭 Replay guided tour').click();
      await page.locator('.tour-callout').waitFor();
      await page.setViewportSize({ width: 900, height: 560 });
      await page.waitForTimeout(90);
      assertPlaced(await measureStep(page));
      // No snapshot: no node field, so step 2 has nothing to point at.
      await page.getByText('Next ›').click();
      await page.locator('.tour-dim').waitFor();
      assert.equal(await page.locator('.tour-spot').count(), 0);
      const m = await measureStep(page);
      assert.deepEqual(m.callout, { top: 560 / 2 - 100, left: 900 / 2 - 170 });
      await shot(page, 'tour-missing-target');
      await page.setViewportSize({ width: 1000, height: 700 });
      await waitFor(async () => (await measureStep(page)).callout.left === 330, 'recentred after resize');
      await page.getByText('Skip tour').click();
      assert.equal(await page.locator('.tour').count(), 0);
      assert.equal(await page.evaluate(() => localStorage.getItem('halvorn-tour-done-v1')), '1');
    }));

  it('moves with a scrolled panel and takes back a scroll that would hide the target', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table());
      await page.setViewportSize({ width: 1200, height: 700 });
      await page.locator('[data-testid=field] .node').first().waitFor();
      await page.locator('.brand-tabs button').nth(2).click();
      await page.getByText('🧭 Replay guided tour').click();
      for (let i = 0; i < 3; i++) await page.locator('.tour-foot button.primary').click();
      // Step 4 points at the phase line at the top of the scrolling stage.
      await page.waitForTimeout(90);
      assertPlaced(await measureStep(page));
      await page.locator('main .stage').evaluate((s) => s.scrollTo(0, 400));
      await page.waitForTimeout(120);
      const m = await measureStep(page);
      assertPlaced(m);
      assert.ok(m.target.top >= 0, 'the target stays in view');
    }));
});
