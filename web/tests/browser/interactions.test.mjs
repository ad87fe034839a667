import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answerWith, calls, inView, openPage, push, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { FOLLOW, golden, snapshot, tickerDetail, withRows } from './fixtures.mjs';

useBuiltPage();

const PERCENT = { pct_mode: 'percent', tape_summary_mode: 'deterministic' };
const DOLLAR = { pct_mode: 'dollar', tape_summary_mode: 'deterministic' };

function table(over = {}) {
  return {
    scan_get_state: { value: snapshot() },
    follow_list: { value: [] },
    config_get: { value: PERCENT },
    scan_select_ticker: { value: tickerDetail('SMH') },
    ...over,
  };
}

const nodeBox = (page, t) =>
  page.locator(`.node[data-ticker=${t}]`).evaluate((n) => ({ x: parseFloat(n.style.left), y: parseFloat(n.style.top), d: n.offsetWidth }));

async function centre(page, t) {
  const b = await page.locator(`.node[data-ticker=${t}]`).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

const storedPositions = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('halvorn-node-positions-v2')));

describe('node field', () => {
  it('drags a node without opening it and keeps the position across a reload', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table());
      await page.locator('.node[data-ticker=SPY]').waitFor();
      const before = await nodeBox(page, 'SPY');
      const c = await centre(page, 'SPY');
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x + 60, c.y + 40, { steps: 4 });
      await page.mouse.move(c.x + 120, c.y + 80, { steps: 4 });
      await page.mouse.up();
      const moved = await nodeBox(page, 'SPY');
      assert.deepEqual([moved.x, moved.y], [before.x + 120, before.y + 80]);
      assert.equal(await page.locator('[data-testid=ticker-module]').count(), 0, 'a drag opens nothing');
      assert.equal((await calls(page, 'scan_select_ticker')).length, 0);
      const width = await page.locator('[data-testid=field]').evaluate((f) => f.clientWidth);
      const height = await page.locator('[data-testid=field]').evaluate((f) => f.clientHeight);
      const saved = await storedPositions(page);
      assert.deepEqual(Object.keys(saved), ['SPY']);
      assert.ok(Math.abs(saved.SPY.fx - moved.x / (width - moved.d)) < 1e-9);
      assert.ok(Math.abs(saved.SPY.fy - moved.y / (height - moved.d)) < 1e-9);

      // A drag past the edge stops at the field's border.
      const c2 = await centre(page, 'SPY');
      await page.mouse.move(c2.x, c2.y);
      await page.mouse.down();
      await page.mouse.move(c2.x - 3000, c2.y - 3000, { steps: 2 });
      await page.mouse.up();
      assert.deepEqual(await nodeBox(page, 'SPY').then((b) => [b.x, b.y]), [0, 0]);
      assert.deepEqual((await storedPositions(page)).SPY, { fx: 0, fy: 0 });

      const c3 = await centre(page, 'SPY');
      await page.mouse.move(c3.x, c3.y);
      await page.mouse.down();
      await page.mouse.move(c3.x + 200, c3.y + 100, { steps: 3 });
      await page.mouse.up();
      const last = await nodeBox(page, 'SPY');
      await page.reload();
      await page.locator('.node[data-ticker=SPY]').waitFor();
      assert.deepEqual(await nodeBox(page, 'SPY'), last);
      assert.deepEqual(page.errors, []);
    }));

  it('drops stored positions out of range and keeps others', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table());
      await page.locator('.node[data-ticker=NVDA]').waitFor();
      const home = await nodeBox(page, 'NVDA');
      await page.evaluate(() =>
        localStorage.setItem('halvorn-node-positions-v2', JSON.stringify({ NVDA: { fx: 1.2, fy: 0.5 }, TSLA: { fx: 1, fy: 1 } })),
      );
      await page.reload();
      await page.locator('.node[data-ticker=NVDA]').waitFor();
      // The field learns its width from a resize observer, which a busy machine may run a little
      // after the first paint: give the layout that long to settle before reading it.
      await waitFor(
        () =>
          page.locator('[data-testid=field]').evaluate((f) => {
            const n = f.querySelector('.node[data-ticker=TSLA]');
            return parseFloat(n.style.left) === f.clientWidth - n.offsetWidth && parseFloat(n.style.top) === f.clientHeight - n.offsetWidth;
          }),
        'TSLA in the corner',
      ).catch(() => {});
      assert.deepEqual(await nodeBox(page, 'NVDA'), home);
      const field = await page.locator('[data-testid=field]').evaluate((f) => [f.clientWidth, f.clientHeight]);
      const tsla = await nodeBox(page, 'TSLA');
      assert.deepEqual([tsla.x, tsla.y], [field[0] - tsla.d, field[1] - tsla.d]);
    }));

  it('follow box adds the upper-cased ticker, ignores failures and keeps text on Escape', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table({ follow_add: { error: 'database is locked' } }));
      await page.getByRole('button', { name: 'Follow List +' }).click();
      const input = page.locator('.follow-box input');
      assert.equal(await input.getAttribute('placeholder'), 'ticker');
      assert.equal(await page.evaluate(() => document.activeElement?.placeholder), 'ticker');
      await input.fill('  msft ');
      await input.press('Enter');
      await waitFor(async () => (await calls(page, 'follow_add')).length === 1, 'follow_add');
      assert.deepEqual((await calls(page, 'follow_add'))[0].args, { ticker: 'MSFT' });
      await page.getByRole('button', { name: 'Follow List +' }).waitFor();
      assert.equal(await page.getByText('database is locked').count(), 0);
      await page.getByRole('button', { name: 'Follow List +' }).click();
      assert.equal(await input.inputValue(), '');
      await input.fill('am');
      await input.press('Escape');
      await page.getByRole('button', { name: 'Follow List +' }).click();
      assert.equal(await input.inputValue(), 'am');
      await page.locator('.follow-box button.primary').click();
      await waitFor(async () => (await calls(page, 'follow_add')).length === 2, 'second follow_add');
      assert.deepEqual((await calls(page, 'follow_add'))[1].args, { ticker: 'AM' });
    }));
});

describe('ticker module', () => {
  it('opens on a click with trade math, SQS chip, meters and persisted sections', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table());
      await page.locator('.node[data-ticker=SMH]').waitFor();
      const c = await centre(page, 'SMH');
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.up();
      const tm = page.locator('[data-testid=ticker-module]');
      await tm.waitFor();
      assert.deepEqual((await calls(page, 'scan_select_ticker')).map((x) => x.args), [{ ticker: 'SMH' }]);
      await tm.locator('.sqs-chip').waitFor();
      assert.equal(await tm.locator('h1').innerText(), 'SMH');
      assert.equal(await tm.locator('.side-chip').innerText(), 'LONG');
      assert.equal(await tm.locator('.side-chip').evaluate((e) => getComputedStyle(e).color), 'rgb(0, 255, 136)');
      assert.equal(await tm.locator('.sqs-chip').innerText(), 'SQS 82 · A');
      assert.equal(await tm.locator('.sqs-chip').evaluate((e) => getComputedStyle(e).color), 'rgb(0, 255, 136)');
      assert.equal(await tm.locator('.sqs-chip').getAttribute('title'), 'Setup Quality Score — sizes the node; NOT a probability of profit');
      assert.equal(await tm.locator('.tm-price').innerText(), '110.33 +2.26%');
      const cell = (k) => tm.locator(`[data-cell=${k}]`).innerText();
      assert.equal(await cell('enter'), 'ENTER\n108.82\nrange high trigger');
      assert.equal(await cell('exit'), 'EXIT\n109.86\n1× range projection');
      assert.equal(await cell('move'), 'EXPECTED MOVE\n+0.96%\nenter → exit');
      assert.equal(await tm.locator('.tm-headline').innerText(), 'BREAKING OUT — above the range high');
      assert.equal(await tm.locator('.tm-headline').evaluate((e) => getComputedStyle(e).color), 'rgb(0, 255, 136)');
      assert.equal(await tm.locator('.tm-rs').innerText(), 'RS +0.39 · VWAP Above · vol 0.8× · range 107.78–108.82');
      assert.equal(await tm.getByText('Scoring…').count(), 0);

      // Why SQS: open by default, one meter per component in the card's order.
      const why = tm.locator('.why-sqs');
      assert.equal(await why.evaluate((d) => d.open), true);
      assert.equal(await why.locator('summary').innerText(), 'Why SQS 82');
      const meters = await why.locator('.meter').evaluateAll((ms) =>
        ms.map((m) => [m.children[0].textContent, m.children[1].textContent, m.querySelector('.fill').style.width, m.title]),
      );
      assert.deepEqual(meters, [
        ['Break quality', '7/10', '70%', 'closed 0.8% beyond the high'],
        ['VWAP hold', '12/10', '100%', 'held above VWAP all session'],
        ['Relative strength', '-2/15', '0%', 'lagging QQQ'],
      ]);
      assert.match(await why.innerText(), /Wrong when: Long structure weakens if price loses VWAP \/ higher low breaks\./);

      // Research: closed by default; both flags persist across openings.
      const research = tm.locator('.research');
      assert.equal(await research.evaluate((d) => d.open), false);
      await research.locator('summary').click();
      assert.match(await research.innerText(), /OPENING RANGE\s+the first fifteen minutes/);
      assert.match(await research.innerText(), /Factor selection is research-aligned; the weights are authored trading judgment\. Not a probability of profit\./);
      await shot(page, 'ticker-module');
      await why.locator('summary').click();
      // The toggle event comes a task after the click.
      const flags = () =>
        page.evaluate(() => [localStorage.getItem('halvorn-open-why-sqs'), localStorage.getItem('halvorn-open-research')].join());
      await waitFor(async () => (await flags()) === '0,1', 'both open flags stored');

      // Clicks inside stay; the backdrop closes.
      await tm.locator('.tm-rs').click();
      assert.equal(await tm.count(), 1);
      await page.mouse.click(5, 450);
      assert.equal(await tm.count(), 0);

      await page.locator('.node[data-ticker=SMH]').click();
      await tm.locator('.sqs-chip').waitFor();
      assert.equal(await tm.locator('.why-sqs').evaluate((d) => d.open), false);
      assert.equal(await tm.locator('.research').evaluate((d) => d.open), true);

      // New snapshots move the head line and trade math, not the detail.
      await push(page, 'scan:state', withRows(golden(), { SMH: { current: 1300, pct_open: 7.438, orh: null } }));
      await page.getByText("No trade math yet — the opening range hasn't produced usable levels for this ticker.").waitFor();
      assert.equal(await tm.locator('.tm-price').innerText(), '1300.00 +7.44%');
      assert.equal(await tm.locator('.side-chip').count(), 0);
      assert.equal(await tm.locator('.sqs-chip').innerText(), 'SQS 82 · A');
      assert.equal((await calls(page, 'scan_select_ticker')).length, 2);
      await tm.getByRole('button', { name: '✕' }).click();
      assert.equal(await tm.count(), 0);
      assert.deepEqual(page.errors, []);
    }));

  it('shows a failed lookup verbatim and keeps what the snapshot gives', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table({ scan_select_ticker: { error: 'AMD is not in the scanned universe' } }));
      await page.locator('.node[data-ticker=AMD]').click();
      const tm = page.locator('[data-testid=ticker-module]');
      await tm.locator('.tm-error').waitFor();
      assert.equal(await tm.locator('.tm-error').innerText(), 'AMD is not in the scanned universe');
      assert.equal(await tm.locator('.tm-error').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 90, 110)');
      assert.equal(await tm.locator('.side-chip').innerText(), 'SHORT');
      assert.equal(await tm.locator('[data-cell=enter]').innerText(), 'ENTER\n123.96\nrange low trigger');
      assert.equal(await tm.locator('[data-cell=exit]').innerText(), 'EXIT\n122.65\n1× range projection');
      assert.equal(await tm.locator('[data-cell=move]').innerText(), 'EXPECTED MOVE\n-1.06%\nenter → exit');
      assert.equal(await tm.locator('.tm-rs').innerText(), 'RS -4.05 · VWAP Below · vol 0.8× · range 123.96–125.27');
      assert.equal(await tm.locator('.tm-price .chg').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 90, 110)');
      for (const sel of ['.sqs-chip', '.why-sqs', '.research', '.tm-headline']) assert.equal(await tm.locator(sel).count(), 0, sel);
      assert.equal(await tm.getByText('Scoring…').count(), 0);
    }));

  it('waits while scoring, then shows gaps and no Why SQS for an unrated card', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table({ scan_select_ticker: { defer: true } }));
      await page.locator('.node[data-ticker=META]').click();
      const tm = page.locator('[data-testid=ticker-module]');
      await tm.getByText('Scoring…').waitFor();
      assert.equal(await tm.locator('.side-chip').innerText(), 'LONG', 'a failed break of the high is long');
      const detail = tickerDetail('META', { gaps: ['VWAP', 'breadth'] });
      detail.report = { ...detail.report, direction: '', score: 49, grade: 'C' };
      await page.evaluate((d) => window.__fake.answer('scan_select_ticker', { ok: true, value: d }), detail);
      await tm.locator('.sqs-chip').waitFor();
      assert.equal(await tm.locator('.sqs-chip').innerText(), 'SQS 49 · C');
      assert.equal(await tm.locator('.sqs-chip').evaluate((e) => getComputedStyle(e).color), 'rgb(139, 152, 168)');
      assert.equal(await tm.locator('.why-sqs').count(), 0);
      assert.equal(
        await tm.locator('.notice').innerText(),
        '⚠ Unverified on: VWAP, breadth — the read is based on the factors that loaded.',
      );
      assert.equal(await tm.locator('.tm-headline').evaluate((e) => getComputedStyle(e).color), 'rgb(240, 136, 62)');
      assert.equal(await tm.locator('.research').count(), 1);
    }));
});

describe('watchlist card', () => {
  it('adds, removes and switches mode through the core and shows its errors verbatim', () =>
    withServer(async (url) => {
      const page = await openPage(
        env,
        url,
        table({
          follow_list: { value: FOLLOW },
          follow_remove: { value: FOLLOW.filter((f) => f.ticker !== 'TSLA') },
          follow_add: { error: "'AB$' is not a valid ticker symbol" },
          config_set: { value: DOLLAR },
        }),
      );
      const card = page.locator('[data-testid=watchlist]');
      await card.locator('.watch-line').first().waitFor();
      const lines = () => card.locator('.watch-line').evaluateAll((ls) => ls.map((l) => [...l.children].slice(0, 3).map((c) => c.textContent)));
      assert.deepEqual(await lines(), [
        ['QQQ', '40.71', '+1.88%'],
        ['NVDA', '141.85', '-0.01%'],
        ['TSLA', '180.48', '+2.65%'],
        ['CAT', '—', '—'],
      ]);
      assert.equal(await page.locator('.mq-item').count(), 8, 'the marquee follows the follow list');
      const qqqRemove = card.locator('.watch-line[data-ticker=QQQ] button');
      assert.equal(await qqqRemove.isDisabled(), true);
      assert.equal(await qqqRemove.getAttribute('title'), 'Load-bearing (benchmark/sector reference) — cannot remove');
      assert.equal(await card.locator('.watch-line[data-ticker=TSLA] button').getAttribute('title'), 'Remove from follow list');
      const chgColour = (t) => card.locator(`.watch-line[data-ticker=${t}] .chg`).evaluate((e) => getComputedStyle(e).color);
      assert.equal(await chgColour('TSLA'), 'rgb(0, 255, 136)');
      assert.equal(await chgColour('NVDA'), 'rgb(255, 90, 110)');
      assert.equal(await chgColour('CAT'), 'rgb(90, 106, 130)');

      await card.locator('.watch-line[data-ticker=TSLA] button').click();
      await waitFor(async () => (await card.locator('.watch-line').count()) === 3, 'TSLA removed');
      assert.deepEqual((await calls(page, 'follow_remove')).map((c) => c.args), [{ ticker: 'TSLA' }]);
      assert.equal(await page.locator('.mq-item').count(), 6);

      const input = card.locator('input');
      assert.equal(await input.getAttribute('placeholder'), 'add ticker…');
      await input.press('Enter');
      assert.equal((await calls(page, 'follow_add')).length, 0, 'an empty box sends nothing');
      await input.fill(' ab$');
      await input.press('Enter');
      await card.locator('.watch-error').waitFor();
      assert.equal(await card.locator('.watch-error').innerText(), "'AB$' is not a valid ticker symbol");
      assert.equal(await card.locator('.watch-error').evaluate((e) => getComputedStyle(e).color), 'rgb(255, 209, 102)');
      assert.equal(await input.inputValue(), ' ab$', 'the input keeps its text');
      assert.deepEqual((await calls(page, 'follow_add')).map((c) => c.args), [{ ticker: ' ab$' }]);

      const added = [...FOLLOW.filter((f) => f.ticker !== 'TSLA'), { ticker: 'AMD', load_bearing: false, added_at: 1765800000009 }];
      await page.evaluate((v) => {
        window.__fake.table.follow_add = { value: v };
      }, added);
      await input.fill('amd');
      await card.getByRole('button', { name: '+' }).click();
      await waitFor(async () => (await card.locator('.watch-line').count()) === 4, 'AMD added');
      assert.equal(await input.inputValue(), '');
      assert.equal(await card.locator('.watch-error').count(), 0);
      assert.deepEqual((await calls(page, 'follow_add')).at(-1).args, { ticker: 'amd' });

      await page.evaluate(() => {
        window.__fake.table.follow_remove = { error: 'database is locked' };
      });
      await card.locator('.watch-line[data-ticker=NVDA] button').click();
      await card.locator('.watch-error').waitFor();
      assert.equal(await card.locator('.watch-error').innerText(), 'database is locked');

      // % to $: the whole config goes back with pct_mode switched.
      const mode = card.locator('.mode-toggle');
      assert.equal(await mode.innerText(), '%');
      await mode.click();
      await waitFor(async () => (await mode.innerText()) === '$', 'dollar mode');
      assert.deepEqual((await calls(page, 'config_set')).map((c) => c.args), [{ config: DOLLAR }]);
      assert.deepEqual(await lines(), [
        ['QQQ', '40.71', '+0.75'],
        ['NVDA', '141.85', '-0.01'],
        ['CAT', '—', '—'],
        ['AMD', '122.16', '-2.72'],
      ]);
      await page.evaluate(() => {
        window.__fake.table.config_set = { error: 'database is locked' };
      });
      await mode.click();
      await waitFor(async () => (await calls(page, 'config_set')).length === 2, 'second config_set');
      assert.deepEqual((await calls(page, 'config_set'))[1].args, { config: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } });
      assert.equal(await mode.innerText(), '$', 'a failed save keeps the mode');
      await shot(page, 'watchlist');
      assert.deepEqual(page.errors, []);
    }));

  it('brings its error into view in a short window, where the rail scrolls', () =>
    withServer(async (url) => {
      const all = golden().tickers.map((r, i) => ({ ticker: r.ticker, load_bearing: false, added_at: 1765800000000 + i }));
      const page = await openPage(
        env,
        url,
        table({
          follow_list: { value: all },
          follow_add: { error: "'AB$' is not a valid ticker symbol" },
          follow_remove: { error: 'database is locked' },
        }),
      );
      await page.setViewportSize({ width: 1000, height: 680 });
      const card = page.locator('[data-testid=watchlist]');
      await card.locator('.watch-line').nth(all.length - 1).waitFor();
      const rail = page.locator('.rail');
      const error = card.locator('.watch-error');
      // The reader scrolls the rail just far enough to see the add box, and types there.
      await rail.evaluate((r) => {
        const box = r.querySelector('.watch-add input').getBoundingClientRect();
        r.scrollTop += box.bottom - r.getBoundingClientRect().bottom;
      });
      const input = card.locator('.watch-add input');
      await input.fill('ab$');
      await input.press('Enter');
      await error.waitFor();
      assert.equal(await inView(error), true, 'the error under the box shows without scrolling');
      await shot(page, 'watchlist-error-in-view');
      // A failed remove at the top of the list: the error at the bottom comes into view.
      await rail.evaluate((r) => r.scrollTo(0, 0));
      assert.equal(await inView(error), false);
      await card.locator(`.watch-line[data-ticker=${all[0].ticker}] button`).click();
      await waitFor(async () => (await error.innerText()) === 'database is locked', 'remove error');
      assert.equal(await inView(error), true);
    }));

  it('reads the follow list again when the core says it changed', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table({ follow_list: { value: FOLLOW } }));
      const card = page.locator('[data-testid=watchlist]');
      await waitFor(async () => (await card.locator('.watch-line').count()) === 4, 'the first list');
      // Another scope changes nothing; "follow" reads the list anew and draws it.
      await push(page, 'data:changed', { scope: 'chat' });
      await answerWith(page, 'follow_list', { value: FOLLOW.filter((f) => f.ticker !== 'TSLA') });
      await push(page, 'data:changed', { scope: 'follow' });
      await waitFor(async () => (await card.locator('.watch-line').count()) === 3, 'the list after the change');
      assert.equal((await calls(page, 'follow_list')).length, 2);
      assert.deepEqual(page.errors, []);
    }));
});
