/*
 * Builds the "invalid type: ..., expected ..." messages for JSON values of the wrong type, naming
 * the value's kind in words. json_type_word maps each nlohmann value type to a word, and
 * describe_json_value adds the value itself for scalars. The two message builders differ only in
 * whether the value or just its kind is shown.
 */
#include <halvorn/core/json_refusal.h>
#include <halvorn/core/json.h>

#include <fmt/format.h>

namespace halvorn {

std::string_view json_type_word(nlohmann::json const& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer";
    case nlohmann::json::value_t::number_float:
        return "floating point";
    case nlohmann::json::value_t::string:
        return "string";
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        // Discarded values fall through to the generic word "value".
        break;
    }
    return "value";
}

std::string describe_json_value(nlohmann::json const& value)
{
    auto const word = json_type_word(value);
    if (value.is_boolean())
        return fmt::format("{} `{}`", word, value.get<bool>() ? "true" : "false");
    if (value.is_number())
        return fmt::format("{} `{}`", word, dump_json(value));
    if (value.is_string())
        return fmt::format("{} {}", word, dump_json(value));
    return std::string(word);
}

std::string invalid_type_text(nlohmann::json const& value, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

std::string invalid_type_word_text(nlohmann::json const& value, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", json_type_word(value), expected);
}

}
