import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { WEB_ROOT, launch, serve, shot } from './helpers.mjs';

// The Markdown view's renderer runs from source in the real browser, with the same packages the
// build bundles, so the sanitizer is checked against a real DOM.
let env;
let server;
let page;
const requests = [];

before(async () => {
  env = await launch();
  server = await serve([['/', WEB_ROOT]]);
  page = await env.context.newPage();
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(`${server.url}/tests/harness/markdown.html`);
  await page.waitForFunction(() => window.harnessReady === true);
});
after(async () => {
  await server?.close();
  await env?.close();
});

const render = (text) => page.evaluate((t) => window.render(t), text);

describe('markdown view', () => {
  it('renders model text with javascript links, raw HTML and images inert', async () => {
    await page.evaluate(() => {
      window.__pwned = 0;
    });
    const html = await render(
      [
        '# Plan',
        '[click me](javascript:window.__pwned=1) and [data](data:text/html,hi) and [rel](settings)',
        '<img src=x onerror="window.__pwned=2"> <script>window.__pwned=3</script> <a href="javascript:1">raw</a>',
        '![chart](http://127.0.0.1:9/remote.png)',
        '[docs](https://example.com/a?b=1) **bold** `code & <tag>`',
      ].join('\n\n'),
    );
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => window.__pwned), 0);
    const out = page.locator('#out');
    assert.equal(await out.locator('img, script, iframe, [onerror]').count(), 0);
    const hrefs = await out.locator('a').evaluateAll((as) => as.map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel]));
    assert.deepEqual(hrefs, [
      ['click me', null, '', ''],
      ['data', null, '', ''],
      ['rel', null, '', ''],
      ['docs', 'https://example.com/a?b=1', '_blank', 'noopener noreferrer'],
    ]);
    // Raw HTML shows as its characters.
    assert.match(await out.innerText(), /<img src=x onerror="window.__pwned=2"> <script>window.__pwned=3<\/script> <a href="javascript:1">raw<\/a>/);
    assert.equal(await out.locator('h1').innerText(), 'Plan');
    assert.equal(await out.locator('strong').innerText(), 'bold');
    assert.doesNotMatch(html, /remote\.png"|<img/);
    assert.equal(requests.filter((u) => u.includes('remote.png')).length, 0, 'no remote image was fetched');
    await out.locator('a', { hasText: 'click me' }).click();
    assert.equal(await page.evaluate(() => window.__pwned), 0);
    await shot(page, 'markdown-inert');
  });

  it('turns single line breaks into breaks and long blank runs into one paragraph break', async () => {
    const html = await render('one\ntwo\n\n\n\n\n\nthree');
    assert.equal(html.trim(), '<p>one<br>two</p>\n<p>three</p>');
    assert.equal(await render('a & b < c'), '<p>a &amp; b &lt; c</p>\n');
  });
});
