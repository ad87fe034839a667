#pragma once

// Reading the language-model service's answers: the error it reports inside a successful HTTP
// answer, the text of a message's content, the JSON object inside a free-text answer, and the
// masking of the API key in texts that reach the user.

#include <halvorn/data/data_error.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

// The language-model service's API, unless the setting names another host, and its
// chat-completions endpoint under it.
inline constexpr char MINIMAX_DEFAULT_BASE_URL[] = "https://api.minimax.io";
inline constexpr char MINIMAX_BASE_URL_SETTING[] = "MINIMAX_BASE_URL";
inline constexpr char MINIMAX_CHAT_PATH[] = "/v1/text/chatcompletion_v2";
inline constexpr char MINIMAX_MODEL[] = "MiniMax-M3";

// Where the language-model calls go and how long they may wait: read by the key check, the
// screenshot intake and the assistant. Tests register one pointing at a fake with short bounds.
struct MinimaxSettings {
    std::string base_url = MINIMAX_DEFAULT_BASE_URL;
    std::chrono::milliseconds stream_connect_timeout { 20'000 };
    // A streamed answer that sends nothing for this long has stalled.
    std::chrono::milliseconds stream_stall_timeout { 60'000 };
    // The whole screenshot request, its body included.
    std::chrono::milliseconds intake_timeout { 45'000 };

    // base_url followed by MINIMAX_CHAT_PATH.
    std::string chat_url() const;
};

// The MINIMAX_BASE_URL setting (env_or_secret) without its trailing slashes, else the default.
std::string minimax_base_url();
// The default bounds, with base_url from minimax_base_url(): what the calls use when no settings
// are registered.
MinimaxSettings configured_minimax_settings();

// The error of a language-model call as the assistant reports it.
struct ModelError {
    enum class Kind { MissingKey, BadKey, ModelError, Timeout, StreamError, Aborted };
    Kind kind = Kind::MissingKey;
    std::string text; // all kinds but MissingKey and Aborted

    static ModelError missing_key() { return { Kind::MissingKey, {} }; }
    static ModelError bad_key(std::string text) { return { Kind::BadKey, std::move(text) }; }
    static ModelError model_error(std::string text) { return { Kind::ModelError, std::move(text) }; }
    static ModelError timeout(std::string text) { return { Kind::Timeout, std::move(text) }; }
    static ModelError stream_error(std::string text) { return { Kind::StreamError, std::move(text) }; }
    static ModelError aborted() { return { Kind::Aborted, {} }; }
    // A reply error found by minimax_reply_error, carrying its text.
    static ModelError from_reply(DataError const& error) { return model_error(describe_data_error(error)); }

    bool operator==(ModelError const&) const = default;
};

// "missing_key", "bad_key", "model_error", "timeout", "stream_error" or "aborted".
std::string_view model_error_code(ModelError const& error);
// The code, then ": " and the text for the kinds that carry one ("bad_key: refused").
std::string describe_model_error(ModelError const& error);

// An Other "MiniMax: <status_msg>" (or "MiniMax: error <code>") when "base_resp"."status_code"
// is a non-zero integer; nothing otherwise.
std::optional<DataError> minimax_reply_error(nlohmann::json const& body);

// A string content as it is; an array's part texts joined; anything else empty.
std::string message_content_text(nlohmann::json const& content);
// A string, or an object's "text" when that is a string.
std::optional<std::string> content_part_text(nlohmann::json const& part);

// The text from the first "{" to the last "}" read as JSON.
DataResult<nlohmann::json> extract_model_json(std::string_view text);

// Every occurrence of a secret of 8 bytes or more replaced by "•••".
std::string redact_secret(std::string_view text, std::string_view secret);

}
