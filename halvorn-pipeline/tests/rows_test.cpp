#include <halvorn/pipeline/rows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace halvorn {
namespace {

TEST(RowNumbers, OnlyAJsonNumberUnderTheExactNameReads)
{
    struct Case {
        const char* row;
        std::optional<double> value;
    };
    const Case cases[] = {
        { R"({"k": 7})", 7.0 }, // unsigned integer
        { R"({"k": -3})", -3.0 },
        { R"({"k": 2.5})", 2.5 },
        { R"({"k": -0.0})", -0.0 },
        { R"({"k": 18446744073709551615})", 18446744073709551615.0 },
        { R"({"k": "1.5"})", std::nullopt }, // a numeral as text
        { R"({"k": null})", std::nullopt },
        { R"({"k": true})", std::nullopt },
        { R"({"k": [1]})", std::nullopt },
        { R"({"k": {"k": 1}})", std::nullopt },
        { R"({"K": 1})", std::nullopt }, // letter case counts
        { R"({" k": 1})", std::nullopt },
        { R"({})", std::nullopt },
        { R"([{"k": 1}])", std::nullopt }, // not an object
        { R"(3)", std::nullopt },
        { R"(null)", std::nullopt },
    };
    for (auto const& c : cases) {
        Json const row = Json::parse(c.row);
        EXPECT_EQ(row_opt_f64(row, "k"), c.value) << c.row;
        EXPECT_EQ(row_f64(row, "k", -9.5), c.value.value_or(-9.5)) << c.row;
    }
    EXPECT_TRUE(std::signbit(row_f64(Json::parse(R"({"k": -0.0})"), "k", 1)));
}

}
}
