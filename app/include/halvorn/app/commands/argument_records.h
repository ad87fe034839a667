#pragma once

// Reading the records that arrive as command arguments. Like the JSON reader the page's records
// were designed for: fields by name in any order, unknown keys ignored, a field given twice, a
// missing required field or a value of the wrong type refused; or an array of the field values in
// declaration order; any other JSON type refused as "expected struct {Name}".

#include <halvorn/app/store/database.h>
#include <halvorn/core/error.h>
#include <halvorn/core/records.h>

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

enum class FieldType {
    Text,           // a JSON string; null refused
    DefaultText,    // a JSON string, or absent (read as ""); null refused
    OptionalText,   // a JSON string, or null / absent
    OptionalNumber, // any JSON number, or null / absent
};

struct FieldSpec {
    std::string_view name;
    FieldType type;
};

// One value per field, in declaration order: the JSON value, or null for an absent optional field.
// `duplicates` names the fields that appeared twice in the object (see CommandArgs).
ErrorOr<std::vector<nlohmann::json>> read_struct_fields(nlohmann::json const& value,
    std::span<FieldSpec const> fields, std::string_view struct_name, std::vector<std::string> const& duplicates);

// The `req` argument of intake_approve; values are checked later by the intake rules.
ErrorOr<IntakeApproveReq> read_intake_approve_req(
    nlohmann::json const& value, std::vector<std::string> const& duplicates);

// The `config` argument of config_set: both fields required, as strings; their values are the
// page's to choose.
ErrorOr<AppConfig> read_app_config(nlohmann::json const& value, std::vector<std::string> const& duplicates);

}
