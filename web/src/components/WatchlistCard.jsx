import { useEffect, useState } from 'react';
import { api } from '../bridge.js';
import { fixed } from '../format.js';
import { isDollarMode, toggledConfig, watchChange } from '../watchlist.js';
import { useRevealOnChange } from './useRevealOnChange.js';

export default function WatchlistCard({ tickers, followRows, setFollowRows }) {
  const [config, setConfig] = useState(null);
  const [text, setText] = useState('');
  const [error, setError] = useState(null);
  const errorRef = useRevealOnChange(error);

  useEffect(() => {
    let live = true;
    api.configGet().then(
      (c) => live && c && setConfig(c),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const dollar = isDollarMode(config);

  const toggleMode = () => {
    if (!config) return;
    api.configSet(toggledConfig(config)).then(
      (c) => c && setConfig(c),
      () => {},
    );
  };

  const remove = (ticker) => {
    setError(null);
    api.followRemove(ticker).then(
      (rows) => setFollowRows(rows),
      (e) => setError(String(e)),
    );
  };

  const add = () => {
    if (text.trim() === '') return;
    setError(null);
    const typed = text;
    api.followAdd(typed).then(
      (rows) => {
        setFollowRows(rows);
        setText('');
      },
      (e) => setError(String(e)),
    );
  };

  return (
    <div className="card" data-testid="watchlist">
      <div className="card-head">
        <h2>Watchlist</h2>
        <button className="secondary mode-toggle" onClick={toggleMode}>
          {dollar ? '$' : '%'}
        </button>
      </div>
      <div style={{ marginTop: 8 }}>
        {followRows.map((f) => {
          const row = tickers.find((r) => r.ticker === f.ticker);
          const change = watchChange(row, dollar);
          return (
            <div className="watch-line" key={f.ticker} data-ticker={f.ticker}>
              <span>{f.ticker}</span>
              <span>{fixed(row?.current)}</span>
              <span className="chg" style={{ color: change.color }}>
                {change.text}
              </span>
              <button
                disabled={f.load_bearing === true}
                title={
                  f.load_bearing === true
                    ? 'Load-bearing (benchmark/sector reference) — cannot remove'
                    : 'Remove from follow list'
                }
                onClick={() => remove(f.ticker)}
              >
                −
              </button>
            </div>
          );
        })}
      </div>
      <div className="row watch-add">
        <input
          placeholder="add ticker…"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') add();
          }}
        />
        <button className="primary" onClick={add}>
          +
        </button>
        {error && (
          <span className="hint watch-error" ref={errorRef} style={{ color: 'var(--amber)' }}>
            {error}
          </span>
        )}
      </div>
    </div>
  );
}
