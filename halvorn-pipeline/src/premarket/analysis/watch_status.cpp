/*
 * Grades a premarket row by gap size and by extension above the prior-day high into a watch
 * status, a gap bucket with its penalty and two warning flags. It then serialises them with the
 * status's display name, which also serves as the setup label.
 */
#include <halvorn/pipeline/premarket/analysis/watch_status.h>

#include <halvorn/core/numbers.h>

#include <cmath>

namespace halvorn {

std::string_view watch_status_name(WatchStatus status)
{
    switch (status) {
    case WatchStatus::WatchOnly:
        return "WATCH ONLY";
    case WatchStatus::StructuralWatch:
        return "STRUCTURAL WATCH";
    case WatchStatus::ConfirmationRequired:
        return "CONFIRMATION REQUIRED";
    case WatchStatus::ExtendedWatch:
        return "EXTENDED WATCH";
    case WatchStatus::AvoidChase:
        return "AVOID CHASE";
    }
    // Reached only for a value outside the named enumerators.
    return "WATCH ONLY";
}

WatchFields premarket_watch_status(Json const& row)
{
    // A missing gap reads as 0, which lands in Watch Only unless vs_pdh exceeds 4.
    double const gap = get_f64(row, "gap_pct").value_or(0.0);
    double const size = std::abs(gap);
    auto const vs_pdh = get_f64(row, "vs_pdh");

    WatchFields fields;
    fields.gap_bucket = gap_class(gap);
    // Exhaustion carries the larger penalty: -4, against -2 for Extreme.
    fields.gap_exhaustion_pen = fields.gap_bucket == GapClass::Extreme ? -2
        : fields.gap_bucket == GapClass::Exhaustion                    ? -4
                                                                       : 0;
    // Large gaps are judged by size alone, up or down; the extension test only reaches small ones.
    if (size >= 7.0)
        fields.watch_status = WatchStatus::AvoidChase;
    else if (size >= 4.0)
        fields.watch_status = WatchStatus::ConfirmationRequired;
    else if (size >= 2.5)
        fields.watch_status = WatchStatus::ExtendedWatch;
    else if (vs_pdh && *vs_pdh > 4.0)
        fields.watch_status = WatchStatus::ConfirmationRequired;
    else if (gap >= 0.5)
        fields.watch_status = WatchStatus::StructuralWatch;
    else
        fields.watch_status = WatchStatus::WatchOnly;

    // Extension is recorded only above PDH. A zero or negative vs_pdh leaves it empty and both
    // extension flags false. A vs_pdh of 6.5 sets the warning and the fade flag, while 5.0 sets
    // only the warning.
    if (vs_pdh && *vs_pdh > 0.0)
        fields.extension_vs_pdh = round_to(*vs_pdh, 2);
    fields.extension_warning = fields.extension_vs_pdh && *fields.extension_vs_pdh > 4.0;
    fields.premarket_fade_flag = fields.gap_bucket == GapClass::Extreme || fields.gap_bucket == GapClass::Exhaustion
        || (fields.extension_vs_pdh && *fields.extension_vs_pdh > 6.0);
    fields.orh_fakeout_flag = false;
    fields.final_setup_label = std::string(watch_status_name(fields.watch_status));
    return fields;
}

Json WatchFields::to_json() const
{
    Json json = Json::object();
    json["gap_bucket"] = std::string(gap_class_name(gap_bucket));
    json["gap_exhaustion_pen"] = gap_exhaustion_pen;
    json["watch_status"] = std::string(watch_status_name(watch_status));
    json["extension_vs_pdh"] = json_number<Json>(extension_vs_pdh);
    json["extension_warning"] = extension_warning;
    json["premarket_fade_flag"] = premarket_fade_flag;
    json["orh_fakeout_flag"] = orh_fakeout_flag;
    json["final_setup_label"] = final_setup_label;
    return json;
}

}
