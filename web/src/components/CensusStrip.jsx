import { mapColor } from '../colors.js';
import { filterChips, infoChips } from '../scanTexts.js';

export default function CensusStrip({ census, active, onToggle }) {
  return (
    <div className="census" data-tour="census" data-testid="census">
      {filterChips(census, active).map((chip) => (
        <button
          key={chip.state}
          className={chip.on ? 'chip' : 'chip off'}
          data-state={chip.state}
          title={chip.title}
          style={{
            color: chip.color,
            borderColor: chip.on ? chip.color : undefined,
            opacity: chip.on && chip.count === 0 ? 0.6 : undefined,
          }}
          onClick={() => onToggle(chip.state)}
        >
          <b>{chip.count}</b> {chip.text}
        </button>
      ))}
      {infoChips(census).map((entry, i) => (
        <span key={`${entry.label}-${i}`} className="chip info" style={{ color: mapColor(entry.color) }}>
          <b>{entry.count}</b> {entry.label}
        </span>
      ))}
    </div>
  );
}
