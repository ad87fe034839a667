import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { calls, emulateMotion, openPage, push, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { FOLLOW, failRow, golden, reversedKeys, snapshot, withRows } from './fixtures.mjs';

useBuiltPage();

const text = (page, sel) => page.locator(sel).first().innerText();
const cssVar = (page, expr) => page.evaluate((e) => getComputedStyle(document.documentElement).getPropertyValue(e).trim(), expr);

describe('page start and top bar', () => {
  it('waits for the first snapshot, then draws the pushed one', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, { scan_get_state: { defer: true }, follow_list: { value: [] }, config_get: { defer: true } });
      await page.getByText('Waiting for the first market-data snapshot…').waitFor();
      assert.equal(await page.title(), 'Halvorn');
      assert.equal(await page.locator('[data-testid=marquee]').count(), 0, 'no marquee without a snapshot');
      // The start call resolves null after an event already delivered a snapshot: the event stands.
      await push(page, 'scan:state', snapshot());
      await page.locator('[data-testid=phase-line]').waitFor();
      await page.evaluate(() => window.__fake.answer('scan_get_state', { ok: true, value: null }));
      await page.locator('[data-testid=phase-line]').waitFor();
      const started = (await calls(page)).map((c) => c.cmd);
      assert.deepEqual(started.slice(0, 2), ['scan_get_state', 'follow_list']);
      assert.deepEqual((await calls(page, 'scan_get_state'))[0].args, {});
      assert.deepEqual(page.errors, []);
    }));

  it('switches tabs, toggles the agent panel and opens no wizard once setup is done', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, { scan_get_state: { value: snapshot() }, follow_list: { value: FOLLOW }, config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } } });
      const tabs = page.locator('.brand-tabs button');
      assert.deepEqual(await tabs.allInnerTexts(), ['⚡ SCAN', '▤ DASH', '⚙']);
      assert.equal(await tabs.nth(0).getAttribute('class'), 'active');
      await tabs.nth(1).click();
      assert.equal(await tabs.nth(1).getAttribute('class'), 'active');
      assert.equal(await page.locator('[data-testid=phase-line]').count(), 0);
      await tabs.nth(0).click();
      await page.locator('[data-testid=phase-line]').waitFor();
      // Leaving the scan view drops its local state: chips come back on, the config is read again.
      const coiling = page.locator('[data-testid=census] .chip[data-state=COILING]');
      await coiling.click();
      assert.equal(await coiling.getAttribute('class'), 'chip off');
      const reads = (await calls(page, 'config_get')).length;
      await tabs.nth(1).click(); // the dashboard: the settings screen reads the config too
      await tabs.nth(0).click();
      assert.equal(await coiling.getAttribute('class'), 'chip');
      await waitFor(async () => (await calls(page, 'config_get')).length === reads + 1, 'config read again');
      const toggle = page.locator('.chat-toggle');
      assert.equal(await toggle.innerText(), '«');
      assert.equal(await toggle.getAttribute('title'), 'Agent');
      await toggle.click();
      assert.equal(await toggle.innerText(), '»');
      assert.equal(await toggle.getAttribute('class'), 'chat-toggle open');
      assert.equal(await page.locator('.agent-panel').count(), 1);
      await toggle.click();
      assert.equal(await page.locator('.agent-panel').count(), 0);
    }));
});

describe('scan view with the core golden snapshot', () => {
  const open = (url, snap) =>
    openPage(env, url, {
      scan_get_state: { value: snap },
      follow_list: { value: [] },
      config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } },
    });
  const nodeTickers = (page) => page.locator('.node').evaluateAll((ns) => ns.map((n) => n.dataset.ticker));
  const box = (page, t) =>
    page
      .locator(`.node[data-ticker=${t}]`)
      .evaluate((n) => [parseFloat(n.style.left), parseFloat(n.style.top), n.offsetWidth, n.innerText.replace(/\n/g, ' ')]);
  const tableRows = (card) => card.locator('tbody tr').evaluateAll((rs) => rs.map((r) => [...r.cells].map((c) => c.innerText.trim())));
  // Every scanned ticker but the one without data has a breakout state the field draws.
  const LIVE = golden().tickers.map((r) => r.ticker).filter((t) => t !== 'CAT');

  it('shows the marquee, phase line, chips, cards and tables with their texts and colours', () =>
    withServer(async (url) => {
      const page = await open(url, snapshot());
      await page.locator('[data-testid=phase-line]').waitFor();

      // Marquee: every row (empty follow list), twice for the loop; the error row shows dashes.
      const items = page.locator('.mq-item');
      assert.equal(await items.count(), 50);
      assert.match(await items.nth(0).innerText(), /^QQQ\s+40\.71\s+▲ \+1\.88%$/);
      assert.match(await items.nth(1).innerText(), /^SPY\s+55\.93\s+▼ -1\.77%$/);
      assert.match(await items.nth(16).innerText(), /^CAT\s+—\s+—$/);
      assert.match(await items.nth(25).innerText(), /^QQQ\s+40\.71\s+▲ \+1\.88%$/);
      assert.equal(await page.locator('.mq-stale').count(), 0, 'every bar of the pass is a minute old');
      const colour = (i) => items.nth(i).locator('.mq-chg').evaluate((e) => getComputedStyle(e).color);
      assert.equal(await colour(0), 'rgb(0, 255, 136)');
      assert.equal(await colour(1), 'rgb(255, 90, 110)');
      assert.equal(await colour(16), 'rgb(90, 106, 130)');

      // Phase line: phase, local time with seconds, data source, no Schwab warning.
      const phase = await text(page, '[data-testid=phase-line]');
      assert.match(phase, /Market open — auto-refreshing every 60s/);
      assert.match(phase, /10:05:00 AM/);
      assert.match(phase, /DELAYED · Yahoo/);
      assert.doesNotMatch(phase, /⚠/);
      assert.equal(await page.locator('.auth-warning').count(), 0);
      await page.getByRole('button', { name: '↻ refresh' }).click();
      await waitFor(async () => (await calls(page, 'scan_refresh_now')).length === 1, 'refresh call');

      // Census strip: four filters with counts, then the info chip.
      const chips = page.locator('[data-testid=census] .chip');
      assert.deepEqual(await chips.allInnerTexts(), [
        '6 breaking out ▲',
        '6 breaking down ▼',
        '6 about to break ▲▼',
        '6 failed break',
        '1 no data',
      ]);
      const chipColour = (i) => chips.nth(i).evaluate((e) => getComputedStyle(e).color);
      assert.equal(await chipColour(2), 'rgb(88, 196, 255)', 'about to break is accent blue');
      assert.equal(await chipColour(4), 'rgb(90, 106, 130)', 'no data is text-faint');

      // Node field: every live-state ticker in scan order, sized by SQS, at its grid home.
      assert.deepEqual(await nodeTickers(page), LIVE);
      const fieldWidth = await page.locator('[data-testid=field]').evaluate((f) => f.clientWidth);
      const cols = Math.max(2, Math.floor((fieldWidth - 48) / 152));
      const home = (i, d) => [24 + (i % cols) * 152 + (152 - d) / 2, 24 + Math.floor(i / cols) * 142 + (142 - d) / 2];
      const smh = await box(page, 'SMH');
      assert.deepEqual(smh.slice(0, 3), [...home(4, 104), 104]);
      assert.equal(smh[3], '▲ SMH 84');
      assert.deepEqual((await box(page, 'SPY')).slice(2), [102, '▼ SPY 81']);
      assert.deepEqual((await box(page, 'IWM')).slice(2), [50, '▲ IWM 8']);
      assert.deepEqual((await box(page, 'NVDA')).slice(2), [86, '▼ NVDA 58']);
      assert.deepEqual((await box(page, 'QQQ')).slice(2), [49, '▲ QQQ 7']);
      assert.deepEqual((await box(page, 'META')).slice(2), [50, 'META 8']);
      assert.equal(await page.locator('.node[data-ticker=IWM]').getAttribute('title'), 'IWM — SQS 8 · 0.08% from level');
      assert.equal(await page.locator('.node[data-ticker=XLV]').getAttribute('title'), 'XLV — SQS 8 · 0.00% from level');
      assert.equal(await page.locator('.node[data-ticker=IWM]').evaluate((n) => getComputedStyle(n).color), 'rgb(88, 196, 255)');
      assert.equal(await page.locator('.node[data-ticker=META]').evaluate((n) => getComputedStyle(n).color), 'rgb(240, 136, 62)');
      const fieldHeight = await page.locator('[data-testid=field]').evaluate((f) => f.offsetHeight);
      assert.equal(fieldHeight, 48 + Math.max(2, Math.ceil(25 / cols)) * 142 + 2);

      // Rail cards.
      const conf = page.locator('[data-testid=confidence]');
      assert.match(await conf.innerText(), /DATA CONFIDENCE\s+AMBER\s+Partially degraded — some inputs are missing or stale\s+details/);
      assert.equal(await conf.locator('b').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 209, 102)');
      await conf.locator('summary').click();
      assert.match(await conf.innerText(), /1 of 25 tickers have no price data \(4%\): CAT/);
      const tape = page.locator('[data-testid=tape]');
      await tape.locator('summary').click();
      assert.match(
        await tape.innerText(),
        /MARKET IS UNDECIDED — no tape support in either direction\s+Mixed — QQQ above · SPY below · IWM above VWAP/,
      );
      assert.match(await tape.innerText(), /Reduce size or wait for the indexes to agree\./);
      assert.match(await tape.innerText(), /VWAP = today's volume-weighted average price — the session's institutional break-even line\./);
      assert.equal(await tape.evaluate((e) => getComputedStyle(e).borderLeftColor), 'rgb(139, 152, 168)');

      // Opening five-minute card: the pass ran at 10:05, so its capture is not the opening one.
      const fm = page.locator('[data-testid=five-m]');
      assert.equal(await fm.locator('h2').evaluate((e) => e.textContent), '5M ORB SNAPSHOT — captured 10:05 AM (NOT the opening snapshot)');
      assert.match(await fm.innerText(), /captured the market as it stood at 10:05 AM/);
      const alerts = await tableRows(fm);
      assert.deepEqual(
        alerts.map((r) => r[0]),
        ['SMH', 'AMD', 'QQQ', 'SPY', 'TSLA', 'AMZN', 'GOOG', 'XLF'],
      );
      assert.deepEqual(alerts[0], ['SMH', 'LONG', '108.22', '110.33', '5M_UPSIDE_RETEST_HOLD', '✓', 'HOLD', '100', 'RS']);
      assert.deepEqual(alerts[5], ['AMZN', 'SHORT', '192.60', '188.02', '5M_DOWNSIDE_HOLDING', '✓', '—', '80', 'RW']);
      const fmRows = fm.locator('tbody tr');
      assert.equal(await fmRows.nth(0).locator('td').nth(1).evaluate((e) => getComputedStyle(e).color), 'rgb(0, 255, 136)');
      assert.equal(await fmRows.nth(1).locator('td').nth(1).evaluate((e) => getComputedStyle(e).color), 'rgb(255, 90, 110)');
      assert.equal(await fmRows.nth(0).locator('td').nth(5).locator('span').getAttribute('title'), 'price on the confirming side of VWAP');
      assert.equal(await fm.locator('.warn-badge').count(), 0);

      // Readiness, sector and full tables.
      const ready = page.locator('[data-testid=readiness]');
      assert.equal(
        await ready.locator('summary').innerText(),
        'Trade readiness — which ticker deserves attention next (13 at/above threshold)',
      );
      await ready.locator('summary').click();
      assert.deepEqual(await ready.locator('th').allInnerTexts(), [
        'best_zone', 'bias', 'completeness_notes', 'confirmation_score', 'current', 'downside_objectives', 'grade',
        'location_score', 'readiness', 'ticker', 'upside_objectives', 'why', 'zone_confluence_bonus', 'zone_dist_pct', 'zone_side',
      ]);
      const readiness = await tableRows(ready);
      assert.equal(readiness.length, 13);
      assert.deepEqual(readiness[0], Object.values(golden().readiness[0]).map(String));
      assert.deepEqual(readiness[0].slice(0, 2).concat(readiness[0].slice(7, 10)), ['ORL15+RN', 'SHORT', '98', '88', 'WMT']);
      const sector = page.locator('[data-testid=sector-table]');
      assert.equal(await sector.locator('summary').innerText(), '📊 Sector ETF opportunities (13 ETFs)');
      await sector.locator('summary').click();
      assert.deepEqual(await tableRows(sector), [
        ['SOXX', '90.85', '-0.07%', 'Below', 'Inside ORB', 'Inside ORB / Chop'],
        ['SMH', '110.33', '+2.26%', 'Above', 'Above ORH', 'ORB Long Confirming'],
        ['XLF', '253.22', '-2.88%', 'Below', 'Below ORL', 'ORB Short Confirming'],
        ['XLI', '294.53', '-0.06%', 'Below', 'Inside ORB', 'Inside ORB / Chop'],
        ['XLE', '318.00', '-3.25%', 'Below', 'Below ORL', 'ORB Short Confirming'],
        ['XLV', '362.42', '-0.06%', 'Below', 'Inside ORB', 'Inside ORB / Chop'],
        ['XLY', '382.47', '-3.56%', 'Below', 'Below ORL', 'ORB Short Confirming'],
        ['XLP', '414.36', '+0.19%', 'Near', 'Inside ORB', 'No Clean Setup'],
        ['XLK', '446.05', '-3.98%', 'Below', 'Below ORL', '—'],
        ['XLC', '482.03', '+0.11%', 'Near', 'Inside ORB', '—'],
        ['XLU', '498.20', '-0.06%', 'Below', 'Inside ORB', '—'],
        ['XLB', '538.43', '+4.45%', 'Above', 'Above ORH', '—'],
        ['XLRE', '509.51', '-4.31%', 'Below', 'Below ORL', '—'],
      ]);
      const pctColour = (i) => sector.locator('tbody tr').nth(i).locator('td').nth(2).evaluate((e) => getComputedStyle(e).color);
      assert.equal(await pctColour(1), 'rgb(0, 255, 136)');
      assert.equal(await pctColour(0), 'rgb(255, 90, 110)');
      const full = page.locator('[data-testid=full-table]');
      assert.equal(await full.locator('summary').innerText(), 'Full ticker table (25 tickers — nothing dropped)');
      await full.locator('summary').click();
      const fullRows = full.locator('tbody tr');
      assert.equal(await fullRows.count(), 25);
      const cells = (i) => fullRows.nth(i).locator('td').allInnerTexts();
      assert.deepEqual(await cells(4), ['SMH', 'Focus Worthy', 'ORB Long Confirming', '110.33', '+2.26%', '0.39', 'Above', 'Above ORH']);
      assert.deepEqual(await cells(0), ['QQQ', 'Chop / Ignore', 'No Clean Setup', '40.71', '+1.88%', '0.00', 'Above', 'Above ORH']);
      assert.deepEqual(await cells(16), ['CAT', '—', 'HTTP 500', '—', '—', '—', '—', '—']);
      assert.equal(await fullRows.nth(4).locator('td').nth(1).evaluate((e) => getComputedStyle(e).color), 'rgb(0, 255, 136)');
      assert.equal(await fullRows.nth(8).locator('td').nth(1).evaluate((e) => getComputedStyle(e).color), 'rgb(240, 136, 62)');
      assert.equal(await cssVar(page, '--accent'), '#58c4ff');

      await page.evaluate(() => window.scrollTo(0, 0));
      await page.locator('.stage').evaluate((s) => s.scrollTo(0, 0));
      await shot(page, 'scan-view');
      await full.locator('summary').click();
      await sector.locator('summary').click();
      await ready.locator('summary').click();
      assert.deepEqual(page.errors, []);
    }));

  it('draws stale, flat, large, error and withheld-RS rows of a changed copy', () =>
    withServer(async (url) => {
      const snap = withRows(golden(), {
        QQQ: { bar_age_min: 12.4 },
        XLF: { pct_open: 0 },
        COST: { current: 1234.5 },
        SOXX: { rs_vs_qqq: null, rs_vs_spy: null, rs_vs_sector: null, rs_qqq_unavailable: true },
      });
      failRow(snap, 'SMH', 'HTTP 502');
      snap.readiness[0].best_zone = null;
      const page = await open(url, snap);
      await page.locator('[data-testid=phase-line]').waitFor();

      const items = page.locator('.mq-item');
      assert.match(await items.nth(0).innerText(), /^QQQ\s+40\.71\s+STALE \+12m\s+\+1\.88%$/);
      assert.equal(
        await items.nth(0).locator('.mq-stale').getAttribute('title'),
        'no new prices for 12 minutes (stale after 8) — this price is frozen, not live',
      );
      assert.match(await items.nth(4).innerText(), /^SMH\s+—\s+—$/);
      assert.match(await items.nth(13).innerText(), /^XLF\s+253\.22\s+= 0\.00%$/);
      assert.match(await items.nth(24).innerText(), /^COST\s+1,234\.50\s+▲ \+4\.04%$/);
      const colour = (i) => items.nth(i).locator('.mq-chg').evaluate((e) => getComputedStyle(e).color);
      assert.equal(await colour(0), 'rgb(139, 152, 168)');
      assert.equal(await colour(13), 'rgb(139, 152, 168)');
      assert.equal(await colour(4), 'rgb(90, 106, 130)');

      assert.equal(await page.locator('.node[data-ticker=SMH]').count(), 0, 'a ticker without data has no node');
      const census = page.locator('[data-testid=census] .chip');
      assert.equal(await census.count(), 5);

      const ready = page.locator('[data-testid=readiness]');
      await ready.locator('summary').click();
      assert.deepEqual((await tableRows(ready))[0].slice(0, 2), ['—', 'SHORT']);
      const sector = page.locator('[data-testid=sector-table]');
      await sector.locator('summary').click();
      const sectorRows = await tableRows(sector);
      assert.deepEqual(sectorRows[1], ['SMH', '—', '—', '—', '—', 'HTTP 502']);
      assert.deepEqual(sectorRows[2], ['XLF', '253.22', '+0.00%', 'Below', 'Below ORL', 'ORB Short Confirming']);
      assert.equal(
        await sector.locator('tbody tr').nth(2).locator('td').nth(2).evaluate((e) => getComputedStyle(e).color),
        'rgb(143, 163, 189)',
        'a flat change is dim',
      );
      const full = page.locator('[data-testid=full-table]');
      await full.locator('summary').click();
      const cells = (i) => full.locator('tbody tr').nth(i).locator('td').allInnerTexts();
      assert.deepEqual((await cells(3)).slice(5, 6), ['unavailable']);
      assert.deepEqual(await cells(4), ['SMH', '—', 'HTTP 502', '—', '—', '—', '—', '—']);
      assert.deepEqual(page.errors, []);
    }));

  it('draws a Schwab fallback, an opening capture with flagged alerts and scores past the badge range', () =>
    withServer(async (url) => {
      const snap = golden();
      snap.data_source = 'schwab+fallback';
      snap.schwab_auth = {
        ok: false,
        reason: 'expired',
        message: 'Schwab session expired (7-day limit) — reconnect in Settings to restore real-time data.',
        at: '2025-03-10T10:04:00-04:00',
      };
      snap.five_m.captured_at = '2025-03-10T09:46:02-04:00';
      snap.five_m.is_opening_capture = true;
      Object.assign(snap.five_m.rows[1], { vwap_ok: false, incomplete: true, bar_count: 3, data_warning: 'opening candle had 3 of 5 bars' });
      Object.assign(snap.five_m.rows[2], { vwap_known: false });
      Object.assign(snap.five_m.rows[4], { incomplete: true, bar_count: 4 });
      snap.sqs.META = { ...snap.sqs.META, score: 130 };
      delete snap.sqs.MSFT;
      // The core writes its two ticker-keyed maps in no defined order: nothing may follow it.
      snap.states = reversedKeys(snap.states);
      snap.sqs = reversedKeys(snap.sqs);
      const page = await open(url, snap);
      await page.locator('[data-testid=phase-line]').waitFor();

      const phase = await text(page, '[data-testid=phase-line]');
      assert.match(phase, /LIVE · Schwab \(partial Yahoo fallback\)/);
      assert.match(phase, /⚠ Schwab session expired \(7-day limit\) — reconnect in Settings to restore real-time data\./);
      assert.equal(await page.locator('.auth-warning').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 90, 110)');

      const fm = page.locator('[data-testid=five-m]');
      assert.equal(await fm.locator('h2').innerText(), 'OPENING 5M ORB SNAPSHOT — CAPTURED 09:46 AM');
      assert.equal(await fm.locator('h2').evaluate((e) => e.textContent), 'OPENING 5M ORB SNAPSHOT — captured 09:46 AM');
      assert.doesNotMatch(await fm.innerText(), /first opened after the opening window/);
      const fmRows = fm.locator('tbody tr');
      assert.equal(await fmRows.nth(1).locator('.warn-badge').innerText(), '⚠3/5');
      assert.equal(await fmRows.nth(1).locator('.warn-badge').getAttribute('title'), 'opening candle had 3 of 5 bars');
      assert.equal(await fmRows.nth(4).locator('.warn-badge').getAttribute('title'), 'opening candle incomplete — range may be understated');
      assert.equal(await fmRows.nth(1).locator('td').nth(5).innerText(), '✗');
      assert.equal(await fmRows.nth(1).locator('td').nth(5).locator('span').getAttribute('title'), 'price on the wrong side of VWAP');
      assert.equal(await fmRows.nth(2).locator('td').nth(5).innerText(), '—');
      assert.equal(await fmRows.nth(2).locator('td').nth(5).locator('span').getAttribute('title'), 'VWAP unavailable — not a denial');

      assert.deepEqual(await nodeTickers(page), LIVE, 'nodes keep the scan order whatever the maps');
      assert.deepEqual((await box(page, 'META')).slice(2), [116, 'META 130']);
      assert.deepEqual((await box(page, 'MSFT')).slice(2), [44, 'MSFT 0']);
      assert.equal(await page.locator('.node[data-ticker=MSFT]').getAttribute('title'), 'MSFT — SQS 0 · 0.05% from level');
      assert.deepEqual((await box(page, 'SMH')).slice(2), [104, '▲ SMH 84']);
      assert.deepEqual(page.errors, []);
    }));

  it('filters nodes with the chips and shows the empty hint with every chip off', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, { scan_get_state: { value: snapshot({ census: [] }) }, follow_list: { value: [] }, config_get: { error: 'database lock poisoned — restart the app' } });
      await page.locator('.node').first().waitFor();
      const chips = page.locator('[data-testid=census] .chip');
      assert.deepEqual(await chips.allInnerTexts(), ['0 breaking out ▲', '0 breaking down ▼', '0 about to break ▲▼', '0 failed break']);
      const height = await page.locator('[data-testid=field]').evaluate((f) => f.offsetHeight);
      await chips.nth(2).click();
      assert.equal(await chips.nth(2).getAttribute('class'), 'chip off');
      assert.equal(
        await chips.nth(2).getAttribute('title'),
        'click to show these nodes — coiling within 0.30% of the range high (▲) or low (▼), not broken yet',
      );
      assert.deepEqual(await page.locator('.node').evaluateAll((ns) => ns.map((n) => n.dataset.ticker)), [
        'QQQ', 'SPY', 'SOXX', 'SMH', 'AMD', 'META', 'TSLA', 'AMZN', 'MSFT', 'GOOG', 'XLF', 'XLI', 'XLE', 'XLV', 'LLY', 'XLY', 'WMT', 'COST',
      ]);
      for (const i of [0, 1, 3]) await chips.nth(i).click();
      assert.equal(await page.locator('.node').count(), 0);
      await page
        .getByText('No nodes for the selected states — toggle the filter chips above, or wait for tickers to approach their opening range.')
        .waitFor();
      assert.equal(await page.locator('[data-testid=field]').evaluate((f) => f.offsetHeight), height);
      await chips.nth(0).click();
      assert.deepEqual(await page.locator('.node').evaluateAll((ns) => ns.map((n) => n.dataset.ticker)), ['QQQ', 'SMH', 'TSLA', 'GOOG', 'LLY', 'COST']);
      // A failed config read leaves percent mode with an inert button.
      const mode = page.locator('.mode-toggle');
      assert.equal(await mode.innerText(), '%');
      await mode.click();
      assert.equal((await calls(page, 'config_set')).length, 0);
    }));
});

describe('phase texts and the opening five-minute card', () => {
  it('reads unknown phases as closed and explains a late capture', () =>
    withServer(async (url) => {
      const late = snapshot({
        phase: 'lunch',
        data_source: 'yahoo',
        schwab_auth: { ok: false, reason: 'unknown', message: null, at: null },
        five_m: { rows: [], frozen: true, captured_at: '2025-03-10T10:15:00-04:00', is_opening_capture: false },
        readiness: [],
      });
      const page = await openPage(env, url, { scan_get_state: { value: late }, follow_list: { value: [] }, config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } } });
      const phase = page.locator('[data-testid=phase-line]');
      await phase.waitFor();
      assert.match(await phase.innerText(), /Market closed — auto-refresh paused/);
      assert.match(await phase.innerText(), /DELAYED · Yahoo/);
      assert.match(await phase.innerText(), /⚠ Schwab auth failed/);
      assert.equal(await page.locator('.phase-dot').evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(90, 106, 130)');
      const fm = page.locator('[data-testid=five-m]');
      assert.equal(await fm.locator('h2').evaluate((e) => e.textContent), '5M ORB SNAPSHOT — captured 10:15 AM (NOT the opening snapshot)');
      assert.match(
        await fm.innerText(),
        /The scanner was first opened after the opening window, so this table captured the market as it stood at 10:15 AM — retests, failed breaks and scores reflect price action up to that moment, not the 9:45 state\./,
      );
      assert.match(await fm.innerText(), /No confirmed 5-minute setups in the frozen snapshot\. A setup appears when the second 5m candle closes beyond the first candle's range\./);
      const ready = page.locator('[data-testid=readiness]');
      await ready.locator('summary').click();
      assert.match(await ready.innerText(), /No tickers at\/above readiness 60 right now\./);

      await push(page, 'scan:state', snapshot({ phase: 'pre_market', data_source: 'schwab', schwab_auth: null, five_m: { rows: [], frozen: false, captured_at: null, is_opening_capture: false } }));
      await page.getByText('Pre-market — auto-refresh starts at 9:30').waitFor();
      assert.match(await phase.innerText(), /LIVE · Schwab/);
      assert.doesNotMatch(await phase.innerText(), /⚠/);
      assert.equal(await fm.locator('h2').evaluate((e) => e.textContent), 'OPENING 5M ORB — LIVE (freezes at 9:45)');
      assert.match(await fm.innerText(), /No confirmed 5-minute setups yet\./);
      assert.equal(await ready.evaluate((d) => d.open), true, 'an open collapsible stays open across snapshots');
    }));
});

describe('motion', () => {
  it('scrolls the marquee by a stylesheet animation and lets nodes breathe out of step', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, { scan_get_state: { value: snapshot() }, follow_list: { value: [] }, config_get: { value: {} } });
      await emulateMotion(page, 'no-preference');
      await page.locator('.mq-track').waitFor();
      const track = await page.locator('.mq-track').evaluate((t) => {
        const cs = getComputedStyle(t);
        return [cs.animationName, cs.animationDuration, cs.animationTimingFunction, cs.animationIterationCount, parseFloat(cs.paddingLeft)];
      });
      const marqueeWidth = await page.locator('.marquee').evaluate((m) => m.getBoundingClientRect().width);
      assert.deepEqual(track.slice(0, 4), ['mq-scroll', '80s', 'linear', 'infinite']);
      assert.ok(Math.abs(track[4] - marqueeWidth) < 0.5, 'the leading gap is as wide as the marquee');
      const node = await page.locator('.node[data-ticker=NVDA]').evaluate((n) => {
        const cs = getComputedStyle(n);
        return [cs.animationDuration, cs.animationIterationCount, cs.animationDelay];
      });
      assert.deepEqual(node, ['3.4s', 'infinite', `${(78 * 137) % 3000 / 1000}s`]);
      await emulateMotion(page, 'reduce');
      const still = await page.locator('.mq-track').evaluate((t) => [getComputedStyle(t).animationName, getComputedStyle(t).paddingLeft]);
      assert.deepEqual(still, ['none', '0px']);
      assert.equal(await page.locator('.node').first().evaluate((n) => getComputedStyle(n).animationName), 'none');
    }));

  it('holds every animation still while the page is hidden and lets it go on when shown again', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, { scan_get_state: { value: snapshot() }, follow_list: { value: [] }, config_get: { value: {} } });
      await emulateMotion(page, 'no-preference');
      await page.locator('.node[data-ticker=NVDA]').waitFor();
      const states = () =>
        page.evaluate(() => [
          getComputedStyle(document.querySelector('.mq-track')).animationPlayState,
          getComputedStyle(document.querySelector('.node[data-ticker=NVDA]'), '::before').animationPlayState,
        ]);
      const showAs = (state) =>
        page.evaluate((s) => {
          Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
          document.dispatchEvent(new Event('visibilitychange'));
        }, state);
      assert.deepEqual(await states(), ['running', 'running']);
      await showAs('hidden');
      assert.deepEqual(await states(), ['paused', 'paused']);
      await showAs('visible');
      assert.deepEqual(await states(), ['running', 'running']);
    }));
});

describe('cheap motion', () => {
  it('animates only opacity and transform: the glow is a fading halo, the marquee moves by transform', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, { scan_get_state: { value: snapshot() }, follow_list: { value: [] }, config_get: { value: {} } });
      await emulateMotion(page, 'no-preference');
      await page.locator('.node[data-ticker=NVDA]').waitFor();
      const animated = await page.evaluate(() => {
        const props = {};
        for (const sheet of document.styleSheets)
          for (const rule of sheet.cssRules)
            if (rule instanceof CSSKeyframesRule) {
              const seen = new Set();
              for (const frame of rule.cssRules) for (let i = 0; i < frame.style.length; i++) seen.add(frame.style[i]);
              props[rule.name] = [...seen].sort();
            }
        return props;
      });
      assert.deepEqual(animated['node-breathe'], ['opacity']);
      assert.deepEqual(animated['mq-scroll'], ['transform']);
      const halo = await page.locator('.node[data-ticker=NVDA]').evaluate((n) => {
        const cs = getComputedStyle(n, '::before');
        return [cs.animationName, cs.animationDuration, cs.animationTimingFunction, cs.animationIterationCount,
          cs.animationDelay, cs.boxShadow, getComputedStyle(n).boxShadow];
      });
      assert.deepEqual(halo.slice(0, 5), ['node-breathe', '3.4s', 'ease-in-out', 'infinite', `${(78 * 137) % 3000 / 1000}s`]);
      assert.match(halo[5], /0px 0px 22px 2px/);
      assert.match(halo[6], /0px 0px 6px -2px/);
      await emulateMotion(page, 'reduce');
      const still = await page.locator('.node').first().evaluate((n) => [getComputedStyle(n, '::before').display, getComputedStyle(n).boxShadow]);
      assert.equal(still[0], 'none', 'the halo rests unlit');
      assert.match(still[1], /0px 0px 6px -2px/, 'the node keeps its resting glow');
    }));
});

describe('still on the CPU', () => {
  const table = () => ({ scan_get_state: { value: snapshot() }, follow_list: { value: [{ ticker: 'NVDA', load_bearing: false, added_at: 1 }] }, config_get: { value: {} } });
  // Every animation of the scan view and the marquee that is playing now.
  const running = (page) =>
    page.evaluate(() =>
      document
        .getAnimations()
        .filter((a) => a.playState === 'running')
        .map((a) => `${a.effect.target.className}${a.effect.pseudoElement ?? ''} ${a.animationName ?? a.transitionProperty}`),
    );

  it('holds the scan view and the marquee still under the shell\'s mark, whatever the desktop asks', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table(), { paintsOnCpu: true });
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await page.locator('.node[data-ticker=NVDA]').waitFor();
      await page.locator('.mq-item').first().waitFor();
      // A change of the desktop's preference does not lift the shell's mark.
      await emulateMotion(page, 'reduce');
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await page.waitForTimeout(200);
      assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-still')), 'cpu');
      assert.deepEqual(await running(page), []);
      const track = await page.locator('.mq-track').evaluate((t) => [getComputedStyle(t).animationName, getComputedStyle(t).paddingLeft]);
      assert.deepEqual(track, ['none', '0px'], 'the marquee stands without its leading gap');
      const node = await page.locator('.node[data-ticker=NVDA]').evaluate((n) => [getComputedStyle(n, '::before').display, getComputedStyle(n).boxShadow]);
      assert.equal(node[0], 'none');
      assert.match(node[1], /0px 0px 6px -2px/);
      await shot(page, 'scan-still-on-cpu');
      // Hover still shows at once: the track was never moving, and the chips still answer a click.
      await page.locator('.marquee').hover();
      await page.locator('.chip').first().click();
      assert.deepEqual(await running(page).then((r) => r.filter((a) => !a.startsWith('chip'))), []);
    }));

  it('lets the glows breathe and the marquee move without the mark', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table());
      await emulateMotion(page, 'no-preference');
      await page.locator('.node[data-ticker=NVDA]').waitFor();
      await page.locator('.mq-item').first().waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-still')), false);
      const names = await running(page);
      assert.ok(names.includes('mq-track mq-scroll'), names.join(', '));
      assert.equal(names.filter((n) => n.endsWith('::before node-breathe')).length, await page.locator('.node').count());
      // The breathing view's resting frame (every halo at opacity 0), for the picture beside the still one.
      await page.evaluate(() => document.getAnimations().forEach((a) => { a.pause(); a.currentTime = 0; }));
      await page.locator('.mq-track').evaluate((t) => { t.style.paddingLeft = '0px'; });
      await shot(page, 'scan-breathing-resting-frame');
    }));
});
