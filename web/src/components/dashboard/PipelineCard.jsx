import { useEffect, useState } from 'react';
import { api, listen } from '../../bridge.js';
import { JOB_BUTTONS, withClosingLine, withProgressLine } from '../../dashboard.js';
import { useFollowBottom } from '../useFollowBottom.js';

// Hears every job's lines, whoever started it: the buttons, another card or the daily auto-run.
export default function PipelineCard() {
  const [log, setLog] = useState([]);
  const [running, setRunning] = useState(null);
  const logBox = useFollowBottom([log]);

  useEffect(() => {
    let live = true;
    const offs = [];
    const on = (name, handler) =>
      listen(name, (record) => live && handler(record?.payload ?? {})).then((off) => {
        if (live) offs.push(off);
        else off();
      });
    on('job:log', (p) => setLog((l) => withProgressLine(l, p.line)));
    on('job:done', (p) => {
      setLog((l) => withClosingLine(l, `✓ ${p.summary}`));
      setRunning(null);
    });
    on('job:error', (p) => {
      setLog((l) => withClosingLine(l, `✗ ${p.error}`));
      setRunning(null);
    });
    return () => {
      live = false;
      offs.forEach((off) => off());
    };
  }, []);

  const start = (kind) => {
    const marker = { kind };
    setLog([]);
    setRunning(marker);
    api.jobRun(kind).then(
      () => {},
      (e) => {
        setLog((l) => withClosingLine(l, `✗ ${String(e)}`));
        setRunning(null);
      },
    );
  };

  return (
    <div className="card pipeline-card" data-testid="pipeline">
      <h2>Pipeline</h2>
      <div className="row" style={{ flexWrap: 'wrap' }}>
        {JOB_BUTTONS.map((b) => (
          <button
            key={b.kind}
            className={b.primary ? 'primary' : 'secondary'}
            title={b.title}
            disabled={running !== null}
            onClick={() => start(b.kind)}
          >
            {b.label}
          </button>
        ))}
      </div>
      {log.length > 0 && (
        <pre className="job-log" ref={logBox.ref} onScroll={logBox.onScroll}>
          {log.join('\n')}
        </pre>
      )}
    </div>
  );
}
