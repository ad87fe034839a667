/*
 * Holds helpers for the chat service. They resolve its base URL from the overlay or the
 * environment, name and describe ModelError kinds, and spot an error reported inside a reply body.
 * They also flatten message content to text, pull a JSON object out of free model text, and mask a
 * secret in text shown to users. The functions are independent; the streaming client in
 * minimax_stream.cpp uses the reply-error and masking helpers.
 */
#include <halvorn/data/minimax.h>

#include <halvorn/core/json.h>
#include <halvorn/data/secret_env.h>

#include <fmt/format.h>

namespace halvorn {

std::string MinimaxSettings::chat_url() const
{
    // When base_url comes from minimax_base_url it has no trailing slash, so plain concatenation
    // with the path yields a single slash.
    return base_url + MINIMAX_CHAT_PATH;
}

std::string minimax_base_url()
{
    auto setting = env_or_secret(MINIMAX_BASE_URL_SETTING);
    // A missing setting uses the default. A setting made only of slashes is stripped to empty
    // below and also falls back to the default.
    if (!setting)
        return MINIMAX_DEFAULT_BASE_URL;
    // The chat path brings its own leading slash.
    while (setting->ends_with('/'))
        setting->pop_back();
    return setting->empty() ? std::string(MINIMAX_DEFAULT_BASE_URL) : *setting;
}

MinimaxSettings configured_minimax_settings()
{
    MinimaxSettings settings;
    settings.base_url = minimax_base_url();
    return settings;
}

std::string_view model_error_code(ModelError const& error)
{
    // Aborted, and any value outside the listed kinds, falls through to "aborted".
    switch (error.kind) {
    case ModelError::Kind::MissingKey:
        return "missing_key";
    case ModelError::Kind::BadKey:
        return "bad_key";
    case ModelError::Kind::ModelError:
        return "model_error";
    case ModelError::Kind::Timeout:
        return "timeout";
    case ModelError::Kind::StreamError:
        return "stream_error";
    case ModelError::Kind::Aborted:
        break;
    }
    return "aborted";
}

std::string describe_model_error(ModelError const& error)
{
    // For these two kinds the text is left out. Other kinds read as "code: text", e.g. "timeout:
    // stream stalled".
    if (error.kind == ModelError::Kind::MissingKey || error.kind == ModelError::Kind::Aborted)
        return std::string(model_error_code(error));
    return fmt::format("{}: {}", model_error_code(error), error.text);
}

std::optional<DataError> minimax_reply_error(nlohmann::json const& body)
{
    if (!body.is_object())
        return std::nullopt;
    // A body counts as an error only when base_resp is an object whose status_code reads as a
    // nonzero integer. A missing, non-object or zero field means no error.
    auto const* base = json_member(body, "base_resp");
    if (!base || !base->is_object())
        return std::nullopt;
    auto const* status = json_member(*base, "status_code");
    if (!status)
        return std::nullopt;
    auto const code = json_i64(*status);
    if (!code || *code == 0)
        return std::nullopt;
    // Without status_msg the code itself is shown, so status_code 7 gives "MiniMax: error 7".
    auto message = get_str(*base, "status_msg");
    return DataError::other(fmt::format("MiniMax: {}", message ? *message : fmt::format("error {}", *code)));
}

std::optional<std::string> content_part_text(nlohmann::json const& part)
{
    if (part.is_string())
        return part.get<std::string>();
    if (part.is_object())
        return get_str(part, "text");
    return std::nullopt;
}

std::string message_content_text(nlohmann::json const& content)
{
    // A plain string is returned whole. An array joins the text of its string parts and of objects
    // carrying a string text field, skipping anything else. Any other shape yields an empty
    // string.
    if (content.is_string())
        return content.get<std::string>();
    std::string text;
    if (content.is_array())
        for (auto const& part : content)
            if (auto piece = content_part_text(part))
                text += *piece;
    return text;
}

DataResult<nlohmann::json> extract_model_json(std::string_view text)
{
    // Takes the span from the first '{' to the last '}', so Here: {"a":1} ok parses as {"a":1}.
    // Text whose last '}' comes before its first '{' fails without parsing.
    auto const first = text.find('{');
    auto const last = text.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || last <= first)
        return fail(DataError::other("no JSON object in model response"));
    try {
        return nlohmann::json::parse(text.substr(first, last - first + 1));
    } catch (nlohmann::json::exception const& e) {
        return fail(DataError::other(fmt::format("model JSON invalid: {}", e.what())));
    }
}

std::string redact_secret(std::string_view text, std::string_view secret)
{
    // Secrets under eight characters are returned unmasked. Otherwise each non-overlapping
    // occurrence, scanned left to right, becomes three bullet characters, and the search resumes
    // just past it.
    if (secret.size() < 8)
        return std::string(text);
    std::string out;
    std::size_t at = 0;
    for (auto hit = text.find(secret); hit != std::string_view::npos; hit = text.find(secret, at)) {
        out.append(text.substr(at, hit - at));
        out.append("\u2022\u2022\u2022");
        at = hit + secret.size();
    }
    out.append(text.substr(at));
    return out;
}

}
