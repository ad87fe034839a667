#pragma once

// The research assistant's turn: the fixed prompts and the per-turn context message it sends, the
// rounds of streaming requests with their tool calls answered, applied or held for approval, and
// the stored reply. A turn talks to the window only through events.

#include <halvorn/app/chat/actions.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/json.h>
#include <halvorn/core/records.h>
#include <halvorn/data/minimax.h>
#include <halvorn/data/minimax_stream.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace halvorn {

struct ScanSnapshot;

// What the page tells about its screen with each message.
struct UiContext {
    std::string view;
    std::optional<std::string> selected;

    bool operator==(UiContext const&) const = default;
};

inline constexpr std::uint32_t CHAT_MAX_TOKENS = 8192;
inline constexpr int CHAT_MAX_ROUNDS = 4;
// A follow-list call with more ids than this waits for the user's approval.
inline constexpr std::size_t IMMEDIATE_ACTION_MAX_IDS = 3;

extern std::string_view const SYSTEM_PROMPT;
extern std::string_view const OUTPUT_PROTOCOL;
// The fixed lines that tell the model how the scanner draws its data.
extern std::string_view const VISUAL_ENCODINGS;
// The user message that asks a model which only thought for its answer.
extern std::string_view const FINAL_ANSWER_REQUEST;

inline constexpr std::string_view REPLY_CUT_OFF = "⚠ Reply was cut off by the token limit — ask again or narrow the request.";
inline constexpr std::string_view REPLY_NO_ANSWER = "I worked through this but didn't produce an answer — try rephrasing.";
inline constexpr std::string_view REPLY_NOTHING_RECEIVED = "(No response received — check the MiniMax key in Settings.)";
inline constexpr std::string_view TRUNCATION_NOTE = "⚠ response may be truncated";

// The first message of every request: the prompt, a line feed and the output protocol.
std::string system_message_text();

// The context message for this turn: the screen, the encodings, the snapshot (or its absence)
// and the follow list. Pure; the caller keeps the snapshot alive.
std::string build_turn_context(UiContext const& ui, ScanSnapshot const* snapshot, std::span<FollowRow const> follow);

// (answer, thought): text outside "<think>…</think>" and text inside, both trimmed. An unclosed
// block sends the rest to the thought.
std::pair<std::string, std::string> split_think_blocks(std::string_view content);

// One "get_ticker …" result line for the call's args from the snapshot (none before the first
// pass). The App form reads the current snapshot.
std::string get_ticker_result(ScanSnapshot const* snapshot, nlohmann::json const& args);
std::string get_ticker_result(App const& app, nlohmann::json const& args);

// The latest snapshot, its pointer copied under the read lock; null before the first pass.
std::shared_ptr<ScanSnapshot const> current_snapshot(App const& app);

// "chat:delta" for one streamed piece: its content, or its reasoning when it has no content.
void emit_chat_delta(App const& app, std::string_view request_id, StreamDelta const& piece);

// The whole turn but "chat:error": rounds, calls, the stored reply and its events.
ErrorOr<void, ModelError> assistant_turn(App const& app, std::string const& request_id, UiContext const& ui,
    std::atomic<bool> const& cancel);

// The spawned task: the turn, "chat:error" when it fails (an escaping exception counts as
// model_error "internal error: …"), then the ChatRuns entry removed in every outcome.
void chat_turn_task(App const& app, std::string const& request_id, std::string const& text, UiContext const& ui,
    std::shared_ptr<std::atomic<bool>> const& cancel);

}
