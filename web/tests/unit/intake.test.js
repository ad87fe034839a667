import { describe, expect, it } from 'vitest';
import {
  EMPTY_SLOT,
  INITIAL_FORM,
  approveRequest,
  lowConfidence,
  mergeDraft,
  newYorkDate,
  slotFromDataUrl,
} from '../../src/intake.js';

const draft = (fields, confidence = {}, mock = false) => ({ fields, confidence, mock });

describe('slots', () => {
  it('keeps the data URL as preview and the text after the first comma as base64', () => {
    expect(slotFromDataUrl('data:image/png;base64,AAA,B')).toEqual({ ...EMPTY_SLOT, preview: 'data:image/png;base64,AAA,B', b64: 'AAA,B' });
    expect(slotFromDataUrl('nocomma').b64).toBeNull();
  });
});

describe('merging a reading', () => {
  it('fills the entry fields, maps the side and cuts the time; nulls keep the form', () => {
    const form = { ...INITIAL_FORM, entry_date: '2026-12-01', notes: 'n' };
    const out = mergeDraft(form, 'entry', draft({ ticker: 'NVDA', action: 'sell', quantity: 5, price: 100, trade_date: null, trade_time: '09:31:45' }));
    expect(out).toEqual({ ...form, ticker: 'NVDA', direction: 'short', entry_time: '09:31', entry_price: '100' });
    expect(mergeDraft(out, 'entry', draft({ price: 185.5 })).direction).toBe('long');
    expect(mergeDraft(out, 'entry', draft({ price: 185.5 })).entry_price).toBe('185.5');
  });
  it('an exit reading fills only the exit fields', () => {
    const form = { ...INITIAL_FORM, ticker: 'AMD', direction: 'short' };
    expect(mergeDraft(form, 'exit', draft({ ticker: 'X', action: 'buy', price: 191.5, trade_time: '10:35' }))).toEqual({
      ...form,
      exit_time: '10:35',
      exit_price: '191.5',
    });
  });
  it('flags a present confidence below 0.75 only', () => {
    const slot = { ...EMPTY_SLOT, parsed: draft({}, { price: 0.74, ticker: 0.75, trade_date: 0 }) };
    expect(['price', 'ticker', 'trade_date', 'trade_time'].map((k) => lowConfidence(slot, k))).toEqual([true, false, true, false]);
    expect(lowConfidence(EMPTY_SLOT, 'price')).toBe(false);
  });
});

describe('approval request', () => {
  it('fills a blank date with the New York date, not the UTC one', () => {
    // 20:00 in New York on New Year's Eve is already 1 January in UTC.
    const now = new Date('2027-01-01T01:00:00Z');
    expect(newYorkDate(now)).toBe('2026-12-31');
    expect(newYorkDate(new Date('2026-07-04T03:59:00Z'))).toBe('2026-07-03');
    expect(newYorkDate(new Date('2026-07-04T04:00:00Z'))).toBe('2026-07-04');
    expect(approveRequest(INITIAL_FORM, EMPTY_SLOT, now).entry_date).toBe('2026-12-31');
    expect(approveRequest({ ...INITIAL_FORM, entry_date: '2026-12-30' }, EMPTY_SLOT, now).entry_date).toBe('2026-12-30');
  });
  it('reads prices by JavaScript rules and picks the source from the entry slot', () => {
    const form = { ...INITIAL_FORM, ticker: ' amd', entry_time: '10:07', entry_price: ' 12.5 ', stop_price: 'abc', exit_time: '', exit_price: '' };
    const req = approveRequest(form, EMPTY_SLOT, new Date('2026-12-15T15:00:00Z'));
    expect(Object.keys(req)).toEqual(['ticker', 'direction', 'entry_date', 'entry_time', 'entry_price', 'stop_price', 'exit_time', 'exit_price', 'notes', 'source']);
    expect(req).toMatchObject({ ticker: ' amd', entry_price: 12.5, stop_price: null, exit_time: null, exit_price: null, source: 'MANUAL' });
    expect(approveRequest(form, { ...EMPTY_SLOT, parsed: draft({}, {}, true) }).source).toBe('SCREENSHOT_PARSED_MOCK');
    expect(approveRequest(form, { ...EMPTY_SLOT, parsed: draft({}, {}, false) }).source).toBe('SCREENSHOT_PARSED');
  });
});
