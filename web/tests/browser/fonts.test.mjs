// Every character the page's sources can draw has an installed font: one without draws as an
// empty box. Asks fontconfig, as WebKit's fallback does.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { WEB_ROOT } from './helpers.mjs';

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? sourceFiles(join(dir, e.name)) : /\.(jsx?|css|html)$/.test(e.name) ? [join(dir, e.name)] : [],
  );
}

// The code-point ranges of every installed font, as fontconfig lists them ("20-7e a0-1a9 24d8 …").
function installedRanges() {
  const text = execFileSync('fc-list', ['--format', '%{charset}\n'], { encoding: 'utf8' });
  return text.split(/\s+/).filter(Boolean).map((r) => {
    const [lo, hi = lo] = r.split('-').map((h) => parseInt(h, 16));
    return [lo, hi];
  });
}

describe('fonts', () => {
  it('covers every character in the page sources', () => {
    const chars = new Set();
    for (const file of [...sourceFiles(join(WEB_ROOT, 'src')), join(WEB_ROOT, 'index.html')])
      for (const c of readFileSync(file, 'utf8')) if (c.codePointAt(0) > 0x20) chars.add(c.codePointAt(0));
    // Variation selectors and joiners only pick a form of the character before them.
    const drawn = [...chars].filter((cp) => !(cp >= 0xfe00 && cp <= 0xfe0f) && cp !== 0x200d);
    const ranges = installedRanges();
    const missing = drawn.filter((cp) => !ranges.some(([lo, hi]) => cp >= lo && cp <= hi)).map((cp) => `${String.fromCodePoint(cp)} U+${cp.toString(16).toUpperCase().padStart(4, '0')}`);
    assert.deepEqual(missing, []);
  });
});
