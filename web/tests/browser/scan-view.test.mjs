import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { calls, openPage, push, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { FOLLOW, snapshot, tickerDetail } from './fixtures.mjs';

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

describe('scan view with the snapshot fixture', () => {
  it('shows the marquee, phase line, chips, cards and tables with their texts and colours', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, {
        scan_get_state: { value: snapshot() },
        follow_list: { value: [] },
        config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } },
      });
      await page.locator('[data-testid=phase-line]').waitFor();

      // Marquee: every row (empty follow list), twice for the loop; stale benchmark, error row.
      const items = page.locator('.mq-item');
      assert.equal(await items.count(), 24);
      const first = await items.nth(0).innerText();
      assert.match(first, /^QQQ\s+512\.30\s+STALE \+12m\s+\+0\.45%$/);
      assert.equal(
        await items.nth(0).locator('.mq-stale').getAttribute('title'),
        'no new prices for 12 minutes (stale after 8) — this price is frozen, not live',
      );
      assert.match(await items.nth(3).innerText(), /^NVDA\s+1,234\.50\s+▲ \+2\.02%$/);
      assert.match(await items.nth(4).innerText(), /^TSLA\s+98\.00\s+▼ -2\.97%$/);
      assert.match(await items.nth(10).innerText(), /^XLF\s+48\.50\s+= 0\.00%$/);
      assert.match(await items.nth(11).innerText(), /^SMH\s+—\s+—$/);
      const colour = (i) => items.nth(i).locator('.mq-chg').evaluate((e) => getComputedStyle(e).color);
      assert.equal(await colour(3), 'rgb(0, 255, 136)');
      assert.equal(await colour(4), 'rgb(255, 90, 110)');
      assert.equal(await colour(0), 'rgb(139, 152, 168)');

      // Phase line: phase, local time with seconds, data source, Schwab warning.
      const phase = await text(page, '[data-testid=phase-line]');
      assert.match(phase, /Market open — auto-refreshing every 60s/);
      assert.match(phase, /10:20:31 AM/);
      assert.match(phase, /LIVE · Schwab \(partial Yahoo fallback\)/);
      assert.match(phase, /⚠ Schwab session expired \(7-day limit\) — reconnect in Settings to restore real-time data\./);
      assert.equal(await page.locator('.auth-warning').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 90, 110)');
      await page.getByRole('button', { name: '↻ refresh' }).click();
      await waitFor(async () => (await calls(page, 'scan_refresh_now')).length === 1, 'refresh call');

      // Census strip: four filters with counts, then the info chips.
      const chips = page.locator('[data-testid=census] .chip');
      assert.deepEqual(await chips.allInnerTexts(), [
        '1 breaking out ▲',
        '1 breaking down ▼',
        '2 about to break ▲▼',
        '1 failed break',
        '6 no breakout',
        '1 no data',
      ]);
      const chipColour = (i) => chips.nth(i).evaluate((e) => getComputedStyle(e).color);
      assert.equal(await chipColour(2), 'rgb(88, 196, 255)', 'about to break is accent blue');
      assert.equal(await chipColour(5), 'rgb(90, 106, 130)', 'no data is text-faint');

      // Node field: the five live-state tickers, sized by SQS, at their grid homes.
      const nodes = page.locator('.node');
      assert.deepEqual(await nodes.evaluateAll((ns) => ns.map((n) => n.dataset.ticker)), ['NVDA', 'TSLA', 'AMD', 'META', 'AAPL']);
      const box = (t) =>
        page
          .locator(`.node[data-ticker=${t}]`)
          .evaluate((n) => [parseFloat(n.style.left), parseFloat(n.style.top), n.offsetWidth, n.innerText.replace(/\n/g, ' ')]);
      const fieldWidth = await page.locator('[data-testid=field]').evaluate((f) => f.clientWidth);
      const cols = Math.max(2, Math.floor((fieldWidth - 48) / 152));
      const home = (i, d) => [24 + (i % cols) * 152 + (152 - d) / 2, 24 + Math.floor(i / cols) * 142 + (142 - d) / 2];
      const nv = await box('NVDA');
      assert.deepEqual(nv.slice(0, 3), [...home(3, 103), 103]);
      assert.equal(nv[3], '▲ NVDA 82');
      assert.deepEqual((await box('TSLA')).slice(2), [80, '▼ TSLA 50']);
      assert.deepEqual((await box('AMD')).slice(2), [70, '▲ AMD 36']);
      assert.deepEqual((await box('META')).slice(2), [116, '▼ META 130']);
      assert.deepEqual((await box('AAPL')).slice(2), [44, 'AAPL 0']);
      assert.equal(await page.locator('.node[data-ticker=AAPL]').getAttribute('title'), 'AAPL — SQS 0 · 0.35% from level');
      assert.equal(await page.locator('.node[data-ticker=AMD]').evaluate((n) => getComputedStyle(n).color), 'rgb(88, 196, 255)');
      const fieldHeight = await page.locator('[data-testid=field]').evaluate((f) => f.offsetHeight);
      assert.equal(fieldHeight, 48 + Math.max(2, Math.ceil(12 / cols)) * 142 + 2);

      // Rail cards.
      const conf = page.locator('[data-testid=confidence]');
      assert.match(await conf.innerText(), /DATA CONFIDENCE\s+AMBER\s+Some data is stale or missing\s+details/);
      assert.equal(await conf.locator('b').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 209, 102)');
      await conf.locator('summary').click();
      assert.match(await conf.innerText(), /SMH: HTTP 502/);
      const tape = page.locator('[data-testid=tape]');
      await tape.locator('summary').click();
      assert.match(await tape.innerText(), /MIXED — QQQ above VWAP, IWM below\s+Mixed tape/);
      assert.match(await tape.innerText(), /VWAP = today's volume-weighted average price — the session's institutional break-even line\./);

      // Opening five-minute card.
      const fm = page.locator('[data-testid=five-m]');
      assert.equal(await fm.locator('h2').innerText(), 'OPENING 5M ORB SNAPSHOT — CAPTURED 09:46 AM');
      assert.equal(await fm.locator('h2').evaluate((e) => e.textContent), 'OPENING 5M ORB SNAPSHOT — captured 09:46 AM');
      const fmRows = fm.locator('tbody tr');
      assert.equal(await fmRows.count(), 3);
      assert.equal(await fmRows.nth(1).locator('.warn-badge').innerText(), '⚠3/5');
      assert.equal(await fmRows.nth(1).locator('.warn-badge').getAttribute('title'), 'opening candle had 3 of 5 bars');
      assert.equal(await fmRows.nth(0).locator('td').nth(5).locator('span').getAttribute('title'), 'price on the confirming side of VWAP');
      assert.equal(await fmRows.nth(1).locator('td').nth(5).innerText(), '✗');
      assert.equal(await fmRows.nth(2).locator('td').nth(5).locator('span').getAttribute('title'), 'VWAP unavailable — not a denial');
      assert.equal(await fmRows.nth(1).locator('td').nth(6).innerText(), 'RETEST_HOLDING');
      assert.equal(await fmRows.nth(0).locator('td').nth(6).innerText(), '—');

      // Readiness, sector and full tables.
      const ready = page.locator('[data-testid=readiness]');
      assert.equal(
        await ready.locator('summary').innerText(),
        'Trade readiness — which ticker deserves attention next (1 at/above threshold)',
      );
      await ready.locator('summary').click();
      assert.deepEqual(await ready.locator('th').allInnerTexts(), ['confirmation_score', 'location_score', 'readiness', 'side', 'ticker', 'zone']);
      assert.deepEqual(await ready.locator('tbody td').allInnerTexts(), ['70', '80', '76', 'long', 'NVDA', '—']);
      const sector = page.locator('[data-testid=sector-table]');
      assert.equal(await sector.locator('summary').innerText(), '📊 Sector ETF opportunities (4 ETFs)');
      await sector.locator('summary').click();
      assert.deepEqual(
        await sector.locator('tbody tr').evaluateAll((rs) => rs.map((r) => r.innerText.split('\t').map((s) => s.trim()))),
        [
          ['SOXX', '240.00', '+0.84%', 'Above', 'Inside ORB', 'Inside ORB / Chop'],
          ['XLF', '48.50', '+0.00%', 'Below', 'Inside ORB', 'Inside ORB / Chop'],
          ['SMH', '—', '—', '—', '—', 'HTTP 502'],
          ['XLK', '230.00', '-0.43%', 'Below', 'Inside ORB', 'Inside ORB / Chop'],
        ],
      );
      const full = page.locator('[data-testid=full-table]');
      assert.equal(await full.locator('summary').innerText(), 'Full ticker table (12 tickers — nothing dropped)');
      await full.locator('summary').click();
      const fullRows = full.locator('tbody tr');
      assert.equal(await fullRows.count(), 12);
      const cells = (i) => fullRows.nth(i).locator('td').allInnerTexts();
      assert.deepEqual(await cells(3), ['NVDA', 'Focus Worthy', 'ORB Long Confirming', '1234.50', '+2.02%', '1.57', 'Above', 'Above ORH']);
      assert.deepEqual((await cells(9)).slice(5, 6), ['unavailable']);
      assert.deepEqual(await cells(11), ['SMH', '—', 'HTTP 502', '—', '—', '—', '—', '—']);
      assert.equal(await fullRows.nth(3).locator('td').nth(1).evaluate((e) => getComputedStyle(e).color), 'rgb(0, 255, 136)');
      assert.equal(await cssVar(page, '--accent'), '#58c4ff');

      await page.evaluate(() => window.scrollTo(0, 0));
      await page.locator('.stage').evaluate((s) => s.scrollTo(0, 0));
      await shot(page, 'scan-view');
      await full.locator('summary').click();
      await sector.locator('summary').click();
      await ready.locator('summary').click();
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
      assert.deepEqual(await page.locator('.node').evaluateAll((ns) => ns.map((n) => n.dataset.ticker)), ['NVDA', 'TSLA', 'AAPL']);
      for (const i of [0, 1, 3]) await chips.nth(i).click();
      assert.equal(await page.locator('.node').count(), 0);
      await page
        .getByText('No nodes for the selected states — toggle the filter chips above, or wait for tickers to approach their opening range.')
        .waitFor();
      assert.equal(await page.locator('[data-testid=field]').evaluate((f) => f.offsetHeight), height);
      await chips.nth(0).click();
      assert.deepEqual(await page.locator('.node').evaluateAll((ns) => ns.map((n) => n.dataset.ticker)), ['NVDA']);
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
        five_m: { rows: [], frozen: true, captured_at: '2026-12-15T10:15:00-05:00', is_opening_capture: false },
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
      await page.emulateMedia({ reducedMotion: 'no-preference' });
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
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const still = await page.locator('.mq-track').evaluate((t) => [getComputedStyle(t).animationName, getComputedStyle(t).paddingLeft]);
      assert.deepEqual(still, ['none', '0px']);
      assert.equal(await page.locator('.node').first().evaluate((n) => getComputedStyle(n).animationName), 'none');
    }));
});
