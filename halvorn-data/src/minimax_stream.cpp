/*
 * Streams a chat completion over HTTP as server-sent events and folds the deltas into one outcome.
 * stream_minimax_chat builds the request. Its header and body callbacks send a 2xx body through
 * MinimaxStreamReader::feed, which splits decoded text into lines, while a failure body is
 * collected for the error message. read_line parses each data line, forwards non-empty content and
 * reasoning to the caller's callback, and accumulates them with the finish reason in m_outcome.
 * The caller returns that outcome when the transfer ends cleanly; cancellation and in-stream
 * errors stop the transfer from inside the callbacks.
 */
#include <halvorn/data/minimax_stream.h>

#include <halvorn/data/http.h>

#include <fmt/format.h>

namespace halvorn {

namespace {

// A failure status's body, as much of it as the user is shown.
constexpr std::size_t ERROR_BODY_CHARS = 300;

std::string_view data_of_line(std::string_view line)
{
    // Accepts the data field with or without a space after the colon. Any other line gives an
    // empty view.
    if (line.starts_with("data: "))
        return line.substr(6);
    if (line.starts_with("data:"))
        return line.substr(5);
    return {};
}

}

ErrorOr<void, ModelError> MinimaxStreamReader::feed(std::string_view piece, StreamDeltaCallback const& on_delta)
{
    // Text already in m_pending held no newline when the last call ended, so the search for line
    // ends starts where the new text begins. E.g. pending "ab" plus "c\nde" scans from 2, reads
    // the line "abc" and keeps "de" for the next piece.
    std::size_t const scanned = m_pending.size();
    m_pending += m_decoder.decode(piece);
    std::size_t start = 0;
    for (auto feed = m_pending.find('\n', scanned); feed != std::string::npos; feed = m_pending.find('\n', start)) {
        auto const line = std::string_view(m_pending).substr(start, feed - start);
        start = feed + 1;
        if (auto read = read_line(line, on_delta); !read) {
            // On a failing line, the lines up to and including it are dropped and later text stays
            // pending.
            m_pending.erase(0, start);
            return read;
        }
    }
    m_pending.erase(0, start);
    return {};
}

ErrorOr<void, ModelError> MinimaxStreamReader::read_line(std::string_view line, StreamDeltaCallback const& on_delta)
{
    while (line.ends_with('\r'))
        line.remove_suffix(1);
    line = trim(line);
    // Blank lines, comments and other fields such as event: are ignored.
    if (!line.starts_with("data:"))
        return {};
    auto const data = trim(data_of_line(line));
    if (data == "[DONE]")
        return {};
    // A data payload that is not valid JSON is skipped rather than ending the stream.
    auto const object = parse_json(data);
    if (!object)
        return {};
    // An error reported inside the stream body ends the read with that error.
    if (auto error = minimax_reply_error(*object))
        return fail(ModelError::from_reply(*error));

    Json const* choice = nullptr;
    // Only the first choice is read.
    if (auto const* choices = json_member(*object, "choices"); choices && choices->is_array() && !choices->empty())
        choice = &choices->front();
    if (!choice)
        return {};
    StreamDelta delta;
    if (auto const* body = json_member(*choice, "delta")) {
        delta.content = get_str(*body, "content").value_or("");
        // reasoning_content wins over reasoning when both are present.
        auto reasoning = get_str(*body, "reasoning_content");
        if (!reasoning)
            reasoning = get_str(*body, "reasoning");
        delta.reasoning = reasoning.value_or("");
    }
    // A delta with neither content nor reasoning, such as a final chunk carrying only
    // finish_reason, is neither recorded nor forwarded.
    if (!delta.content.empty() || !delta.reasoning.empty()) {
        m_outcome.content += delta.content;
        m_outcome.reasoning += delta.reasoning;
        if (on_delta)
            on_delta(std::move(delta));
    }
    // Each non-empty finish_reason overwrites the previous one, so the last one seen is kept.
    if (auto finish = get_str(*choice, "finish_reason"); finish && !finish->empty())
        m_outcome.finish_reason = std::move(*finish);
    return {};
}

// Copies the caller's messages in order and asks for a streamed reply capped at max_tokens.
Json minimax_stream_request_body(std::span<Json const> messages, std::uint32_t max_tokens)
{
    Json body = Json::object();
    body["model"] = MINIMAX_MODEL;
    body["messages"] = Json::array();
    for (auto const& message : messages)
        body["messages"].push_back(message);
    body["stream"] = true;
    body["max_tokens"] = max_tokens;
    return body;
}

ErrorOr<StreamOutcome, ModelError> stream_minimax_chat(MinimaxSettings const& settings, std::string_view api_key,
    std::span<Json const> messages, StreamDeltaCallback const& on_delta, std::atomic<bool> const& cancel,
    std::uint32_t max_tokens)
{
    // Every occurrence of the key as sent holds the trimmed key, so masking that covers both.
    auto const key = trim(api_key);
    if (key.empty())
        return fail(ModelError::missing_key());
    // Error texts that may echo the request pass through this before being returned.
    auto masked = [key](std::string_view text) { return redact_secret(text, key); };

    // The stall setting goes to idle_timeout; no overall timeout is set here.
    HttpClientConfig config;
    config.connect_timeout = settings.stream_connect_timeout;
    config.idle_timeout = settings.stream_stall_timeout;
    auto client = build_http_client(std::move(config));
    if (!client)
        return fail(ModelError::stream_error(masked(client.error())));

    HttpRequest request;
    request.method = "POST";
    request.url = settings.chat_url();
    request.headers = { { "authorization", fmt::format("Bearer {}", api_key) }, { "content-type", "application/json" } };
    request.body = dump_json(minimax_stream_request_body(messages, max_tokens));

    bool success = false;
    std::string failure_body;
    MinimaxStreamReader reader;
    std::optional<ModelError> stopped;
    // Runs once the status is known. A 2xx response that was cancelled before any body arrives is
    // stopped here as aborted; returning false ends the transfer.
    request.on_headers = [&](std::uint16_t status) {
        success = status >= 200 && status <= 299;
        if (success && cancel.load()) {
            stopped = ModelError::aborted();
            return false;
        }
        return true;
    };
    request.on_body_chunk = [&](std::string_view piece) {
        // Non-2xx bodies are gathered whole for the error message instead of being parsed as
        // events.
        if (!success) {
            failure_body.append(piece);
            return true;
        }
        if (auto read = reader.feed(piece, on_delta); !read) {
            stopped = std::move(read).error();
            return false;
        }
        // Cancellation is checked after each chunk is fed, so deltas in that chunk have already
        // reached on_delta.
        if (cancel.load()) {
            stopped = ModelError::aborted();
            return false;
        }
        return true;
    };

    auto response = client->perform(request);
    // Checks run in this order: transport failure, then HTTP status, then a stop raised by a
    // callback, then a body read error. Only after all of them pass is the accumulated outcome
    // returned.
    if (!response) {
        auto text = masked(response.error().text);
        return fail(response.error().timed_out ? ModelError::timeout(std::move(text))
                                                : ModelError::stream_error(std::move(text)));
    }
    if (!response->success()) {
        // Masked before the cut, so a key that straddles the cut shows no part of itself.
        auto const shown = masked(valid_utf8(response->body_error ? std::string_view() : std::string_view(failure_body)));
        auto detail = std::string(truncate_chars(shown, ERROR_BODY_CHARS));
        // 401 and 403 mean the key was refused. Other statuses report the status text and up to
        // ERROR_BODY_CHARS characters of body.
        if (response->status == 401 || response->status == 403)
            return fail(ModelError::bad_key(std::move(detail)));
        return fail(ModelError::model_error(fmt::format("HTTP {}: {}", http_status_text(response->status), detail)));
    }
    if (stopped) {
        // An error object's message is the service's own text, which may echo the request.
        stopped->text = masked(stopped->text);
        return fail(std::move(*stopped));
    }
    // A timeout while reading the body counts as a stall. Other body errors are stream errors.
    if (response->body_error) {
        if (response->body_timed_out)
            return fail(ModelError::timeout("stream stalled"));
        return fail(ModelError::stream_error(masked(*response->body_error)));
    }
    return reader.outcome();
}

}
