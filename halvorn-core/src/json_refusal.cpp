#include <halvorn/core/json_refusal.h>
#include <halvorn/core/json.h>

#include <fmt/format.h>

namespace halvorn {

std::string describe_json_value(nlohmann::json const& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return fmt::format("integer `{}`", dump_json(value));
    case nlohmann::json::value_t::number_float:
        return fmt::format("floating point `{}`", dump_json(value));
    case nlohmann::json::value_t::string:
        return fmt::format("string {}", dump_json(value));
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "value";
}

std::string invalid_type_text(nlohmann::json const& value, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

}
