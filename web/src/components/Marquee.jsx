import { marqueeItem } from '../marquee.js';

function Item({ item }) {
  return (
    <span className="mq-item">
      <span className="mq-sym">{item.ticker}</span>
      <span className="mq-px">{item.price}</span>
      {item.stale && (
        <span className="mq-stale" title={item.staleTitle}>
          {item.staleText}
        </span>
      )}
      <span className="mq-chg" style={{ color: item.color }}>
        {item.mark ? `${item.mark} ` : ''}
        {item.value}
      </span>
    </span>
  );
}

export default function Marquee({ rows, marketHours }) {
  if (!rows || rows.length === 0) return <div className="marquee" />;
  const items = rows.map((r) => marqueeItem(r, marketHours));
  return (
    <div className="marquee" data-testid="marquee">
      <div className="mq-track">
        {items.map((item, i) => (
          <Item key={`a${i}`} item={item} />
        ))}
        {items.map((item, i) => (
          <Item key={`b${i}`} item={item} />
        ))}
      </div>
    </div>
  );
}
