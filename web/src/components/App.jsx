import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api, onDataChanged, onScanState } from '../bridge.js';
import { AppContext } from '../context.js';
import { marqueeRows } from '../marquee.js';
import { STORAGE_KEYS } from '../storage.js';
import TopBar from './TopBar.jsx';
import ScanView from './ScanView.jsx';
import DashboardTabs from './dashboard/DashboardTabs.jsx';
import SettingsScreen from './settings/SettingsScreen.jsx';
import AssistantPanel from './assistant/AssistantPanel.jsx';
import SetupWizard from './wizard/SetupWizard.jsx';
import GuidedTour from './wizard/GuidedTour.jsx';

export default function App() {
  const [tab, setTab] = useState('scanner');
  const [agentOpen, setAgentOpen] = useState(false);
  const [snapshot, setSnapshot] = useState(null);
  const [followRows, setFollowRows] = useState([]);
  const [wizardOpen, setWizardOpen] = useState(false);
  const [tourOpen, setTourOpen] = useState(false);
  const [settingsFocus, setSettingsFocus] = useState(null);
  const started = useRef(false);

  useEffect(() => {
    // Strict mode runs effects twice in development; the start sequence belongs to the page load.
    if (started.current) return;
    started.current = true;
    api.scanGetState().then(
      (s) => {
        if (s !== null && s !== undefined) setSnapshot(s);
      },
      () => {},
    );
    onScanState((payload) => {
      if (payload !== null && payload !== undefined) setSnapshot(payload);
    });
    const loadFollowList = () =>
      api.followList().then(
        (rows) => setFollowRows(Array.isArray(rows) ? rows : []),
        () => {},
      );
    loadFollowList();
    // The assistant and the approval of a proposal change the stored list behind the page's back.
    onDataChanged((payload) => {
      if (payload && payload.scope === 'follow') loadFollowList();
    });
    if (localStorage.getItem(STORAGE_KEYS.setupDone) !== '1') setWizardOpen(true);
  }, []);

  const ctx = useMemo(
    () => ({
      goToSettings: (focus) => {
        setSettingsFocus(focus ?? null);
        setTab('settings');
      },
      startTour: () => {
        setTab('scanner');
        setTourOpen(true);
      },
      startSetup: () => setWizardOpen(true),
    }),
    [],
  );

  const onWizardDone = useCallback((startTour) => {
    setWizardOpen(false);
    if (startTour === true) {
      setTab('scanner');
      setTourOpen(true);
    }
  }, []);

  return (
    <AppContext.Provider value={ctx}>
      <div className="app">
        <TopBar
          tab={tab}
          onTab={setTab}
          marqueeRows={marqueeRows(snapshot, followRows)}
          marketHours={snapshot?.market_hours === true}
          agentOpen={agentOpen}
          onToggleAgent={() => setAgentOpen((o) => !o)}
        />
        <main className="workspace">
          {tab === 'scanner' && <ScanView snapshot={snapshot} followRows={followRows} setFollowRows={setFollowRows} />}
          {tab === 'dashboard' && (
            <section className="stage">
              <DashboardTabs />
            </section>
          )}
          {tab === 'settings' && (
            <section className="stage">
              <SettingsScreen focus={settingsFocus} />
            </section>
          )}
          {agentOpen && (
            <aside className="agent-panel">
              <AssistantPanel uiContext={{ view: tab, selected: null }} />
            </aside>
          )}
        </main>
      </div>
      {wizardOpen && <SetupWizard onDone={onWizardDone} />}
      {tourOpen && <GuidedTour onClose={() => setTourOpen(false)} />}
    </AppContext.Provider>
  );
}
