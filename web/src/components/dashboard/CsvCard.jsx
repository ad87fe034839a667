import { useEffect, useState } from 'react';
import { api } from '../../bridge.js';
import { shownColumns, staleBanner } from '../../dashboard.js';
import SectorBreadthCell from './SectorBreadthCell.jsx';

export default function CsvCard({ prefix, title, missingHint, columns }) {
  const [result, setResult] = useState(null);
  const [error, setError] = useState(null);

  useEffect(() => {
    let live = true;
    setResult(null);
    setError(null);
    api.dashboardCsv(prefix).then(
      (r) => live && setResult(r ?? { status: 'missing', date: null, header: [], rows: [] }),
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [prefix]);

  let body;
  if (error !== null) {
    body = (
      <div className="csv-error" style={{ color: 'var(--red)' }}>
        {error}
      </div>
    );
  } else if (result === null) {
    body = <div className="hint">Loading…</div>;
  } else if (result.status === 'missing') {
    body = <div className="hint csv-missing">{missingHint}</div>;
  } else {
    const header = Array.isArray(result.header) ? result.header : [];
    const rows = Array.isArray(result.rows) ? result.rows : [];
    const shown = shownColumns(header, columns);
    body = (
      <>
        {result.status === 'stale' && <div className="tm-unverified">{staleBanner(result.date)}</div>}
        <div className="scroll-x csv-scroll">
          <table className="tm-table">
            <thead>
              <tr>
                {shown.map((at) => (
                  <th key={at}>{header[at]}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row, i) => (
                <tr key={i}>
                  {shown.map((at) => {
                    const cell = Array.isArray(row) && at < row.length ? row[at] : '';
                    if (header[at] === 'sector_breadth')
                      return (
                        <td key={at} className="sb-cell">
                          <SectorBreadthCell raw={cell} />
                        </td>
                      );
                    return <td key={at}>{cell}</td>;
                  })}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </>
    );
  }

  return (
    <div className="card csv-card" data-prefix={prefix}>
      <h2>{title}</h2>
      {body}
    </div>
  );
}
