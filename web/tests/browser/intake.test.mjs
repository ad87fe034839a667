import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answer, answerWith, calls, openPage, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { snapshot } from './fixtures.mjs';
import { KEYRING, PNG_B64, csvTable, mockDraft, secrets } from './screen-fixtures.mjs';

useBuiltPage();

// 20:30 in New York on New Year's Eve: UTC is already in 2027.
const NEW_YEARS_EVE = new Date('2027-01-01T01:30:00Z');
const SAVED = '/home/trader/.local/share/app.halvorn/output/manual_trades_20261231.csv';

function table(over = {}) {
  return {
    scan_get_state: { value: snapshot() },
    follow_list: { value: [] },
    config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } },
    secret_status: { value: secrets() },
    dashboard_csv: csvTable(),
    intake_parse: { by: 'kind', cases: { entry: { value: mockDraft('entry') }, exit: { value: mockDraft('exit') } } },
    intake_approve: { value: SAVED },
    ...over,
  };
}

async function openIntake(url, over, options) {
  const page = await openPage(env, url, table(over), options);
  await page.locator('.brand-tabs button').nth(1).click();
  await page.locator('.dash-tabs button[data-tab=intake]').click();
  await page.locator('[data-testid=intake]').waitFor();
  return page;
}

// A paste of one clipboard item, as the window sees it; returns whether the page took it over.
const paste = (page, item) =>
  page.evaluate(([b64, it]) => {
    const dt = new DataTransfer();
    if (it.image) {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      dt.items.add(new File([bytes], 'shot.png', { type: 'image/png' }));
    } else dt.setData('text/plain', it.text);
    const target = it.into ? document.querySelector(it.into) : document.body;
    const ev = new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true });
    target.dispatchEvent(ev);
    return ev.defaultPrevented;
  }, [PNG_B64, item]);

const field = (page, name) => page.locator(`input[data-field=${name}]`);
const form = (page) =>
  page.locator('input[data-field]').evaluateAll((els) => Object.fromEntries(els.map((e) => [e.dataset.field, e.value])));
const flags = (page) =>
  page.locator('.intake-row').evaluateAll((rows) =>
    rows.filter((r) => r.querySelector('.conf-flag')).map((r) => r.querySelector('label').firstChild.textContent),
  );
const slot = (page, kind) => page.locator(`.intake-shot[data-slot=${kind}]`);

describe('trade intake', () => {
  it('parses a pasted PNG and a picked file, flags doubtful fields and approves the exact request', () =>
    withServer(async (url) => {
      const page = await openIntake(url, {}, { clock: NEW_YEARS_EVE });
      const gate = page.locator('.intake-gate');
      await gate.waitFor();
      assert.equal(
        await gate.locator('span').innerText(),
        '⚠ Trade Intake is in mock mode — screenshot parsing needs a MiniMax API key. You can still log trades by hand below.',
      );
      assert.equal(await gate.locator('b').innerText(), 'mock mode');
      assert.deepEqual(await form(page), {
        ticker: '', entry_date: '', entry_time: '', entry_price: '', stop_price: '', exit_time: '', exit_price: '', notes: '',
      });
      assert.equal(await page.locator('button', { hasText: 'Long' }).getAttribute('class'), 'primary');

      // First paste: the entry slot, read at once.
      assert.equal(await paste(page, { image: true }), true);
      await waitFor(async () => (await field(page, 'ticker').inputValue()) === 'AMD', 'entry merged');
      assert.deepEqual((await calls(page, 'intake_parse')).map((c) => c.args), [{ imageB64: PNG_B64, kind: 'entry' }]);
      assert.equal(await slot(page, 'entry').locator('img.intake-thumb').getAttribute('src'), `data:image/png;base64,${PNG_B64}`);
      assert.equal(
        await slot(page, 'entry').locator('.tm-unverified').innerText(),
        'MOCK MODE — no MiniMax key saved; these are fixture values, not your screenshot. Add a key in Settings to read real images.',
      );
      assert.deepEqual(await flags(page), ['Entry date'], 'the fixture date confidence is 0');
      assert.equal(
        await page.locator('.conf-flag').getAttribute('title'),
        'model confidence below 0.75 — verify against the screenshot',
      );

      // A picked file into the exit slot waits for "Parse screenshot".
      await slot(page, 'exit').locator('input[type=file]').setInputFiles({
        name: 'exit.png',
        mimeType: 'image/png',
        buffer: Buffer.from(PNG_B64, 'base64'),
      });
      await slot(page, 'exit').locator('img.intake-thumb').waitFor();
      assert.equal((await calls(page, 'intake_parse')).length, 1);
      await answerWith(page, 'intake_parse', { defer: true });
      await slot(page, 'exit').getByText('Parse screenshot').click();
      const reading = slot(page, 'exit').locator('button.primary');
      assert.equal(await reading.innerText(), 'Reading…');
      assert.equal(await reading.isDisabled(), true);
      const low = { ...mockDraft('exit'), confidence: { price: 0.5, trade_time: 0.9 } };
      await answer(page, 'intake_parse', { ok: true, value: low });
      await waitFor(async () => (await field(page, 'exit_price').inputValue()) === '191.5', 'exit merged');
      assert.deepEqual((await calls(page, 'intake_parse'))[1].args, { imageB64: PNG_B64, kind: 'exit' });
      assert.deepEqual(await form(page), {
        ticker: 'AMD', entry_date: '', entry_time: '10:07', entry_price: '185.5', stop_price: '', exit_time: '10:35', exit_price: '191.5', notes: '',
      });
      assert.deepEqual(await flags(page), ['Entry date', 'Exit price']);

      await field(page, 'stop_price').fill('183.9');
      await field(page, 'notes').fill('clean ORB');
      await page.getByText('✅ Final Approval — save trade').click();
      await page.locator('.intake-result').waitFor();
      assert.equal(await page.locator('.intake-result').innerText(), `Saved to ${SAVED}`);
      assert.deepEqual((await calls(page, 'intake_approve')).map((c) => c.args), [
        {
          req: {
            ticker: 'AMD',
            direction: 'long',
            entry_date: '2026-12-31',
            entry_time: '10:07',
            entry_price: 185.5,
            stop_price: 183.9,
            exit_time: '10:35',
            exit_price: 191.5,
            notes: 'clean ORB',
            source: 'SCREENSHOT_PARSED_MOCK',
          },
        },
      ]);
      await shot(page, 'intake-parsed');
      // A second approval stores a second row.
      await page.getByText('✅ Final Approval — save trade').click();
      await waitFor(async () => (await calls(page, 'intake_approve')).length === 2, 'second approval');
      assert.equal(await page.locator('.intake-result').innerText(), `Saved to ${SAVED}`);
      assert.deepEqual(page.errors, []);
    }));

  it('routes pastes entry, exit, exit again; leaves text pastes alone; shows failures in place', () =>
    withServer(async (url) => {
      const page = await openIntake(url, {
        secret_status: { value: secrets({ minimax: KEYRING }) },
        intake_parse: {
          by: 'kind',
          cases: {
            entry: { value: { fields: { ...mockDraft('entry').fields, action: 'sell', trade_date: '2026-12-14', trade_time: '09:31:45' }, confidence: {}, mock: false } },
            exit: { error: 'model returned no JSON object' },
          },
        },
      });
      await waitFor(async () => (await calls(page, 'secret_status')).length > 0, 'status read');
      await page.waitForTimeout(100);
      assert.equal(await page.locator('.intake-gate').count(), 0, 'no gate with a MiniMax key');
      assert.equal(await paste(page, { text: 'hello', into: 'input[data-field=notes]' }), false, 'text paste is left to the browser');
      assert.equal((await calls(page, 'intake_parse')).length, 0);

      await paste(page, { image: true });
      await waitFor(async () => (await field(page, 'entry_time').inputValue()) === '09:31', 'entry merged');
      assert.equal(await page.locator('button', { hasText: 'Short' }).getAttribute('class'), 'primary');
      assert.equal(await field(page, 'entry_date').inputValue(), '2026-12-14');
      await paste(page, { image: true });
      await slot(page, 'exit').locator('.slot-error').waitFor();
      assert.equal(await slot(page, 'exit').locator('.slot-error').innerText(), 'model returned no JSON object');
      await paste(page, { image: true });
      await waitFor(async () => (await calls(page, 'intake_parse')).length === 3, 'third read');
      assert.deepEqual((await calls(page, 'intake_parse')).map((c) => c.args.kind), ['entry', 'exit', 'exit']);
      assert.equal(await field(page, 'exit_time').inputValue(), '', 'a failed reading leaves the form alone');

      // A typed date is sent as typed; a non-number price goes as null; the core's refusal shows in red.
      await answerWith(page, 'intake_approve', { error: 'entry price must be a positive per-share price' });
      await field(page, 'entry_price').fill('abc');
      await page.getByText('✅ Final Approval — save trade').click();
      await page.locator('.intake-result').waitFor();
      assert.equal(await page.locator('.intake-result').innerText(), 'entry price must be a positive per-share price');
      assert.equal(await page.locator('.intake-result').evaluate((e) => e.style.color), 'var(--red)');
      const req = (await calls(page, 'intake_approve'))[0].args.req;
      assert.deepEqual([req.entry_date, req.entry_price, req.direction, req.source, req.exit_time], ['2026-12-14', null, 'short', 'SCREENSHOT_PARSED', null]);

      await page.getByText('✕ Clear').click();
      assert.equal(await page.locator('img.intake-thumb').count(), 0);
      assert.equal(await page.locator('.intake-result').count(), 0);
      assert.equal(await field(page, 'ticker').inputValue(), '');
      assert.equal(await page.locator('button', { hasText: 'Long' }).getAttribute('class'), 'primary');
      await paste(page, { image: true });
      await waitFor(async () => (await calls(page, 'intake_parse')).length === 4, 'after clear');
      assert.equal((await calls(page, 'intake_parse'))[3].args.kind, 'entry', 'after Clear the next paste fills the entry again');
    }));

  it('sends MANUAL with a draft only in the exit slot; the gate button opens the MiniMax row', () =>
    withServer(async (url) => {
      const page = await openIntake(url, {}, { clock: new Date('2026-12-15T23:30:00-05:00') });
      await slot(page, 'exit').locator('input[type=file]').setInputFiles({ name: 'x.png', mimeType: 'image/png', buffer: Buffer.from(PNG_B64, 'base64') });
      await slot(page, 'exit').getByText('Parse screenshot').click();
      await waitFor(async () => (await field(page, 'exit_price').inputValue()) === '191.5', 'exit merged');
      await page.getByText('✅ Final Approval — save trade').click();
      await waitFor(async () => (await calls(page, 'intake_approve')).length === 1, 'approval');
      const req = (await calls(page, 'intake_approve'))[0].args.req;
      assert.equal(req.source, 'MANUAL');
      assert.equal(req.entry_date, '2026-12-15', 'the New York date, although UTC is on the 16th');
      await page.locator('.intake-gate button').click();
      await page.locator('[data-testid=settings]').waitFor();
      await page.locator('.cred-block.flash[data-account=minimax]').waitFor();
    }));
});
