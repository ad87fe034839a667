import Marquee from './Marquee.jsx';

const TABS = [
  ['scanner', '⚡ SCAN'],
  ['dashboard', '▤ DASH'],
  ['settings', '⚙'],
];

export default function TopBar({ tab, onTab, marqueeRows, marketHours, agentOpen, onToggleAgent }) {
  return (
    <header className="topbar">
      <nav className="brand-tabs glass" data-tour="nav">
        {TABS.map(([id, label]) => (
          <button key={id} className={tab === id ? 'active' : ''} onClick={() => onTab(id)}>
            {label}
          </button>
        ))}
      </nav>
      <Marquee rows={marqueeRows} marketHours={marketHours} />
      <button
        className={agentOpen ? 'chat-toggle open' : 'chat-toggle'}
        title="Agent"
        data-tour="chat"
        onClick={onToggleAgent}
      >
        {agentOpen ? '»' : '«'}
      </button>
    </header>
  );
}
