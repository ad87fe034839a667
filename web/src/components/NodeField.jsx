import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  START_WIDTH,
  breathDelayMs,
  buildNodes,
  clampPos,
  grid,
  layoutNodes,
  nodeTitle,
  toFractions,
} from '../nodes.js';
import { loadPositions, savePositions } from '../storage.js';

function FollowBox({ onFollowAdd }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const inputRef = useRef(null);

  useEffect(() => {
    if (open) inputRef.current?.focus();
  }, [open]);

  const submit = () => {
    const t = text.trim();
    if (t !== '') onFollowAdd(t.toUpperCase());
    setText('');
    setOpen(false);
  };

  if (!open)
    return (
      <div className="follow-box">
        <button className="secondary" onClick={() => setOpen(true)}>
          Follow List +
        </button>
      </div>
    );
  return (
    <div className="follow-box">
      <input
        ref={inputRef}
        placeholder="ticker"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') submit();
          else if (e.key === 'Escape') setOpen(false);
        }}
      />
      <button className="primary" onClick={submit}>
        +
      </button>
    </div>
  );
}

export default function NodeField({ snapshot, activeStates, onSelect, onFollowAdd }) {
  const fieldRef = useRef(null);
  const dragRef = useRef(null);
  const [positions, setPositions] = useState(loadPositions);
  const positionsRef = useRef(positions);
  const [width, setWidth] = useState(START_WIDTH);

  useLayoutEffect(() => {
    const el = fieldRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    const ro = new ResizeObserver((entries) => {
      const w = Math.round(entries[entries.length - 1].contentRect.width);
      if (w > 0) setWidth(w);
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const nodes = buildNodes(snapshot, activeStates);
  const layout = layoutNodes(snapshot, nodes, positions, width);
  const tickerCount = (snapshot?.tickers ?? []).length;

  const pointerIn = (e) => {
    const rect = fieldRef.current.getBoundingClientRect();
    return { x: e.clientX - rect.left - fieldRef.current.clientLeft, y: e.clientY - rect.top - fieldRef.current.clientTop };
  };

  const onPointerDown = (node) => (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const p = pointerIn(e);
    dragRef.current = { ticker: node.ticker, size: node.size, dx: p.x - node.x, dy: p.y - node.y, moved: false };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    e.preventDefault();
  };

  const onPointerMove = (e) => {
    const drag = dragRef.current;
    if (!drag) return;
    drag.moved = true;
    const p = pointerIn(e);
    const { height } = grid(width, tickerCount);
    const pos = clampPos(p.x - drag.dx, p.y - drag.dy, drag.size, width, height);
    const next = { ...positionsRef.current, [drag.ticker]: toFractions(pos.x, pos.y, drag.size, width, height) };
    positionsRef.current = next;
    setPositions(next);
  };

  const onPointerUp = (e) => {
    const drag = dragRef.current;
    if (!drag) return;
    dragRef.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    savePositions(positionsRef.current);
    if (!drag.moved) onSelect(drag.ticker);
  };

  return (
    <div className="field" ref={fieldRef} data-tour="field" data-testid="field" style={{ height: layout.height }}>
      <FollowBox onFollowAdd={onFollowAdd} />
      {layout.nodes.length === 0 && (
        <div className="field-empty hint">
          No nodes for the selected states — toggle the filter chips above, or wait for tickers to approach their
          opening range.
        </div>
      )}
      {layout.nodes.map((n, i) => (
        <div
          key={n.ticker}
          className="node"
          data-ticker={n.ticker}
          title={nodeTitle(n)}
          style={{
            left: n.x,
            top: n.y,
            width: n.size,
            height: n.size,
            color: n.color,
            zIndex: i + 1,
            animationDelay: `${breathDelayMs(n.ticker)}ms`,
          }}
          onPointerDown={onPointerDown(n)}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerUp}
        >
          <span className="n-arrow">{n.arrow}</span>
          <span className="n-sym">{n.ticker}</span>
          <span className="n-score">{n.score}</span>
        </div>
      ))}
    </div>
  );
}
