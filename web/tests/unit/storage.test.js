import { afterEach, describe, expect, it } from 'vitest';
import { STORAGE_KEYS, loadPositions, parsePositions, readFlag, savePositions, writeFlag } from '../../src/storage.js';

function memoryStorage(failing = false) {
  const data = new Map();
  return {
    getItem: (k) => {
      if (failing) throw new Error('denied');
      return data.has(k) ? data.get(k) : null;
    },
    setItem: (k, v) => {
      if (failing) throw new Error('quota');
      data.set(k, String(v));
    },
    data,
  };
}

afterEach(() => {
  delete globalThis.localStorage;
});

describe('node positions', () => {
  it('keeps only entries with both fractions in 0..1', () => {
    const text = JSON.stringify({
      A: { fx: 0, fy: 1 },
      B: { fx: 1.2, fy: 0.5 },
      C: { fx: '0.5', fy: 0.5 },
      D: { fx: 0.5 },
      E: null,
      F: { fx: 0.25, fy: 0.75, extra: 1 },
    });
    expect(parsePositions(text)).toEqual({ A: { fx: 0, fy: 1 }, F: { fx: 0.25, fy: 0.75 } });
  });
  it.each([[null], ['not json'], ['[1,2]'], ['"x"'], ['null']])('%s gives no positions', (text) => {
    expect(parsePositions(text)).toEqual({});
  });
  it('round-trips through storage and survives storage failures', () => {
    globalThis.localStorage = memoryStorage();
    savePositions({ QQQ: { fx: 0.5, fy: 0.25 } });
    expect(globalThis.localStorage.data.get(STORAGE_KEYS.nodePositions)).toBe('{"QQQ":{"fx":0.5,"fy":0.25}}');
    expect(loadPositions()).toEqual({ QQQ: { fx: 0.5, fy: 0.25 } });
    globalThis.localStorage = memoryStorage(true);
    expect(loadPositions()).toEqual({});
    expect(() => savePositions({})).not.toThrow();
  });
});

describe('open flags', () => {
  it('reads "1" as true, any other text as false, and missing as the default', () => {
    globalThis.localStorage = memoryStorage();
    expect(readFlag(STORAGE_KEYS.openWhySqs, true)).toBe(true);
    globalThis.localStorage.setItem(STORAGE_KEYS.openWhySqs, 'true');
    expect(readFlag(STORAGE_KEYS.openWhySqs, true)).toBe(false);
    writeFlag(STORAGE_KEYS.openWhySqs, true);
    expect(globalThis.localStorage.data.get(STORAGE_KEYS.openWhySqs)).toBe('1');
    expect(readFlag(STORAGE_KEYS.openWhySqs, false)).toBe(true);
    writeFlag(STORAGE_KEYS.openResearch, false);
    expect(globalThis.localStorage.data.get(STORAGE_KEYS.openResearch)).toBe('0');
  });
  it('falls back to the default when storage fails', () => {
    globalThis.localStorage = memoryStorage(true);
    expect(readFlag(STORAGE_KEYS.openResearch, false)).toBe(false);
    expect(readFlag(STORAGE_KEYS.openWhySqs, true)).toBe(true);
    expect(() => writeFlag(STORAGE_KEYS.openWhySqs, false)).not.toThrow();
  });
});
