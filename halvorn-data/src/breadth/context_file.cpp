#include <halvorn/data/breadth/context_file.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <array>
#include <string_view>

namespace halvorn {

namespace {

constexpr std::array<std::string_view, 38> FIXED_COLUMNS { "date", "advancers", "decliners", "unchanged", "total",
    "breadth_ratio", "category", "risk_score", "true_breadth_available", "index_advancing_pct",
    "sector_advancing_pct", "watchlist_advancing_pct", "composite_health_score", "market_health_regime",
    "breadth_source_label", "breadth_warning", "strongest_groups", "weakest_groups", "trading_note",
    "breadth_caution_level", "breadth_warning_tags", "breadth_source", "breadth_confidence",
    "constituent_coverage_pct", "constituent_source", "true_advancing", "true_declining", "true_unchanged",
    "true_advancing_pct", "spx_advancing_pct", "ndx_advancing_pct", "pct_above_open", "pct_above_prior_close",
    "up_volume_pct", "down_volume_pct", "nyse_advancing_pct", "nasdaq_advancing_pct", "sector_breadth" };

CsvCell int_cell(std::optional<std::int64_t> const& value)
{
    return value ? CsvCell::of_int(*value) : CsvCell::of_text({});
}

CsvCell list_cell(std::vector<std::string> const& items) { return CsvCell::of_text(fmt::format("{}", fmt::join(items, ", "))); }

std::string quoted_sector_name(std::string const& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string sector_pct_text(std::optional<double> const& pct)
{
    if (!pct)
        return "null";
    if (std::isnan(*pct))
        return "NaN";
    return csv_float_cell(*pct);
}

}

std::string breadth_csv_file_name(Date trade_date) { return fmt::format("breadth_context_{}.csv", date_compact(trade_date)); }

std::string sector_breadth_text(SectorBreadthMap const& sectors)
{
    std::string text = "{";
    bool first = true;
    for (auto const& [name, sector] : sectors) {
        if (!first)
            text += ", ";
        first = false;
        text += fmt::format("{}: {{\"advancing\": {}, \"total\": {}, \"pct\": {}}}", quoted_sector_name(name),
            sector.advancing, sector.total, sector_pct_text(sector.pct));
    }
    text += "}";
    return text;
}

std::vector<std::string> breadth_csv_header(BreadthSnapshot const& snapshot)
{
    std::vector<std::string> header(FIXED_COLUMNS.begin(), FIXED_COLUMNS.end());
    for (auto const* detail : { &snapshot.sector_detail, &snapshot.index_detail, &snapshot.mega_cap_detail }) {
        for (auto const& entry : *detail)
            header.push_back(entry.first);
    }
    return header;
}

CsvRow breadth_csv_row(BreadthSnapshot const& s)
{
    CsvRow row {
        CsvCell::of_text(date_iso(s.trade_date)),
        int_cell(s.advancers),
        int_cell(s.decliners),
        int_cell(s.unchanged),
        int_cell(s.total),
        CsvCell::of_float(s.breadth_ratio),
        CsvCell::of_text(s.category),
        int_cell(s.risk_score),
        CsvCell::of_bool(s.true_breadth_available),
        CsvCell::of_float(s.index_advancing_pct),
        CsvCell::of_float(s.sector_advancing_pct),
        CsvCell::of_float(s.watchlist_advancing_pct),
        CsvCell::of_float(s.composite_health_score),
        CsvCell::of_text(s.market_health_regime),
        CsvCell::of_text(s.breadth_source_label),
        CsvCell::of_text(s.breadth_warning),
        list_cell(s.strongest_groups),
        list_cell(s.weakest_groups),
        CsvCell::of_text(s.trading_note),
        CsvCell::of_text(s.breadth_caution_level),
        list_cell(s.breadth_warning_tags),
        CsvCell::of_text(s.breadth_source),
        CsvCell::of_text(s.breadth_confidence),
        CsvCell::of_float(s.constituent_coverage_pct),
        CsvCell::of_text(s.constituent_source),
        int_cell(s.true_advancing),
        int_cell(s.true_declining),
        int_cell(s.true_unchanged),
        CsvCell::of_float(s.true_advancing_pct),
        CsvCell::of_float(s.spx_advancing_pct),
        CsvCell::of_float(s.ndx_advancing_pct),
        CsvCell::of_float(s.pct_above_open),
        CsvCell::of_float(s.pct_above_prior_close),
        CsvCell::of_float(s.up_volume_pct),
        CsvCell::of_float(s.down_volume_pct),
        CsvCell::of_float(s.nyse_advancing_pct),
        CsvCell::of_float(s.nasdaq_advancing_pct),
        CsvCell::of_text(sector_breadth_text(s.sector_breadth)),
    };
    for (auto const* detail : { &s.sector_detail, &s.index_detail, &s.mega_cap_detail }) {
        for (auto const& entry : *detail)
            row.push_back(CsvCell::of_float(entry.second));
    }
    return row;
}

DataResult<std::filesystem::path> write_breadth_csv(BreadthSnapshot const& snapshot, std::filesystem::path const& out_dir)
{
    std::filesystem::path path = out_dir / breadth_csv_file_name(snapshot.trade_date);
    TRY(write_csv(path, breadth_csv_header(snapshot), { breadth_csv_row(snapshot) }));
    return path;
}

}
