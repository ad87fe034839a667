import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answer, answerWith, calls, openPage, push, scrollBoxBy, scrollPlace, shot, waitFor } from './helpers.mjs';
import { env, useBuiltPage, withServer } from './built-page.mjs';
import { snapshot } from './fixtures.mjs';
import { KEYRING, secrets } from './screen-fixtures.mjs';

useBuiltPage();

const HISTORY = [
  { id: 1, role: 'user', content: 'What is NVDA doing?', reasoning: null, created_at: 1765800000000 },
  {
    id: 2,
    role: 'assistant',
    content: '**NVDA** is breaking out.\n\n\n\n\nAbove the range <b>now</b>.',
    reasoning: 'Looked at the snapshot.',
    created_at: 1765800001000,
  },
];
const PENDING = [
  { id: 3, action_type: 'follow_remove', summary: 'Remove TSLA from the follow list', status: 'pending' },
  { id: 4, action_type: 'follow_add', summary: 'Add SMCI to the follow list', status: 'pending' },
];

function table(over = {}) {
  return {
    scan_get_state: { value: snapshot() },
    follow_list: { value: [] },
    config_get: { value: { pct_mode: 'percent', tape_summary_mode: 'deterministic' } },
    secret_status: { value: secrets({ minimax: KEYRING }) },
    chat_history: { value: HISTORY },
    chat_actions_pending: { value: PENDING },
    chat_send: { defer: true },
    chat_cancel: { value: null },
    chat_clear: { value: null },
    chat_approve: { value: 'Removed TSLA — to reverse: add TSLA.' },
    chat_reject: { value: null },
    ...over,
  };
}

async function openPanel(url, over) {
  const page = await openPage(env, url, table(over));
  await page.locator('.chat-toggle').click();
  await page.locator('.assistant .chat-input').waitFor();
  await waitFor(async () => (await calls(page, 'chat_actions_pending')).length === 1, 'panel loaded');
  return page;
}

const input = (page) => page.locator('.chat-input textarea');
const sendButton = (page) => page.locator('.send-stop');
const live = (page) => page.locator('.bubble.live');
const notice = (page) => page.locator('.chat-notice');
const sent = (id, content) => ({ ok: true, value: { request_id: id, user_message: { id: Number(id.split('-')[2]), role: 'user', content } } });

async function ask(page, text) {
  await input(page).fill(text);
  await input(page).press('Enter');
}

describe('assistant panel', () => {
  it('draws history and keeps deltas that arrive before the send returns', () =>
    withServer(async (url) => {
      const page = await openPanel(url);
      await page.locator('.bubble-wrap[data-id="2"]').waitFor();
      assert.deepEqual(await calls(page, 'chat_history'), [{ cmd: 'chat_history', args: {} }]);
      assert.equal(await page.locator('.bubble.assistant .md strong').innerText(), 'NVDA');
      assert.equal(await page.locator('.bubble.assistant .md b').count(), 0, 'HTML in a reply is text');
      assert.equal(await page.locator('.bubble.assistant .md p').count(), 2, 'five newlines collapse to one break');
      assert.equal(await page.locator('.bubble-wrap.assistant details.thinking summary').innerText(), 'thinking');
      assert.equal(await page.locator('.bubble-wrap.user details').count(), 0);
      assert.deepEqual(await page.locator('.approval-title').allInnerTexts(), ['⚡ follow remove', '⚡ follow add']);
      assert.equal(await sendButton(page).getAttribute('title'), 'Send');

      await ask(page, '   ');
      assert.equal((await calls(page, 'chat_send')).length, 0, 'blanks send nothing');
      await ask(page, '  why is TSLA failing?  ');
      assert.equal(await input(page).inputValue(), '');
      assert.deepEqual((await calls(page, 'chat_send')).map((c) => c.args), [
        { text: 'why is TSLA failing?', uiContext: { view: 'scanner', selected: null } },
      ]);
      // The core streams before the send's answer reaches the page.
      await push(page, 'chat:delta', { request_id: 'req-9-7', text: 'Checking the tape. ', kind: 'reasoning' });
      await push(page, 'chat:delta', { request_id: 'req-9-7', text: 'TSLA broke ', kind: 'content' });
      await push(page, 'chat:delta', { request_id: 'req-other', text: 'not ours', kind: 'content' });
      await answer(page, 'chat_send', sent('req-9-7', 'why is TSLA failing?'));
      await live(page).waitFor();
      assert.match(await live(page).innerText(), /^TSLA broke/);
      assert.equal(await page.locator('.live-wrap details[open] .thinking-text').textContent(), 'Checking the tape. ');
      assert.equal(await sendButton(page).getAttribute('title'), 'Stop');
      assert.equal(await sendButton(page).innerText(), '■');
      await push(page, 'chat:delta', { request_id: 'req-9-7', text: 'its range low.', kind: 'content' });
      await waitFor(async () => /TSLA broke its range low\./.test(await live(page).innerText()), 'later delta');
      await ask(page, 'second?');
      assert.equal((await calls(page, 'chat_send')).length, 1, 'no send during a stream');
      assert.equal(await input(page).inputValue(), 'second?', 'Enter inserts no newline');
      await shot(page, 'assistant-streaming');

      const pendingReads = (await calls(page, 'chat_actions_pending')).length;
      const done = { id: 8, role: 'assistant', content: 'TSLA broke its range low.', reasoning: 'Checking the tape.' };
      await push(page, 'chat:done', { request_id: 'req-9-7', message: done, pending: 0, applied: 0 });
      await page.locator('.bubble-wrap[data-id="8"]').waitFor();
      assert.equal(await live(page).count(), 0);
      await waitFor(async () => (await calls(page, 'chat_actions_pending')).length === pendingReads + 1, 'pending reloaded');
      await push(page, 'chat:done', { request_id: 'req-9-7', message: done, pending: 0, applied: 0 });
      assert.equal(await page.locator('.bubble-wrap[data-id="8"]').count(), 1, 'a known id adds nothing');
      assert.deepEqual(
        await page.locator('.bubble-wrap').evaluateAll((els) => els.map((e) => e.dataset.id)),
        ['1', '2', '7', '8'],
      );
      assert.deepEqual(page.errors, []);
    }));

  it('follows the streaming reply at the end of a long conversation until the reader scrolls up', () =>
    withServer(async (url) => {
      const long = Array.from({ length: 30 }, (_, i) => ({ id: i + 1, role: i % 2 ? 'assistant' : 'user', content: `message ${i + 1}`, reasoning: null }));
      const page = await openPanel(url, { chat_history: { value: long } });
      const list = page.locator('.chat-list');
      await page.locator('.bubble-wrap[data-id="30"]').waitFor();
      assert.equal((await scrollPlace(list)).overflows, true);
      assert.ok((await scrollPlace(list)).fromEnd < 1, 'opens at the newest message');
      await ask(page, 'and now?');
      await answer(page, 'chat_send', sent('req-9-31', 'and now?'));
      await live(page).waitFor();
      await push(page, 'chat:delta', { request_id: 'req-9-31', text: 'line\n\n'.repeat(12), kind: 'content' });
      await waitFor(async () => (await scrollPlace(list)).fromEnd < 1, 'the growing reply stays in view');
      await scrollBoxBy(page, list, -300);
      const held = (await scrollPlace(list)).top;
      await push(page, 'chat:delta', { request_id: 'req-9-31', text: 'more\n\n'.repeat(12), kind: 'content' });
      await waitFor(async () => /more/.test(await live(page).innerText()), 'later delta');
      assert.equal((await scrollPlace(list)).top, held, 'a reader who scrolled up stays put');
      assert.deepEqual(page.errors, []);
    }));

  it('stops a stream, words each notice and restores a refused question', () =>
    withServer(async (url) => {
      const page = await openPanel(url);
      await ask(page, 'first');
      await answer(page, 'chat_send', sent('req-1-11', 'first'));
      await live(page).waitFor();
      assert.equal(await live(page).innerText(), 'thinking');
      assert.match(await page.locator('.live-wrap .bubble-role').innerText(), /agent\s+thinking…/i);
      await push(page, 'chat:delta', { request_id: 'req-1-11', text: 'hm', kind: 'reasoning' });
      await waitFor(async () => (await live(page).innerText()) === 'working through it', 'reasoning only');
      await sendButton(page).click();
      assert.equal(await live(page).count(), 0, 'the partial reply vanishes at once');
      assert.deepEqual((await calls(page, 'chat_cancel')).map((c) => c.args), [{ requestId: 'req-1-11' }]);
      await push(page, 'chat:error', { request_id: 'req-1-11', code: 'aborted', message: 'aborted' });
      assert.equal(await notice(page).count(), 0, 'a cancelled turn sets no notice');

      const cases = [
        [{ code: 'bad_key', message: 'bad_key: MiniMax rejected the key (401)' }, 'Chat failed (bad_key): bad_key: MiniMax rejected the key (401)'],
        [{ code: 'missing_key', message: 'missing_key' }, 'No MiniMax key saved — add one in Settings to chat.'],
        [{ code: 'timeout', message: 'timeout: no reply in 60s' }, 'Chat failed (timeout): timeout: no reply in 60s'],
      ];
      let n = 20;
      for (const [payload, text] of cases) {
        await ask(page, `q${n}`);
        await answer(page, 'chat_send', sent(`req-1-${n}`, `q${n}`));
        await live(page).waitFor();
        await push(page, 'chat:error', { request_id: `req-1-${n}`, ...payload });
        await waitFor(async () => (await notice(page).count()) === 1 && (await notice(page).innerText()) === text, text);
        assert.equal(await live(page).count(), 0);
        n += 1;
      }
      await push(page, 'chat:action_applied', { request_id: 'req-1-22', action: {}, summary: 'Added AMD to the follow list', undo: '' });
      await waitFor(async () => (await notice(page).innerText()) === 'Added AMD to the follow list', 'applied without undo');
      await push(page, 'chat:action_applied', { request_id: 'req-1-22', action: {}, summary: 'Added AMD', undo: 'remove AMD' });
      await waitFor(async () => (await notice(page).innerText()) === 'Added AMD — to reverse: remove AMD', 'applied with undo');

      await ask(page, 'refused');
      await answer(page, 'chat_send', { ok: false, error: 'chat runs lock poisoned' });
      await waitFor(async () => (await notice(page).innerText()) === 'chat runs lock poisoned', 'send refusal');
      assert.equal(await input(page).inputValue(), 'refused');
      assert.equal(await live(page).count(), 0);
    }));

  it('a turn that ends before its send returns leaves no stream running', () =>
    withServer(async (url) => {
      const page = await openPanel(url, { chat_history: { value: [] } });
      await ask(page, 'quick');
      await push(page, 'chat:done', { request_id: 'req-2-31', message: { id: 32, role: 'assistant', content: 'done already', reasoning: '' }, pending: 0, applied: 0 });
      await answer(page, 'chat_send', sent('req-2-31', 'quick'));
      await page.locator('.bubble-wrap[data-id="31"]').waitFor();
      assert.equal(await live(page).count(), 0);
      assert.equal(await sendButton(page).getAttribute('title'), 'Send');
      assert.deepEqual(await page.locator('.bubble-wrap').evaluateAll((els) => els.map((e) => e.dataset.id)), ['31', '32']);
    }));

  it('approves, rejects and clears with confirmation', () =>
    withServer(async (url) => {
      const page = await openPanel(url);
      await answerWith(page, 'chat_actions_pending', { value: [PENDING[1]] });
      await page.locator('.approval-card[data-action="3"]').getByText('Approve').click();
      await waitFor(async () => (await notice(page).count()) === 1, 'approval notice');
      assert.equal(await notice(page).innerText(), 'Removed TSLA — to reverse: add TSLA.');
      assert.deepEqual((await calls(page, 'chat_approve')).map((c) => c.args), [{ actionId: 3 }]);
      await waitFor(async () => (await page.locator('.approval-card').count()) === 1, 'list reloaded');

      await answerWith(page, 'chat_approve', { error: 'pending action 4 not found' });
      await page.locator('.approval-card[data-action="4"]').getByText('Approve').click();
      await waitFor(async () => (await notice(page).innerText()) === 'pending action 4 not found', 'approval refusal');
      await answerWith(page, 'chat_actions_pending', { value: [] });
      await page.locator('.approval-card[data-action="4"]').getByText('Reject').click();
      await waitFor(async () => (await page.locator('.approval-card').count()) === 0, 'rejected');
      assert.deepEqual((await calls(page, 'chat_reject')).map((c) => c.args), [{ actionId: 4 }]);

      const asked = [];
      page.once('dialog', (d) => {
        asked.push([d.type(), d.message()]);
        d.dismiss();
      });
      await page.locator('.assistant-head').getByText('Clear').click();
      await waitFor(async () => asked.length === 1, 'confirmation asked');
      assert.deepEqual(asked[0], ['confirm', 'Clear the whole conversation? This cannot be undone.']);
      assert.equal((await calls(page, 'chat_clear')).length, 0, 'dismissed: nothing cleared');
      page.once('dialog', (d) => d.accept());
      await page.locator('.assistant-head').getByText('Clear').click();
      await waitFor(async () => (await page.locator('.bubble-wrap').count()) === 0, 'cleared');
      assert.deepEqual(await calls(page, 'chat_clear'), [{ cmd: 'chat_clear', args: {} }]);
    }));

  it('shows the gate without a key, loads the conversation behind it and opens with the key', () =>
    withServer(async (url) => {
      const page = await openPage(env, url, table({ secret_status: { value: secrets() } }));
      await page.locator('.brand-tabs button').nth(1).click();
      await page.locator('.chat-toggle').click();
      const gate = page.locator('.feature-gate');
      await gate.waitFor();
      assert.equal(
        await gate.innerText(),
        '🔒\nResearch assistant is off\nThe in-app agent needs a MiniMax API key to read the live screen and answer questions. Add one and it turns on immediately — no restart.\nAdd in Settings',
      );
      await waitFor(async () => (await calls(page, 'chat_history')).length === 1, 'history behind the gate');
      await shot(page, 'assistant-gate');
      await answerWith(page, 'secret_status', { value: secrets({ minimax: KEYRING }) });
      await page.evaluate(() => window.dispatchEvent(new Event('halvorn:secrets-changed')));
      await page.locator('.bubble-wrap[data-id="2"]').waitFor();
      await ask(page, 'dash?');
      assert.deepEqual((await calls(page, 'chat_send'))[0].args.uiContext, { view: 'dashboard', selected: null });
      // Closing and reopening registers no second set of listeners: a delta lands once.
      await answer(page, 'chat_send', sent('req-3-40', 'dash?'));
      await page.locator('.chat-toggle').click();
      await page.locator('.chat-toggle').click();
      await page.locator('.bubble-wrap[data-id="2"]').waitFor();
      assert.equal(await live(page).count(), 0, 'a reopened panel starts idle');
      await ask(page, 'again');
      await answer(page, 'chat_send', sent('req-3-41', 'again'));
      await live(page).waitFor();
      await push(page, 'chat:delta', { request_id: 'req-3-41', text: 'once', kind: 'content' });
      await waitFor(async () => (await live(page).innerText()) === 'once', 'single delta');
    }));
});
