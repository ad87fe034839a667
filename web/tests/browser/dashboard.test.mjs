import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answerWith, calls, openPage, push, scrollBoxBy, scrollPlace, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { snapshot } from './fixtures.mjs';
import { SECTOR_MAP, csvTable, secrets } from './screen-fixtures.mjs';

useBuiltPage();

function table(over = {}) {
  return {
    scan_get_state: { value: snapshot() },
    follow_list: { value: [] },
    config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } },
    secret_status: { value: secrets() },
    dashboard_csv: csvTable(),
    job_run: { value: 'job-1-Premarket' },
    ...over,
  };
}

async function openDashboard(url, over) {
  const page = await openPage(env, url, table(over));
  await page.locator('.brand-tabs button').nth(1).click();
  await page.locator('[data-testid=dashboard]').waitFor();
  return page;
}

const tab = (page, id) => page.locator(`.dash-tabs button[data-tab=${id}]`);
const card = (page, prefix) => page.locator(`.csv-card[data-prefix=${prefix}]`);
const headerOf = (c) => c.locator('thead th').allInnerTexts();

describe('dashboard tabs and CSV cards', () => {
  it('shows the five tabs, stale, ok and missing files and the chosen columns', () =>
    withServer(async (url) => {
      const page = await openDashboard(url);
      assert.deepEqual(await page.locator('.dash-tabs button').allInnerTexts(), [
        '🎯 Structure & Focus',
        '📊 Levels & Liquidity',
        '📈 Post-Session',
        '🔬 Research',
        '📷 Trade Intake',
      ]);
      assert.equal(await tab(page, 'structure').getAttribute('class'), 'active');

      const structure = card(page, 'premarket_prep');
      await structure.locator('table').waitFor();
      assert.equal(await structure.locator('h2').innerText(), 'BIAS LADDER & STRUCTURE (PREMARKET)');
      assert.equal(
        await structure.locator('.tm-unverified').innerText(),
        "⚠ STALE — this file is from 20261214, not today. Its values do not describe today's session.",
      );
      assert.deepEqual(await headerOf(structure), [
        'Ticker', 'PM Price', 'Bias', 'Ticker Structure Bias', 'Ticker Score', 'Sector Bias', 'Alignment', 'Gap %',
        'Watch Status', 'Final Setup Label', 'Notes',
      ]);
      assert.deepEqual(await structure.locator('tbody tr').first().locator('td').allInnerTexts(), [
        'NVDA', '1212.0', 'BULLISH', 'BULLISH', '3', 'BULLISH', '3/3', '1.0', 'WATCH', 'ORB long', 'Gap up +1.00%',
      ]);
      assert.deepEqual((await calls(page, 'dashboard_csv')).map((c) => c.args), [{ prefix: 'premarket_prep' }]);
      await shot(page, 'dashboard-structure');

      await tab(page, 'levels').click();
      const levels = card(page, 'premarket_prep');
      await levels.locator('table').waitFor();
      assert.equal(await levels.locator('h2').innerText(), 'PREMARKET PRICE LEVELS & LIQUIDITY');
      assert.deepEqual(await headerOf(levels), ['Ticker', 'PM Price', 'PDH', 'PDL', 'PDC', 'PMH', 'PML', 'Gap %', 'Liq Notes']);
      assert.equal(await page.locator('[data-testid=pipeline]').count(), 0, 'the levels tab has no pipeline card');

      await tab(page, 'post').click();
      const post = card(page, 'post_session');
      await post.locator('.csv-missing').waitFor();
      assert.equal(
        await post.innerText(),
        'POST-SESSION REVIEW\nNo post-session file yet — run the review after the close (it never auto-runs).',
      );
      assert.equal(await post.locator('table').count(), 0);

      await tab(page, 'research').click();
      const vix = card(page, 'vix_context');
      const breadth = card(page, 'breadth_context');
      await breadth.locator('table').waitFor();
      assert.equal(await vix.locator('.tm-unverified').count(), 0, 'a file of today has no banner');
      assert.deepEqual(await headerOf(vix), ['trade_date', 'vix', 'category']);
      // A short row leaves its missing cells empty.
      assert.deepEqual(await vix.locator('tbody tr').nth(1).locator('td').allInnerTexts(), ['2026-12-15', '18.0', '']);
      assert.equal((await headerOf(breadth)).length, 40);
      assert.equal((await headerOf(breadth))[37], 'sector_breadth');
      assert.deepEqual(page.errors, []);
    }));

  it('draws the sector breadth cell as ordered, coloured bars', () =>
    withServer(async (url) => {
      const page = await openDashboard(url);
      await tab(page, 'research').click();
      const cells = card(page, 'breadth_context').locator('td.sb-cell');
      await cells.first().locator('.sb-row').first().waitFor();
      assert.equal(await cells.count(), 4);
      const rows = cells.first().locator('.sb-row');
      const drawn = await rows.evaluateAll((els) =>
        els.map((el) => ({
          name: el.querySelector('.sb-name').textContent,
          title: el.getAttribute('title'),
          width: el.querySelector('.sb-fill').style.width,
          fill: el.querySelector('.sb-fill').style.background,
          val: el.querySelector('.sb-val').textContent,
          color: el.querySelector('.sb-val').style.color,
        })),
      );
      assert.deepEqual(drawn, [
        { name: 'Financials', title: 'Financials: 45/75 advancing', width: '60%', fill: 'var(--green)', val: '60% 45/75', color: 'var(--green)' },
        {
          name: 'Information Technology',
          title: 'Information Technology: 40/67 advancing',
          width: '60%',
          fill: 'var(--amber)',
          val: '60% 40/67',
          color: 'var(--amber)',
        },
        { name: 'Utilities', title: 'Utilities: 12/30 advancing', width: '40%', fill: 'var(--amber)', val: '40% 12/30', color: 'var(--amber)' },
        { name: 'Real Estate', title: 'Real Estate: 0/31 advancing', width: '0%', fill: 'var(--red)', val: '0% 0/31', color: 'var(--red)' },
        { name: 'Energy', title: 'Energy: 0/0 advancing', width: '0%', fill: 'var(--grey-state)', val: '— 0/0', color: 'var(--grey-state)' },
      ]);
      assert.equal(Object.keys(SECTOR_MAP).length, drawn.length);
      assert.deepEqual(await cells.evaluateAll((els) => els.slice(1).map((e) => e.innerText)), ['{}', '—', 'not json']);
      await cells.first().scrollIntoViewIfNeeded();
      await shot(page, 'dashboard-research-breadth');
    }));

  it('shows a failed read in red and loads again when the tab is entered again', () =>
    withServer(async (url) => {
      const page = await openDashboard(url, {
        dashboard_csv: csvTable({ premarket_prep: { error: 'unknown dashboard csv prefix: premarket_prep' } }),
      });
      const err = card(page, 'premarket_prep').locator('.csv-error');
      await err.waitFor();
      assert.equal(await err.innerText(), 'unknown dashboard csv prefix: premarket_prep');
      assert.equal(await err.evaluate((e) => e.style.color), 'var(--red)');
      await answerWith(page, 'dashboard_csv', { defer: true });
      await tab(page, 'levels').click();
      await card(page, 'premarket_prep').getByText('Loading…').waitFor();
      await page.evaluate(() => window.__fake.answer('dashboard_csv', { ok: true, value: { status: 'missing', date: null, header: [], rows: [] } }));
      await card(page, 'premarket_prep').getByText('No premarket file yet — the levels come from premarket_prep.').waitFor();
    }));
});

describe('pipeline card', () => {
  const logText = (page) => page.locator('.job-log').innerText();
  const buttons = (page) => page.locator('[data-testid=pipeline] button');

  it('starts a job, keeps the last lines and re-enables the buttons on done or error', () =>
    withServer(async (url) => {
      const page = await openDashboard(url);
      assert.deepEqual(await buttons(page).allInnerTexts(), [
        '▶ Generate Premarket Data',
        '▶ Run Post-Session Review',
        '▶ Breadth Refresh',
      ]);
      assert.deepEqual(await buttons(page).evaluateAll((els) => els.map((e) => [e.className, e.title])), [
        ['primary', ''],
        ['secondary', 'Never auto-runs — it grades hand-written manual trades and would grade an unfinished day'],
        ['secondary', 'The only sanctioned intraday breadth refresher — never inside the 60s loop'],
      ]);
      assert.equal(await page.locator('.job-log').count(), 0, 'no log block without lines');
      await buttons(page).nth(2).click();
      assert.deepEqual((await calls(page, 'job_run')).map((c) => c.args), [{ kind: 'breadth_refresh' }]);
      assert.deepEqual(await buttons(page).evaluateAll((els) => els.map((e) => e.disabled)), [true, true, true]);
      for (let i = 1; i <= 100; i++) await push(page, 'job:log', { job_id: 'job-1-BreadthRefresh', line: `line ${i}` });
      let lines = (await logText(page)).split('\n');
      assert.equal(lines.length, 61);
      assert.deepEqual([lines[0], lines.at(-1)], ['line 40', 'line 100']);
      await push(page, 'job:done', { job_id: 'job-1-BreadthRefresh', kind: 'breadth_refresh', summary: 'breadth written' });
      lines = (await logText(page)).split('\n');
      assert.equal(lines.length, 62);
      assert.equal(lines.at(-1), '✓ breadth written');
      assert.deepEqual(await buttons(page).evaluateAll((els) => els.map((e) => e.disabled)), [false, false, false]);
      await shot(page, 'dashboard-pipeline');

      // A new start empties the log; a refusal is logged and frees the buttons.
      await answerWith(page, 'job_run', { error: 'Premarket prep is already running' });
      await buttons(page).nth(0).click();
      await waitFor(async () => (await logText(page)) === '✗ Premarket prep is already running', 'refusal line');
      assert.equal(await buttons(page).nth(0).isDisabled(), false);
      await push(page, 'job:error', { job_id: 'job-2-Premarket', kind: 'premarket', error: 'HTTP 500' });
      assert.equal((await logText(page)).split('\n').at(-1), '✗ HTTP 500');
    }));

  it('keeps the log on its newest line until the reader scrolls up, and again once they are back at the end', () =>
    withServer(async (url) => {
      const page = await openDashboard(url);
      const log = page.locator('.job-log');
      const progress = async (from, to) => {
        for (let i = from; i <= to; i++) await push(page, 'job:log', { job_id: 'job-1-Premarket', line: `stage ${i}` });
      };
      await buttons(page).nth(0).click();
      await progress(1, 40);
      let at = await scrollPlace(log);
      assert.equal(at.overflows, true, 'forty lines overflow the box');
      assert.ok(at.fromEnd < 1, `the newest line shows (${at.fromEnd} px short of the end)`);

      // A reader a little short of the end still counts as being there.
      await scrollBoxBy(page, log, -30);
      await progress(41, 42);
      assert.ok((await scrollPlace(log)).fromEnd < 1, 'still following 30 px up');

      // Scrolled further up, the box stays put, through more lines and the closing line.
      await scrollBoxBy(page, log, -200);
      const held = await scrollPlace(log);
      await progress(43, 50);
      assert.equal((await scrollPlace(log)).top, held.top);
      await push(page, 'job:done', { job_id: 'job-1-Premarket', kind: 'premarket', summary: 'premarket written' });
      await waitFor(async () => (await logText(page)).endsWith('✓ premarket written'), 'closing line');
      at = await scrollPlace(log);
      assert.equal(at.top, held.top, 'the closing line does not pull the reader down');
      assert.ok(at.fromEnd > 200);

      // Back at the end, it follows again.
      await scrollBoxBy(page, log, 10000);
      await progress(51, 51);
      assert.ok((await scrollPlace(log)).fromEnd < 1);
      await shot(page, 'dashboard-pipeline-follow');

      // A new start begins a new log that follows, although the reader had scrolled the last one up.
      await scrollBoxBy(page, log, -300);
      await buttons(page).nth(2).click();
      await progress(1, 40);
      assert.ok((await scrollPlace(log)).fromEnd < 1, 'the new log shows its newest line');
      assert.deepEqual(page.errors, []);
    }));

  it('streams lines of jobs it did not start and forgets its log when the tab changes', () =>
    withServer(async (url) => {
      const page = await openDashboard(url);
      await buttons(page).nth(0).click();
      await push(page, 'job:log', { job_id: 'job-1-Premarket', line: 'stage 1' });
      await tab(page, 'post').click();
      await page.locator('[data-testid=pipeline]').waitFor();
      assert.equal(await page.locator('.job-log').count(), 0);
      assert.equal(await buttons(page).nth(0).isDisabled(), false);
      // The daily auto-run's lines reach the card although no button was pressed.
      await push(page, 'job:log', { job_id: 'job-autorun-20261215070000', line: '  ✅ Saved: /out/premarket_prep_20261215.csv  (77 columns)' });
      assert.equal(await logText(page), '  ✅ Saved: /out/premarket_prep_20261215.csv  (77 columns)');
      await tab(page, 'intake').click();
      await push(page, 'job:log', { job_id: 'job-1-Premarket', line: 'unseen' });
      await tab(page, 'research').click();
      await page.locator('[data-testid=pipeline]').waitFor();
      assert.equal(await page.locator('.job-log').count(), 0);
      assert.deepEqual(page.errors, []);
    }));
});
