#pragma once

// The assistant's chat history (messages) and its proposed follow-list changes (pending_actions).

#include <halvorn/app/store/database.h>
#include <halvorn/core/records.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn {

inline constexpr std::int64_t DEFAULT_HISTORY_LIMIT = 200;
inline constexpr std::int64_t CONTEXT_HISTORY_LIMIT = 30;

// One waiting action as chat_actions_pending lists it.
struct PendingAction {
    std::int64_t id = 0;
    std::string action_type;
    std::string summary;
    std::string status;

    bool operator==(PendingAction const&) const = default;
};
// {id, action_type, summary, status} in that order.
void to_json(nlohmann::ordered_json& json, PendingAction const& action);

// What applying one follow-list change did and how to reverse it; the undo text is empty for a
// change that failed.
struct AppliedChange {
    std::string summary;
    std::string undo;
};

// What applying an action did, and how to reverse it.
using ActionOutcome = AppliedChange;

// "{summary} — to reverse: {undo}.", or the summary alone when the undo text is empty.
std::string undo_hint(AppliedChange const& change);
std::vector<std::string> undo_hint_text(std::span<AppliedChange const> changes);

// The next row of "SELECT id, role, content, reasoning, created_at ...".
ErrorOr<std::optional<ChatMessage>> next_history_row(Statement& query);
// The next (role, content) row of the assistant's context query.
ErrorOr<std::optional<std::pair<std::string, std::string>>> next_context_row(Statement& query);

// Stores one message with the current time; returns its id. A role other than "user" or
// "assistant" is refused by the table.
ErrorOr<std::int64_t> insert_message(Db& db, std::string_view role, std::string_view content,
    std::optional<std::string_view> reasoning, bool exclude_from_context);

// The newest `limit` messages (200 when absent), oldest first. A negative limit gives every
// message.
ErrorOr<std::vector<ChatMessage>> chat_history(Db& db, std::optional<std::int64_t> limit);

// The newest `limit` messages that count as model context, newest first, as (role, content).
ErrorOr<std::vector<std::pair<std::string, std::string>>> load_context_messages(
    Db& db, std::int64_t limit = CONTEXT_HISTORY_LIMIT);

// Deletes every message, then every pending action; ids are never reused afterwards.
ErrorOr<void> chat_clear(Db& db);

// Holds a proposed change for the user's approval; returns its id.
ErrorOr<std::int64_t> insert_pending_action(Db& db, std::string_view action_type, std::string_view summary,
    nlohmann::json const& payload);
// "{Add|Remove} {n} item(s): {tickers}": "Add" for "follow_add", "Remove" for any other tool.
std::string pending_action_summary(std::string_view action_type, std::vector<std::string> const& ticker_ids);

// Every waiting action, oldest first.
ErrorOr<std::vector<PendingAction>> load_pending_actions(Db& db);

// The payload's "tickers" strings then its "ticker" string, trimmed and upper-cased, empty ones
// dropped and runs of equal neighbours collapsed. Never fails.
std::vector<std::string> action_ticker_ids(nlohmann::json const& payload);

// Applies a "follow_add" or "follow_remove" action under one hold of the Db lock.
ErrorOr<ActionOutcome> apply_pending_action(Db& db, std::string_view action_type, nlohmann::json const& payload);

// The database side of chat_approve: reads the pending row, applies it, marks it applied and
// returns its undo hint ("{summary} — to reverse: {undo}."). The caller tells the page the follow list changed.
ErrorOr<std::string> approve_pending_action(Db& db, std::int64_t action_id);

// Marks the action rejected, whatever its state; an unknown id is no error.
ErrorOr<void> reject_pending_action(Db& db, std::int64_t action_id);

}
