/*
 * Labels the rows of a live scan in place. classify_setups reads the benchmarks' moves from the
 * open once. Then, for each row with a price and no error, it sets relative strength, raises the
 * five-minute score, sets the previous-close change, and picks a label, reason, group and focus
 * class, in that order because each step reads what the earlier ones wrote. label_side and the
 * text helpers read or format those fields.
 */
#include <halvorn/core/classify.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/tickers.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvorn {

namespace {

constexpr std::string_view EM_DASH = "—";

// The move (change from the open) of a benchmark, when its row can be trusted.
struct Benchmarks {
    std::optional<double> qqq, spy, soxx, xlf, xli, xle, xlv;
};

// A symbol with no row gives nothing; a usable row gives its pct_open unrounded.
std::optional<double> benchmark_move(std::span<const ScanRow> rows, std::string_view symbol)
{
    for (const ScanRow& row : rows) {
        if (row.ticker != symbol)
            continue;
        // Only the first row of a symbol counts, usable or not.
        if (row.error || !row.current || !row.pct_open)
            return std::nullopt;
        return *row.pct_open;
    }
    return std::nullopt;
}

// Only these five groups have a fund here; every other group, including the empty text of a ticker
// outside the universe, gets none.
std::optional<double> sector_fund_move(const Benchmarks& b, std::string_view group)
{
    if (group == "Semiconductor")
        return b.soxx;
    if (group == "Financials")
        return b.xlf;
    if (group == "Industrials")
        return b.xli;
    if (group == "Energy")
        return b.xle;
    if (group == "Healthcare")
        return b.xlv;
    return std::nullopt;
}

// Adds up to 20 points to a row with a confirmed five-minute side and clamps the total to 0..100.
// It reads the relative-strength fields, so it runs after classify_setups has set them.
void adjust_five_minute_score(ScanRow& row)
{
    if (!row.five_m.five_min_confirmed_side)
        return;
    bool upside = *row.five_m.five_min_confirmed_side == "UPSIDE";
    auto score = row.five_m.five_min_quality_score;
    std::vector<std::string> notes;
    if (!row.five_m.five_min_notes.empty())
        notes.push_back(row.five_m.five_min_notes);

    double c = row.current.value_or(0.0);
    if (upside) {
        if (c != 0.0 && row.orh && *row.orh != 0.0) {
            double h = *row.orh;
            // Location bonus: above the high, or at least 0.1% of the price below it. With c 100,
            // a high of 100.2 gives 0.2% and 10 points; a high of 100.05, or c equal to the high,
            // gives none.
            if (c > h || (h - c) / c * 100.0 >= 0.1)
                score += 10;
        }
    } else if (c != 0.0 && row.orl && *row.orl != 0.0) {
        double l = *row.orl;
        if (c < l || (c - l) / c * 100.0 >= 0.1)
            score += 10;
    }

    double rs_qqq = row.rs_vs_qqq.value_or(0.0);
    double rs_spy = row.rs_vs_spy.value_or(0.0);
    if (upside) {
        // Both the SPY and QQQ figures must be positive, an absent one counting as 0, unless the
        // sector figure alone is positive.
        if ((rs_spy > 0 && rs_qqq > 0) || (row.rs_vs_sector && *row.rs_vs_sector > 0)) {
            score += 10;
            notes.emplace_back("RS");
        }
    } else if ((rs_spy < 0 && rs_qqq < 0) || (row.rs_vs_sector && *row.rs_vs_sector < 0)) {
        score += 10;
        notes.emplace_back("RW");
    }
    row.five_m.five_min_quality_score = std::clamp<decltype(score)>(score, 0, 100);

    // The earlier notes enter as one entry, so only an exact duplicate is dropped; first
    // occurrences keep their place and are joined with "; ". With nothing to join, the notes stay
    // as they were.
    std::vector<std::string> unique;
    for (std::string& note : notes)
        if (std::find(unique.begin(), unique.end(), note) == unique.end())
            unique.push_back(std::move(note));
    if (!unique.empty())
        row.five_m.five_min_notes = fmt::format("{}", fmt::join(unique, "; "));
}

// Clears prev_close when no entry matches, so an earlier value is dropped. With current 101 and
// close 100, pct_prev is 1.0; a missing or zero price or close gives none.
void set_previous_close(ScanRow& row, std::span<const PrevCloseEntry> prev_closes)
{
    row.prev_close = std::nullopt;
    for (const PrevCloseEntry& entry : prev_closes) {
        if (entry.ticker == row.ticker) {
            row.prev_close = entry.prev_close;
            break;
        }
    }
    double c = row.current.value_or(0.0);
    if (c != 0.0 && row.prev_close && *row.prev_close != 0.0)
        row.pct_prev = round_to((c - *row.prev_close) / *row.prev_close * 100.0, 3);
    else
        row.pct_prev = std::nullopt;
}

struct LabelReason {
    std::string_view label;
    std::string reason;
};

// Needs row.current, which classify_setups ensures by skipping rows without it. The first matching
// rule wins, so the check order is the labels' priority: data problems, failed breaks back inside,
// confirmed breaks and retests, VWAP and strength setups, then chop.
LabelReason choose_label(const ScanRow& row)
{
    if (row.orb_status == "ORB Forming")
        return { "ORB Forming", "9:30–9:45 ORB window has not closed yet." };
    if (row.orb_status == "ORB Data Unavailable")
        return { "ORB Data Unavailable", "No bars in the 9:30–9:45 ORB window — data gap, ORB levels unknown." };
    if (!row.vwap || !row.orh || !row.orl)
        return { "Data Unavailable", "Missing required fields." };
    if (!row.rs_vs_qqq || row.rs_qqq_unavailable)
        return { "RS Unavailable",
            "QQQ benchmark unavailable — relative strength cannot be computed. Setup label withheld." };

    double c = *row.current, v = *row.vwap, h = *row.orh, l = *row.orl, rs = *row.rs_vs_qqq;
    // Near means within 0.2% of the level: with h 100, c 100.15 is near and 100.3 is not.
    bool near_h = h > 0 && std::abs(c - h) / h * 100.0 <= 0.2;
    bool near_l = l > 0 && std::abs(c - l) / l * 100.0 <= 0.2;
    bool inside = l <= c && c <= h;
    std::string H = price_text(h), L = price_text(l), V = price_text(v), RS = signed_pct_text(rs);

    // Checked before the low, so with both break flags set this branch wins.
    if (row.broke_orh && inside && !near_h) {
        if (c > v && rs > 0)
            return { "Fakeout Watch Long",
                fmt::format("Broke ORH {} then returned inside ORB. Holding above VWAP. Needs re-break for "
                            "continuation.",
                    H) };
        std::string how = c > v ? fmt::format("held VWAP but RS vs QQQ is {}", RS) : "returned below VWAP";
        return { "Inside ORB / Chop", fmt::format("Broke ORH {} then {}. Structure weakened.", H, how) };
    }
    if (row.broke_orl && inside && !near_l) {
        if (c < v && rs < 0)
            return { "Fakeout Watch Short",
                fmt::format("Broke ORL {} then returned inside ORB. Below VWAP. Needs re-break to confirm.", L) };
        std::string how
            = c < v ? fmt::format("held below VWAP but RS vs QQQ is {}", RS) : "reclaimed above VWAP";
        return { "Inside ORB / Chop", fmt::format("Broke ORL {} and {}. Bearish thesis weakened.", L, how) };
    }
    if (c > v && c > h && rs > 0.25)
        return { "ORB Long Confirming", fmt::format("Above ORH {}. Above VWAP {}. RS vs QQQ {}.", H, V, RS) };
    // Reached only when RS is at most 0.25: h 100, c 100.1, RS +0.10, above VWAP and with
    // broke_orh set gives Retest Holding.
    if (c > v && c > h && row.broke_orh && near_h)
        return { "ORB Long Retest Holding",
            fmt::format("Retesting ORH {} from above. Holding VWAP {}. RS {}.", H, V, RS) };
    if (c < v && c < l && rs < -0.25)
        return { "ORB Short Confirming", fmt::format("Below ORL {}. Below VWAP {}. RS vs QQQ {}.", L, V, RS) };
    if (c < v && c < l && row.broke_orl && near_l)
        return { "ORB Short Retest Holding",
            fmt::format("Retesting ORL {} from below. Below VWAP {}. RS {}.", L, V, RS) };
    if (c > v && rs > 0.5)
        return { "Relative Strength Long",
            fmt::format("Above VWAP {}. RS vs QQQ {}. ORH {} not yet broken.", V, RS, H) };
    if (c > v && c <= h && rs >= 0)
        return { "VWAP Reclaim Watch", fmt::format("Above VWAP {}. Inside ORB ({}–{}). RS {}.", V, L, H, RS) };
    if (c < v && rs < -0.5)
        return { "Relative Weakness Short",
            fmt::format("Below VWAP {}. RS vs QQQ {}. ORL {} not yet broken.", V, RS, L) };
    if (c < v && c >= l && rs < 0)
        return { "VWAP Rejection / Breakdown Watch",
            fmt::format("Below VWAP {}. Inside ORB ({}–{}). RS {}.", V, L, H, RS) };
    // Reached, for example, when the price equals VWAP, or sits above VWAP with negative RS or
    // below it with positive RS.
    if (inside && std::abs(rs) <= 0.25)
        return { "Inside ORB / Chop", fmt::format("Inside ORB ({}–{}). Near VWAP {}. RS {}.", L, H, V, RS) };
    return { "No Clean Setup",
        fmt::format("Price {}. VWAP {}. ORB {}–{}. RS {}.", price_text(c), V, L, H, RS) };
}

// Grades by the vwap_status text rather than by prices, reading an absent RS or price as 0. The
// ORB labels also need the price at most 1.5% beyond the broken level: ORH 100 and price 101.6 is
// 1.6% out and gives Low Quality. Labels not listed give Chop / Ignore.
std::string_view focus_class(const ScanRow& row, std::string_view label)
{
    double rs = row.rs_vs_qqq.value_or(0.0);
    double c = row.current.value_or(0.0);
    bool above = row.vwap_status == "Above";
    bool below = row.vwap_status == "Below";

    if (label == "ORB Long Confirming" || label == "ORB Long Retest Holding") {
        bool not_extended = true;
        if (row.orh && *row.orh > 0 && c != 0.0)
            not_extended = (c - *row.orh) / *row.orh * 100.0 <= 1.5;
        return above && rs > 0.25 && not_extended ? "Focus Worthy" : "Low Quality";
    }
    if (label == "ORB Short Confirming" || label == "ORB Short Retest Holding") {
        bool not_extended = true;
        if (row.orl && *row.orl > 0 && c != 0.0)
            not_extended = (c - *row.orl) / *row.orl * 100.0 >= -1.5;
        return below && rs < -0.25 && not_extended ? "Focus Worthy" : "Low Quality";
    }
    if (label == "Relative Strength Long" || label == "VWAP Reclaim Watch")
        return above && rs > 0.25 ? "Watch Only" : "Low Quality";
    if (label == "Relative Weakness Short" || label == "VWAP Rejection / Breakdown Watch")
        return below && rs < -0.25 ? "Watch Only" : "Low Quality";
    if (label == "Fakeout Watch Long")
        return above ? "Watch Only" : "Low Quality";
    if (label == "Fakeout Watch Short")
        return below ? "Watch Only" : "Low Quality";
    return "Chop / Ignore";
}

}

void classify_setups(std::span<ScanRow> rows, std::span<const PrevCloseEntry> prev_closes)
{
    Benchmarks b {
        .qqq = benchmark_move(rows, "QQQ"),
        .spy = benchmark_move(rows, "SPY"),
        .soxx = benchmark_move(rows, "SOXX"),
        .xlf = benchmark_move(rows, "XLF"),
        .xli = benchmark_move(rows, "XLI"),
        .xle = benchmark_move(rows, "XLE"),
        .xlv = benchmark_move(rows, "XLV"),
    };

    for (ScanRow& row : rows) {
        // Rows with an error or no price keep every field as it was.
        if (row.error || !row.current)
            continue;

        double own = row.pct_open.value_or(0.0);
        // RS is the row's change from the open minus the benchmark's, to 3 decimals: 1.2 against
        // QQQ's 0.5 gives 0.7. A missing pct_open counts as 0.
        row.rs_vs_qqq = b.qqq ? std::optional(round_to(own - *b.qqq, 3)) : std::nullopt;
        row.rs_vs_spy = b.spy ? std::optional(round_to(own - *b.spy, 3)) : std::nullopt;
        row.rs_qqq_unavailable = !b.qqq;
        std::string group(sector_group_of(row.ticker));
        // rs_vs_sector is assigned only when the group's fund has a present, nonzero move;
        // otherwise it is left as it was.
        if (auto fund = sector_fund_move(b, group); fund && *fund != 0.0)
            row.rs_vs_sector = round_to(own - *fund, 3);

        adjust_five_minute_score(row);
        set_previous_close(row, prev_closes);

        LabelReason chosen = choose_label(row);
        row.label = std::string(chosen.label);
        row.reason = std::move(chosen.reason);
        row.group = std::move(group);
        row.focus_status = std::string(focus_class(row, chosen.label));
    }
}

std::optional<std::string> label_side(const ScanRow& row)
{
    if (!row.label)
        return std::nullopt;
    const std::string& l = *row.label;
    if (l == "ORB Long Confirming" || l == "ORB Long Retest Holding" || l == "Fakeout Watch Long"
        || l == "Relative Strength Long" || l == "VWAP Reclaim Watch")
        return "Long";
    if (l == "ORB Short Confirming" || l == "ORB Short Retest Holding" || l == "Fakeout Watch Short"
        || l == "Relative Weakness Short" || l == "VWAP Rejection / Breakdown Watch")
        return "Short";
    return std::nullopt;
}

DisplayStatus make_display_status(std::string_view text, std::string_view color)
{
    return { std::string(text), std::string(color) };
}

std::string price_text(std::optional<double> value)
{
    if (!value || std::isnan(*value))
        return std::string(EM_DASH);
    return fixed_text(*value, 2);
}

// Exact zero, -0.0 included, is written as "+0.00%".
std::string signed_pct_text(double value)
{
    if (std::isnan(value))
        return std::string(EM_DASH);
    if (value == 0.0)
        return "+0.00%";
    return signed_fixed_text(value, 2) + "%";
}

}
