import { useState } from 'react';
import { api } from '../bridge.js';
import { DEFAULT_ACTIVE } from '../nodes.js';
import NodeField from './NodeField.jsx';
import TickerModule from './TickerModule.jsx';
import PhaseLine from './PhaseLine.jsx';
import CensusStrip from './CensusStrip.jsx';
import { ConfidenceCard, TapeCard } from './RailCards.jsx';
import WatchlistCard from './WatchlistCard.jsx';
import FiveMinuteCard from './FiveMinuteCard.jsx';
import { FullTickerTable, ReadinessCard, SectorTable } from './Tables.jsx';

export default function ScanView({ snapshot, followRows, setFollowRows }) {
  const [selected, setSelected] = useState(null);
  const [active, setActive] = useState(() => new Set(DEFAULT_ACTIVE));

  if (!snapshot) {
    return (
      <section className="stage">
        <div className="card">
          <div className="hint">Waiting for the first market-data snapshot…</div>
        </div>
      </section>
    );
  }

  const toggleState = (state) =>
    setActive((prev) => {
      const next = new Set(prev);
      if (next.has(state)) next.delete(state);
      else next.add(state);
      return next;
    });

  const followAddQuiet = (ticker) =>
    api.followAdd(ticker).then(
      (rows) => setFollowRows(rows),
      () => {},
    );

  const tickers = snapshot.tickers ?? [];
  const selectedRow = selected ? tickers.find((r) => r.ticker === selected) : undefined;
  const selectedCard = selected ? snapshot.states?.[selected] : undefined;

  return (
    <>
      <aside className="rail">
        <ConfidenceCard confidence={snapshot.confidence} />
        <TapeCard tape={snapshot.tape} />
        <WatchlistCard tickers={tickers} followRows={followRows} setFollowRows={setFollowRows} />
      </aside>
      <section className="stage">
        <PhaseLine snapshot={snapshot} />
        <CensusStrip census={snapshot.census ?? []} active={active} onToggle={toggleState} />
        <NodeField snapshot={snapshot} activeStates={active} onSelect={setSelected} onFollowAdd={followAddQuiet} />
        {selected && (
          <TickerModule ticker={selected} row={selectedRow} card={selectedCard} onClose={() => setSelected(null)} />
        )}
        <FiveMinuteCard view={snapshot.five_m} />
        <ReadinessCard rows={snapshot.readiness ?? []} />
        <SectorTable tickers={tickers} extra={snapshot.sector_extra ?? []} />
        <FullTickerTable tickers={tickers} />
      </section>
    </>
  );
}
