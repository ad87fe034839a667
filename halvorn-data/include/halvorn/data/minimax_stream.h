#pragma once

// The assistant's one network call: a streaming chat completion whose pieces reach a callback
// while the answer arrives, ended by the body's end, the user's cancel flag, a stall or an error,
// each failure as a ModelError kind. The key is masked in every text it makes.

#include <halvorn/core/error.h>
#include <halvorn/core/json.h>
#include <halvorn/core/text.h>
#include <halvorn/data/minimax.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvorn {

// One streamed piece; at least one of the two texts is non-empty.
struct StreamDelta {
    std::string content;
    std::string reasoning;

    bool operator==(StreamDelta const&) const = default;
};

// A completed stream: every piece of each kind joined in arrival order, and the last non-empty
// finish reason seen.
struct StreamOutcome {
    std::string content;
    std::string reasoning;
    std::optional<std::string> finish_reason;

    bool operator==(StreamOutcome const&) const = default;
};

using StreamDeltaCallback = std::function<void(StreamDelta)>;

// Reads the answer stream: bytes in pieces, decoded as one UTF-8 stream (invalid bytes become
// U+FFFD), cut into lines; each "data:" line's JSON object gives at most one delta. Anything else
// is passed over.
class MinimaxStreamReader {
public:
    // Reads every line the piece completes, handing each delta to the callback before the next
    // line is looked at. Fails with model_error at a line whose object carries an error status.
    ErrorOr<void, ModelError> feed(std::string_view piece, StreamDeltaCallback const& on_delta);
    // What the complete lines gave; an unfinished last line (and held bytes) count for nothing.
    StreamOutcome const& outcome() const { return m_outcome; }

private:
    ErrorOr<void, ModelError> read_line(std::string_view line, StreamDeltaCallback const& on_delta);

    Utf8StreamDecoder m_decoder;
    std::string m_pending; // text after the last line feed
    StreamOutcome m_outcome;
};

// The request body: {model, messages, stream: true, max_tokens}.
Json minimax_stream_request_body(std::span<Json const> messages, std::uint32_t max_tokens);

// POSTs the messages to settings.chat_url() and reads the streamed answer. The connect bound and
// the stall bound (no byte for that long, also while waiting for the status) come from the
// settings; there is no bound on the whole answer. The cancel flag is loaded once the success
// status is in and after each piece, before the next wait. Blocks the calling thread; the
// callback runs on it.
ErrorOr<StreamOutcome, ModelError> stream_minimax_chat(MinimaxSettings const& settings, std::string_view api_key,
    std::span<Json const> messages, StreamDeltaCallback const& on_delta, std::atomic<bool> const& cancel,
    std::uint32_t max_tokens);

}
