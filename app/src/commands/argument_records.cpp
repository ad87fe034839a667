/*
 * Turns JSON command arguments into typed request records, accepting either a positional array or
 * an object keyed by field name. Each record is described by a constant FieldSpec table.
 * read_struct_fields checks the JSON against that table and returns one normalised json value per
 * field, in table order. The record readers then pick values out of that vector by position.
 * Callers pass the field names that appeared more than once in the raw object, because a parsed
 * json object keeps only one of each name.
 */
#include <halvorn/app/commands/argument_records.h>
#include <halvorn/core/json_refusal.h>

#include <fmt/format.h>

#include <algorithm>

namespace halvorn {

namespace {

// Checks one value against its field type and returns it unchanged, except for numbers, which are
// rebuilt as double. An integer 185 therefore becomes 185.0, and later get<double>() calls see one
// kind. Null passes only for OptionalText and OptionalNumber; Text and DefaultText reject it.
ErrorOr<nlohmann::json> read_field(nlohmann::json const& value, FieldType type)
{
    switch (type) {
    case FieldType::Text:
    case FieldType::DefaultText:
        if (!value.is_string())
            return fail(invalid_type_text(value, "a string"));
        return value;
    case FieldType::OptionalText:
        if (!value.is_null() && !value.is_string())
            return fail(invalid_type_text(value, "a string"));
        return value;
    case FieldType::OptionalNumber:
        if (value.is_null())
            return value;
        if (!value.is_number())
            return fail(invalid_type_text(value, "f64"));
        return nlohmann::json(value.get<double>());
    }
    // Reached only for a FieldType value outside the listed cases, which passes through unchecked.
    return value;
}

}

ErrorOr<std::vector<nlohmann::json>> read_struct_fields(nlohmann::json const& value,
    std::span<FieldSpec const> fields, std::string_view struct_name, std::vector<std::string> const& duplicates)
{
    std::vector<nlohmann::json> out;
    out.reserve(fields.size());

    // The array form is positional: element i is read as fields[i]. The length must equal the
    // table size exactly, so the array form has no defaults, and a two-element array for a
    // three-field record fails as "invalid length 2".
    if (value.is_array()) {
        if (value.size() != fields.size())
            return fail(fmt::format(
                "invalid length {}, expected struct {} with {} elements", value.size(), struct_name, fields.size()));
        for (std::size_t i = 0; i < fields.size(); ++i)
            out.push_back(TRY(read_field(value[i], fields[i].type)));
        return out;
    }

    if (!value.is_object())
        return fail(invalid_type_text(value, fmt::format("struct {}", struct_name)));

    // Duplicates are checked before any field is read. Only names in this table count, so a
    // repeated unknown key is ignored, just as unknown keys are.
    for (auto const& duplicate : duplicates) {
        bool is_field = std::any_of(fields.begin(), fields.end(), [&](auto const& f) { return f.name == duplicate; });
        if (is_field)
            return fail(fmt::format("duplicate field `{}`", duplicate));
    }
    for (auto const& field : fields) {
        auto found = value.find(field.name);
        // An absent key is an error only for Text. DefaultText becomes the empty string and both
        // optional kinds become null, so the output always holds exactly one entry per field.
        if (found == value.end()) {
            if (field.type == FieldType::Text)
                return fail(fmt::format("missing field `{}`", field.name));
            if (field.type == FieldType::DefaultText)
                out.emplace_back("");
            else
                out.emplace_back(nullptr);
            continue;
        }
        out.push_back(TRY(read_field(*found, field.type)));
    }
    return out;
}

namespace {

constexpr FieldSpec INTAKE_APPROVE_FIELDS[] = {
    { "ticker", FieldType::Text },
    { "direction", FieldType::Text },
    { "entry_date", FieldType::Text },
    { "entry_time", FieldType::Text },
    { "entry_price", FieldType::OptionalNumber },
    { "stop_price", FieldType::OptionalNumber },
    { "exit_time", FieldType::OptionalText },
    { "exit_price", FieldType::OptionalNumber },
    { "notes", FieldType::Text },
    { "source", FieldType::Text },
};

// Null maps to nullopt; read_field has already turned any non-null OptionalNumber value into a
// double.
std::optional<double> optional_number(nlohmann::json const& v)
{
    return v.is_null() ? std::nullopt : std::optional<double>(v.get<double>());
}

std::optional<std::string> optional_text(nlohmann::json const& v)
{
    return v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
}

}

ErrorOr<IntakeApproveReq> read_intake_approve_req(
    nlohmann::json const& value, std::vector<std::string> const& duplicates)
{
    // The indices below follow the order of INTAKE_APPROVE_FIELDS. Reordering or inserting a table
    // entry means renumbering these reads, or values land in the wrong members.
    auto f = TRY(read_struct_fields(value, INTAKE_APPROVE_FIELDS, "IntakeApproveReq", duplicates));
    IntakeApproveReq req;
    req.ticker = f[0].get<std::string>();
    req.direction = f[1].get<std::string>();
    req.entry_date = f[2].get<std::string>();
    req.entry_time = f[3].get<std::string>();
    req.entry_price = optional_number(f[4]);
    req.stop_price = optional_number(f[5]);
    req.exit_time = optional_text(f[6]);
    req.exit_price = optional_number(f[7]);
    req.notes = f[8].get<std::string>();
    req.source = f[9].get<std::string>();
    return req;
}

namespace {

constexpr FieldSpec APP_CONFIG_FIELDS[] = {
    { "pct_mode", FieldType::Text },
    { "tape_summary_mode", FieldType::Text },
};

}

ErrorOr<AppConfig> read_app_config(nlohmann::json const& value, std::vector<std::string> const& duplicates)
{
    // f[0] and f[1] follow the order of APP_CONFIG_FIELDS; both are Text, so both keys are
    // required in the object form.
    auto f = TRY(read_struct_fields(value, APP_CONFIG_FIELDS, "AppConfig", duplicates));
    AppConfig config;
    config.pct_mode = f[0].get<std::string>();
    config.tape_summary_mode = f[1].get<std::string>();
    return config;
}

}
