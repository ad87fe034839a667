import { breadthColor, sectorBreadthRows } from '../../dashboard.js';

export default function SectorBreadthCell({ raw }) {
  const text = raw ?? '';
  const rows = sectorBreadthRows(text);
  if (!rows) return <span className="hint">{text === '' ? '—' : text}</span>;
  return (
    <div className="sector-breadth">
      {rows.map((r) => {
        const color = breadthColor(r.pct);
        const width = r.pct === null ? 0 : Math.round(r.pct * 100);
        return (
          <div className="sb-row" key={r.name} title={`${r.name}: ${r.advancing}/${r.total} advancing`}>
            <span className="sb-name">{r.name}</span>
            <span className="sb-bar">
              <span className="sb-fill" style={{ width: `${width}%`, background: color }} />
            </span>
            <span className="sb-val" style={{ color }}>
              {r.pct === null ? '—' : `${Math.round(r.pct * 100)}%`} <span className="sb-frac">{`${r.advancing}/${r.total}`}</span>
            </span>
          </div>
        );
      })}
    </div>
  );
}
