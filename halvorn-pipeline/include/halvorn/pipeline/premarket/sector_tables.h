#pragma once

// The fixed sector tables of the pre-market work and the score that ranks the sector funds.
// Symbols and regime labels match exactly: a text in another case or with spaces matches nothing.

#include <halvorn/core/json.h>

#include <string_view>

namespace halvorn {

// Whether a market regime blows for or against a sector fund: for a long trade and for a short
// one. Always ("Tailwind", "Headwind"), ("Headwind", "Tailwind") or ("Neutral", "Neutral").
struct RegimeWind {
    std::string_view long_wind;
    std::string_view short_wind;
    friend bool operator==(RegimeWind const&, RegimeWind const&) = default;
};

// The wind of `symbol` under a breadth regime label; unknown labels and symbols are neutral.
RegimeWind sector_regime_wind(std::string_view symbol, std::string_view regime);

// The candidate score of a sector fund's pre-market row under a regime label: bias, gap, the prior
// day's high and close, the pre-market high over the prior high, and the regime's long-side wind.
// A whole number from -35 to 83; a value that is not an object scores 0.
double sector_candidate_score(Json const& row, std::string_view regime);

}
