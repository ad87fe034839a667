import { useState } from 'react';
import { DASH_TABS, LEVEL_COLUMNS, MISSING_HINTS, STRUCTURE_COLUMNS } from '../../dashboard.js';
import TradeIntakeScreen from '../intake/TradeIntakeScreen.jsx';
import CsvCard from './CsvCard.jsx';
import PipelineCard from './PipelineCard.jsx';
import '../../screens.css';

function TabContent({ tab }) {
  switch (tab) {
    case 'structure':
      return (
        <>
          <PipelineCard />
          <CsvCard
            prefix="premarket_prep"
            title="Bias ladder & structure (premarket)"
            missingHint={MISSING_HINTS.structure}
            columns={STRUCTURE_COLUMNS}
          />
        </>
      );
    case 'levels':
      return (
        <CsvCard
          prefix="premarket_prep"
          title="Premarket price levels & liquidity"
          missingHint={MISSING_HINTS.levels}
          columns={LEVEL_COLUMNS}
        />
      );
    case 'post':
      return (
        <>
          <PipelineCard />
          <CsvCard prefix="post_session" title="Post-session review" missingHint={MISSING_HINTS.post} />
        </>
      );
    case 'research':
      return (
        <>
          <PipelineCard />
          <CsvCard prefix="vix_context" title="VIX context" missingHint={MISSING_HINTS.vix} />
          <CsvCard prefix="breadth_context" title="Breadth context (all columns)" missingHint={MISSING_HINTS.breadth} />
        </>
      );
    case 'intake':
      return <TradeIntakeScreen />;
    default:
      return null;
  }
}

export default function DashboardTabs() {
  const [tab, setTab] = useState('structure');
  return (
    <div className="dashboard" data-testid="dashboard">
      <div className="dash-tabs">
        {DASH_TABS.map((t) => (
          <button key={t.id} className={tab === t.id ? 'active' : ''} data-tab={t.id} onClick={() => setTab(t.id)}>
            {t.label}
          </button>
        ))}
      </div>
      <TabContent key={tab} tab={tab} />
    </div>
  );
}
