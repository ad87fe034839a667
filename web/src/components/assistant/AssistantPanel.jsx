import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { api } from '../../bridge.js';
import {
  CLEAR_CONFIRM,
  IDLE_STREAM,
  actionTitle,
  finishedRequests,
  pointChatBridge,
  registerChatListeners,
  releaseChatBridge,
  takePendingDeltas,
  withMessage,
} from '../../chat.js';
import { hasCredentials } from '../../credentials.js';
import MarkdownView from '../MarkdownView.jsx';
import FeatureGate from '../settings/FeatureGate.jsx';
import { useCredentialStatus } from '../settings/useCredentialStatus.js';
import { useFollowBottom } from '../useFollowBottom.js';
import '../../screens.css';

function Bubble({ message }) {
  const role = message.role;
  const reasoning = typeof message.reasoning === 'string' ? message.reasoning : '';
  return (
    <div className={`bubble-wrap ${role}`} data-id={message.id}>
      <div className="bubble-role">{role}</div>
      {reasoning !== '' && (
        <details className="thinking">
          <summary>thinking</summary>
          <div className="thinking-text">{reasoning}</div>
        </details>
      )}
      <div className={`bubble ${role}`}>
        {role === 'assistant' ? <MarkdownView text={message.content ?? ''} /> : message.content}
      </div>
    </div>
  );
}

function LiveBubble({ stream }) {
  return (
    <div className="bubble-wrap assistant live-wrap">
      <div className="bubble-role">
        agent
        {stream.content === '' && <span className="hint"> thinking…</span>}
      </div>
      {stream.reasoning !== '' && (
        <details className="thinking" open>
          <summary>thinking</summary>
          <div className="thinking-text">{stream.reasoning}</div>
        </details>
      )}
      <div className="bubble assistant live">
        {stream.content !== '' ? (
          <MarkdownView text={stream.content} />
        ) : stream.reasoning !== '' ? (
          'working through it'
        ) : (
          'thinking'
        )}
        <span className="cursor" />
      </div>
    </div>
  );
}

export default function AssistantPanel({ uiContext }) {
  const status = useCredentialStatus();
  const [messages, setMessages] = useState([]);
  const [pending, setPending] = useState([]);
  const [stream, setStreamState] = useState(IDLE_STREAM);
  const [notice, setNotice] = useState(null);
  const [input, setInput] = useState('');
  const streamRef = useRef(IDLE_STREAM);
  const owner = useRef({});

  // The events read the stream id between draws, so it is kept beside the state, never behind it.
  const setStream = (next) => {
    const value = typeof next === 'function' ? next(streamRef.current) : next;
    streamRef.current = value;
    setStreamState(value);
  };
  const refreshPending = () =>
    api.chatActionsPending().then(
      (list) => setPending(Array.isArray(list) ? list : []),
      () => {},
    );

  // After every draw, so the page-wide listeners always act on the newest panel.
  useLayoutEffect(() => {
    pointChatBridge({
      owner: owner.current,
      setStream,
      setMessages,
      refreshPending,
      notify: setNotice,
      streamId: () => streamRef.current.requestId,
    });
  });

  useEffect(() => {
    registerChatListeners();
    api.chatHistory().then(
      (list) => Array.isArray(list) && setMessages(list),
      () => {},
    );
    refreshPending();
    const me = owner.current;
    return () => releaseChatBridge(me);
  }, []);

  const chatList = useFollowBottom([messages, stream.active, stream.content, stream.reasoning]);

  const send = () => {
    const text = input.trim();
    if (text === '' || streamRef.current.active) return;
    setInput('');
    setNotice(null);
    api.chatSend(text, uiContext).then(
      (r) => {
        const id = r?.request_id ?? null;
        const early = takePendingDeltas(id);
        if (finishedRequests.has(id)) {
          // The turn ended before its send returned: its reply is already listed.
          setMessages((list) => [...withMessage(list, r?.user_message)].sort((a, b) => a.id - b.id));
          return;
        }
        setMessages((list) => withMessage(list, r?.user_message));
        setStream({ active: true, requestId: id, content: early.content, reasoning: early.reasoning });
      },
      (e) => {
        setNotice(String(e));
        setInput(text);
      },
    );
  };

  const stop = () => {
    const id = streamRef.current.requestId;
    if (id !== null) api.chatCancel(id).catch(() => {});
    setStream(IDLE_STREAM);
  };

  const clear = () => {
    if (!window.confirm(CLEAR_CONFIRM)) return;
    api.chatClear().then(
      () => {
        setMessages([]);
        setPending([]);
      },
      () => {},
    );
  };

  const approve = (id) =>
    api
      .chatApprove(id)
      .then(
        (text) => setNotice(String(text ?? '')),
        (e) => setNotice(String(e)),
      )
      .then(refreshPending);
  const reject = (id) => api.chatReject(id).then(refreshPending, refreshPending);

  if (!hasCredentials(status, ['minimax'])) {
    return (
      <div className="assistant" data-testid="assistant">
        <div className="assistant-head">
          <b>Agent</b>
        </div>
        <FeatureGate
          title="Research assistant is off"
          message="The in-app agent needs a MiniMax API key to read the live screen and answer questions. Add one and it turns on immediately — no restart."
          focus="minimax"
        />
      </div>
    );
  }

  return (
    <div className="assistant" data-testid="assistant">
      <div className="assistant-head">
        <b>Agent</b>
        <button className="secondary" onClick={clear}>
          Clear
        </button>
      </div>
      <div className="chat-list" ref={chatList.ref} onScroll={chatList.onScroll}>
        {messages.map((m) => (
          <Bubble key={m.id} message={m} />
        ))}
        {stream.active && <LiveBubble stream={stream} />}
      </div>
      {pending.length > 0 && (
        <div className="approvals">
          {pending.map((a) => (
            <div className="approval-card" key={a.id} data-action={a.id}>
              <div className="approval-title">{actionTitle(a.action_type)}</div>
              <div className="hint">{a.summary}</div>
              <div className="row">
                <button className="primary" onClick={() => approve(a.id)}>
                  Approve
                </button>
                <button className="secondary" onClick={() => reject(a.id)}>
                  Reject
                </button>
              </div>
            </div>
          ))}
        </div>
      )}
      {notice !== null && <div className="chat-notice">{notice}</div>}
      <div className="chat-input">
        <textarea
          rows={1}
          placeholder="Ask about the screen…"
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              if (!streamRef.current.active) send();
            }
          }}
        />
        {stream.active ? (
          <button className="send-stop" title="Stop" onClick={stop}>
            ■
          </button>
        ) : (
          <button className="send-stop" title="Send" onClick={send}>
            ➤
          </button>
        )}
      </div>
    </div>
  );
}
