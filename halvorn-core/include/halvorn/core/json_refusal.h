#pragma once

// The wording of refusals while reading JSON values (command arguments, job kinds), in the JSON
// reader's style: "invalid type: integer `5`, expected a string", "missing field `notes`", ...

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace halvorn {

// "null", "boolean", "integer", "floating point", "string", "sequence", "map".
std::string_view json_type_word(nlohmann::json const& value);
// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(nlohmann::json const& value);
// "invalid type: {value}, expected {expected}".
std::string invalid_type_text(nlohmann::json const& value, std::string_view expected);
// The same naming only the value's type, for a value that must not be repeated (a secret).
std::string invalid_type_word_text(nlohmann::json const& value, std::string_view expected);

}
