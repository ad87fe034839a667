import { describe, expect, it } from 'vitest';
import { actionTitle, appendDelta, appliedNotice, errorNotice, IDLE_STREAM, withMessage } from '../../src/chat.js';
import { hasCredentials, importSummary, sourceLabel } from '../../src/credentials.js';
import { tourLayout } from '../../src/tour.js';

describe('credentials', () => {
  it('needs every account present exactly true', () => {
    const status = { a: { present: true, source: 'keyring' }, b: { present: 'yes', source: 'env_var' } };
    expect(hasCredentials(status, ['a'])).toBe(true);
    expect(hasCredentials(status, ['a', 'b'])).toBe(false);
    expect(hasCredentials(status, ['c'])).toBe(false);
    expect(hasCredentials({}, [])).toBe(true);
  });
  it('labels sources, with a placeholder before the first status', () => {
    expect(sourceLabel({ a: { present: true, source: 'keyring' } }, 'a')).toBe('saved in the desktop keyring');
    expect(sourceLabel({ a: { present: true, source: 'env_file' } }, 'a')).toBe('from .env file');
    expect(sourceLabel({}, 'a')).toBe('…');
  });
  it('summarises an import with "none" for empty lists', () => {
    expect(importSummary({ imported: [], already: ['minimax', 'polygon'], absent: [] })).toEqual([
      ['imported:', 'none'],
      [' · already saved:', 'minimax, polygon'],
      [' · absent:', 'none'],
    ]);
  });
});

describe('chat texts', () => {
  it('appends deltas by kind', () => {
    let s = appendDelta(IDLE_STREAM, 'content', 'Hi');
    s = appendDelta(s, 'reasoning', 'hm');
    s = appendDelta(s, 'other', 'x');
    expect(s).toMatchObject({ content: 'Hi', reasoning: 'hm' });
  });
  it('words the notices and titles', () => {
    expect(errorNotice('aborted', 'aborted')).toBeNull();
    expect(errorNotice('missing_key', 'missing_key')).toBe('No MiniMax key saved — add one in Settings to chat.');
    expect(errorNotice('bad_key', 'bad_key: 401')).toBe('Chat failed (bad_key): bad_key: 401');
    expect(appliedNotice('Added AMD', '')).toBe('Added AMD');
    expect(appliedNotice('Added AMD', 'remove AMD')).toBe('Added AMD — to reverse: remove AMD');
    expect(actionTitle('follow_remove_many')).toBe('⚡ follow remove_many');
  });
  it('adds a message only once by id', () => {
    const list = [{ id: 1 }];
    expect(withMessage(list, { id: 1 })).toBe(list);
    expect(withMessage(list, { id: 2 })).toEqual([{ id: 1 }, { id: 2 }]);
  });
});

describe('tour layout', () => {
  const win = { width: 1000, height: 800 };
  it('puts the spotlight 8 px around the target and the callout below it', () => {
    const { spot, callout } = tourLayout({ top: 100, left: 400, width: 200, height: 50 }, win);
    expect(spot).toEqual({ top: 92, left: 392, width: 216, height: 66 });
    expect(callout).toEqual({ top: 162, left: 330 });
  });
  it('goes above when 200 px or less remain below, never past the edges', () => {
    // 800 - (538 + 50 + 12) = 200: not more than 200, so above.
    expect(tourLayout({ top: 538, left: 0, width: 40, height: 50 }, win).callout).toEqual({ top: 336, left: 12 });
    expect(tourLayout({ top: 537, left: 0, width: 40, height: 50 }, win).callout.top).toBe(599);
    expect(tourLayout({ top: 100, left: 700, width: 600, height: 700 }, win).callout).toEqual({ top: 12, left: 648 });
  });
  it('centres the callout without a target', () => {
    expect(tourLayout(null, win)).toEqual({ spot: null, callout: { top: 300, left: 330 } });
  });
});
