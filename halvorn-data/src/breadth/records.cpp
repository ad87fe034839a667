/*
 * Converts breadth records into JSON objects for output. A snapshot becomes one object with a key
 * per field. Its optional layers go through breadth_layer_to_value and its sector map through
 * sector_breadth_to_value. Number and integer fields pass through small helpers that delegate to
 * json_number and json_integer. Name/value lists become objects and text lists become arrays. The
 * note, the three layers and the composite health score are written only when present, so those
 * keys are missing when absent. Every other key is always written.
 */
#include <halvorn/data/breadth/records.h>

namespace halvorn {

namespace {

// Two overloads let plain and optional doubles share one name, and both delegate to json_number.
// Integers delegate to json_integer in the same way.
Json number_value(double x) { return json_number<Json>(x); }
Json number_value(std::optional<double> const& x) { return json_number<Json>(x); }
Json integer_value(std::optional<std::int64_t> const& x) { return json_integer<Json>(x); }

// Each pair becomes one key. When a name repeats, the later assignment overwrites the earlier one,
// so the last value wins. This matches the reverse lookup the regime classifier uses on the same
// detail lists.
Json named_values_to_value(std::vector<NamedValue> const& values)
{
    Json object = Json::object();
    for (auto const& [name, value] : values)
        object[name] = number_value(value);
    return object;
}

// Keeps input order and duplicates; an empty list gives an empty array.
Json texts_to_value(std::vector<std::string> const& texts)
{
    Json array = Json::array();
    for (auto const& text : texts)
        array.push_back(text);
    return array;
}

}

// Every layer field gets a key, including the lists and detail, so a layer whose available flag is
// false still carries the full shape.
Json breadth_layer_to_value(BreadthLayer const& layer)
{
    Json object = Json::object();
    object["available"] = layer.available;
    object["advancers"] = layer.advancers;
    object["decliners"] = layer.decliners;
    object["unchanged"] = layer.unchanged;
    object["total_tracked"] = layer.total_tracked;
    object["expected_count"] = layer.expected_count;
    object["coverage"] = number_value(layer.coverage);
    object["advancing_pct"] = number_value(layer.advancing_pct);
    object["avg_pct_change"] = number_value(layer.avg_pct_change);
    object["strongest"] = texts_to_value(layer.strongest);
    object["weakest"] = texts_to_value(layer.weakest);
    object["detail"] = named_values_to_value(layer.detail);
    object["label"] = layer.label;
    return object;
}

// Each sector name maps to a three-key object of advancing count, total and share. An empty map
// gives an empty object.
Json sector_breadth_to_value(SectorBreadthMap const& sectors)
{
    Json object = Json::object();
    for (auto const& [name, sector] : sectors) {
        object[name] = Json { { "advancing", sector.advancing }, { "total", sector.total },
            { "pct", number_value(sector.pct) } };
    }
    return object;
}

Json breadth_snapshot_to_value(BreadthSnapshot const& s)
{
    Json object = Json::object();
    object["trade_date"] = date_iso(s.trade_date);
    object["advancers"] = integer_value(s.advancers);
    object["decliners"] = integer_value(s.decliners);
    object["unchanged"] = integer_value(s.unchanged);
    object["total"] = integer_value(s.total);
    object["breadth_ratio"] = number_value(s.breadth_ratio);
    object["category"] = s.category;
    object["risk_score"] = integer_value(s.risk_score);
    object["sector_detail"] = named_values_to_value(s.sector_detail);
    object["mega_cap_detail"] = named_values_to_value(s.mega_cap_detail);
    object["index_detail"] = named_values_to_value(s.index_detail);
    // A missing note key means no note. Error, by contrast, always gets a key through json_text.
    if (s.note)
        object["note"] = *s.note;
    object["error"] = json_text<Json>(s.error);
    object["true_breadth_available"] = s.true_breadth_available;
    object["market_health_regime"] = s.market_health_regime;
    object["breadth_source_label"] = s.breadth_source_label;
    object["breadth_warning"] = s.breadth_warning;
    object["index_advancing_pct"] = number_value(s.index_advancing_pct);
    object["sector_advancing_pct"] = number_value(s.sector_advancing_pct);
    object["watchlist_advancing_pct"] = number_value(s.watchlist_advancing_pct);
    // Each layer key appears only when that layer was computed.
    if (s.index_layer)
        object["index_layer"] = breadth_layer_to_value(*s.index_layer);
    if (s.sector_layer)
        object["sector_layer"] = breadth_layer_to_value(*s.sector_layer);
    if (s.watchlist_layer)
        object["watchlist_layer"] = breadth_layer_to_value(*s.watchlist_layer);
    if (s.composite_health_score)
        object["composite_health_score"] = number_value(*s.composite_health_score);
    object["strongest_groups"] = texts_to_value(s.strongest_groups);
    object["weakest_groups"] = texts_to_value(s.weakest_groups);
    object["trading_note"] = s.trading_note;
    object["breadth_caution_level"] = s.breadth_caution_level;
    object["breadth_warning_tags"] = texts_to_value(s.breadth_warning_tags);
    object["breadth_source"] = s.breadth_source;
    object["breadth_confidence"] = s.breadth_confidence;
    object["constituent_coverage_pct"] = number_value(s.constituent_coverage_pct);
    object["true_advancing"] = integer_value(s.true_advancing);
    object["true_declining"] = integer_value(s.true_declining);
    object["true_unchanged"] = integer_value(s.true_unchanged);
    object["true_advancing_pct"] = number_value(s.true_advancing_pct);
    object["spx_advancing_pct"] = number_value(s.spx_advancing_pct);
    object["ndx_advancing_pct"] = number_value(s.ndx_advancing_pct);
    object["pct_above_open"] = number_value(s.pct_above_open);
    object["pct_above_prior_close"] = number_value(s.pct_above_prior_close);
    object["up_volume_pct"] = number_value(s.up_volume_pct);
    object["down_volume_pct"] = number_value(s.down_volume_pct);
    object["sector_breadth"] = sector_breadth_to_value(s.sector_breadth);
    object["constituent_source"] = s.constituent_source;
    object["constituent_timestamp"] = s.constituent_timestamp;
    object["nyse_advancing_pct"] = number_value(s.nyse_advancing_pct);
    object["nasdaq_advancing_pct"] = number_value(s.nasdaq_advancing_pct);
    return object;
}

}
