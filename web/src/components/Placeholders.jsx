// Screens that the dashboard/settings/assistant work fills in; kept minimal so the frame is whole.
export function Dashboard() {
  return (
    <div className="card">
      <h2>Dashboard</h2>
      <div className="hint">The dashboard is not available in this build yet.</div>
    </div>
  );
}

export function Settings() {
  return (
    <div className="card">
      <h2>Settings</h2>
      <div className="hint">Settings are not available in this build yet.</div>
    </div>
  );
}

export function AssistantPanel() {
  return (
    <div className="card">
      <h2>Agent</h2>
      <div className="hint">The assistant is not available in this build yet.</div>
    </div>
  );
}

export function SetupWizard() {
  return null;
}

export function Tour() {
  return null;
}
