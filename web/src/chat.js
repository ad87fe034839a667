// Page-wide chat plumbing: the listeners live for the page, the panel comes and goes, so events
// reach whichever panel drew last through chatBridge.
import { onChatActionApplied, onChatDelta, onChatDone, onChatError } from './bridge.js';

export const IDLE_STREAM = { active: false, requestId: null, content: '', reasoning: '' };

export const CLEAR_CONFIRM = 'Clear the whole conversation? This cannot be undone.';

const inert = {
  setStream: () => {},
  setMessages: () => {},
  refreshPending: () => {},
  notify: () => {},
  streamId: () => null,
};

export const chatBridge = { ...inert };

// Deltas of requests that are not the shown stream, by request id.
export const pendingDeltas = new Map();

// Turns that already ended; a send that returns after its own turn ended starts no stream.
export const finishedRequests = new Set();

export function pointChatBridge(ops) {
  Object.assign(chatBridge, ops);
}

export function releaseChatBridge(owner) {
  if (chatBridge.owner === owner) Object.assign(chatBridge, inert, { owner: undefined });
}

export function takePendingDeltas(requestId) {
  const entry = pendingDeltas.get(requestId);
  pendingDeltas.delete(requestId);
  return entry ?? { content: '', reasoning: '' };
}

export function appendDelta(stream, kind, text) {
  const piece = String(text ?? '');
  if (kind === 'content') return { ...stream, content: stream.content + piece };
  if (kind === 'reasoning') return { ...stream, reasoning: stream.reasoning + piece };
  return stream;
}

export const withMessage = (messages, message) =>
  message && messages.some((m) => m.id === message.id) ? messages : message ? [...messages, message] : messages;

export function errorNotice(code, message) {
  if (code === 'aborted') return null;
  if (code === 'missing_key') return 'No MiniMax key saved — add one in Settings to chat.';
  return `Chat failed (${code}): ${message}`;
}

export const appliedNotice = (summary, undo) =>
  undo !== null && undo !== undefined && undo !== '' ? `${summary} — to reverse: ${undo}` : String(summary ?? '');

export const actionTitle = (actionType) => `⚡ ${String(actionType ?? '').replace('_', ' ')}`;

let registered = false;

export function registerChatListeners() {
  if (registered) return;
  registered = true;
  onChatDelta((p) => {
    if (!p) return;
    const id = p.request_id;
    if (id !== null && id !== undefined && id === chatBridge.streamId()) {
      chatBridge.setStream((s) => (s.requestId === id ? appendDelta(s, p.kind, p.text) : s));
      return;
    }
    const entry = pendingDeltas.get(id) ?? { content: '', reasoning: '' };
    if (p.kind === 'content') entry.content += String(p.text ?? '');
    else entry.reasoning += String(p.text ?? '');
    pendingDeltas.set(id, entry);
  });
  onChatDone((p) => {
    if (!p) return;
    pendingDeltas.delete(p.request_id);
    finishedRequests.add(p.request_id);
    chatBridge.setMessages((list) => withMessage(list, p.message));
    if (p.request_id === chatBridge.streamId()) chatBridge.setStream(IDLE_STREAM);
    chatBridge.refreshPending();
  });
  onChatError((p) => {
    if (!p) return;
    pendingDeltas.delete(p.request_id);
    finishedRequests.add(p.request_id);
    if (p.request_id === chatBridge.streamId()) chatBridge.setStream(IDLE_STREAM);
    const notice = errorNotice(p.code, p.message);
    if (notice !== null) chatBridge.notify(notice);
  });
  onChatActionApplied((p) => {
    if (!p) return;
    chatBridge.notify(appliedNotice(p.summary, p.undo));
  });
}
