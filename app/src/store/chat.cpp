/*
 * Stores chat messages and the pending actions proposed in a chat, and applies approved actions to
 * the Follow List, all through the SQLite helpers in the store. Each function takes the database
 * lock through `lock_db` for its own statements. `approve_pending_action` releases the lock before
 * calling `apply_pending_action`, which locks again, and it locks a third time to mark the row. An
 * action moves from 'pending' to 'applied' only after its changes succeed; `reject_pending_action`
 * sets 'rejected'. Outcome summaries and undo text are joined into one reply by `undo_hint`.
 */
#include <halvorn/app/store/chat.h>
#include <halvorn/app/store/follow.h>
#include <halvorn/core/json.h>
#include <halvorn/core/tickers.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace halvorn {

void to_json(nlohmann::ordered_json& json, PendingAction const& action)
{
    json = nlohmann::ordered_json::object();
    json["id"] = action.id;
    json["action_type"] = action.action_type;
    json["summary"] = action.summary;
    json["status"] = action.status;
}

// Column order must match the SELECT in `chat_history`. An empty optional means the query has no
// more rows, and a type mismatch in any column is returned as an error.
ErrorOr<std::optional<ChatMessage>> next_history_row(Statement& query)
{
    if (!TRY(query.step()))
        return std::optional<ChatMessage>();
    ChatMessage message;
    message.id = TRY(query.column_int(0));
    message.role = TRY(query.column_text(1));
    message.content = TRY(query.column_text(2));
    message.reasoning = TRY(query.column_optional_text(3));
    message.created_at = TRY(query.column_int(4));
    return std::optional<ChatMessage>(std::move(message));
}

// Reads rows from the two-column SELECT in `load_context_messages`, as role then content.
ErrorOr<std::optional<std::pair<std::string, std::string>>> next_context_row(Statement& query)
{
    using Row = std::pair<std::string, std::string>;
    if (!TRY(query.step()))
        return std::optional<Row>();
    auto role = TRY(query.column_text(0));
    auto content = TRY(query.column_text(1));
    return std::optional<Row>(Row(std::move(role), std::move(content)));
}

ErrorOr<std::int64_t> insert_message(Db& db, std::string_view role, std::string_view content,
    std::optional<std::string_view> reasoning, bool exclude_from_context)
{
    // The lock is held through `last_insert_rowid`, so no other insert can come between the insert
    // and reading its id.
    auto guard = TRY(lock_db(db));
    auto insert = TRY(Statement::prepare(*guard,
        "INSERT INTO messages (role, content, reasoning, exclude_from_context, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"));
    TRY(insert.bind_text(1, role));
    TRY(insert.bind_text(2, content));
    // A missing reasoning is stored as SQL NULL, which `column_optional_text` reads back as an
    // empty optional.
    if (reasoning)
        TRY(insert.bind_text(3, *reasoning));
    else
        TRY(insert.bind_null(3));
    TRY(insert.bind_int(4, exclude_from_context ? 1 : 0));
    TRY(insert.bind_int(5, now_unix_ms()));
    TRY(insert.run());
    return guard->last_insert_rowid();
}

ErrorOr<std::vector<ChatMessage>> chat_history(Db& db, std::optional<std::int64_t> limit)
{
    std::vector<ChatMessage> messages;
    {
        auto guard = TRY(lock_db(db));
        auto query = TRY(Statement::prepare(*guard,
            "SELECT id, role, content, reasoning, created_at FROM messages ORDER BY id DESC LIMIT ?1"));
        // Takes the newest rows first. With ids 1 to 10 and a limit of 3 the query yields 10, 9,
        // 8, and the reverse below turns that into oldest-first order 8, 9, 10.
        TRY(query.bind_int(1, limit.value_or(DEFAULT_HISTORY_LIMIT)));
        while (auto message = TRY(next_history_row(query)))
            messages.push_back(std::move(*message));
    }
    std::reverse(messages.begin(), messages.end());
    return messages;
}

ErrorOr<std::vector<std::pair<std::string, std::string>>> load_context_messages(Db& db, std::int64_t limit)
{
    auto guard = TRY(lock_db(db));
    // Unlike `chat_history`, rows come back newest first and are not reversed. Messages flagged
    // exclude_from_context are skipped.
    auto query = TRY(Statement::prepare(*guard,
        "SELECT role, content FROM messages WHERE exclude_from_context = 0 ORDER BY id DESC LIMIT ?1"));
    TRY(query.bind_int(1, limit));
    std::vector<std::pair<std::string, std::string>> rows;
    while (auto row = TRY(next_context_row(query)))
        rows.push_back(std::move(*row));
    return rows;
}

ErrorOr<void> chat_clear(Db& db)
{
    // Clears both the messages and the pending actions.
    auto guard = TRY(lock_db(db));
    auto messages = TRY(Statement::prepare(*guard, "DELETE FROM messages"));
    TRY(messages.run());
    auto actions = TRY(Statement::prepare(*guard, "DELETE FROM pending_actions"));
    TRY(actions.run());
    return {};
}

std::string pending_action_summary(std::string_view action_type, std::vector<std::string> const& ticker_ids)
{
    // Any type other than "follow_add" is worded as a removal. For example, "follow_add" with
    // {"X","Y"} gives "Add 2 item(s): X, Y".
    return fmt::format("{} {} item(s): {}", action_type == "follow_add" ? "Add" : "Remove", ticker_ids.size(),
        fmt::join(ticker_ids, ", "));
}

ErrorOr<std::int64_t> insert_pending_action(Db& db, std::string_view action_type, std::string_view summary,
    nlohmann::json const& payload)
{
    // The payload is serialized before the lock is taken, so the lock covers only the insert.
    std::string const payload_text = dump_json(payload);
    auto guard = TRY(lock_db(db));
    auto insert = TRY(Statement::prepare(*guard,
        "INSERT INTO pending_actions (action_type, summary, payload, status, created_at) VALUES (?1, ?2, ?3, 'pending', ?4)"));
    TRY(insert.bind_text(1, action_type));
    TRY(insert.bind_text(2, summary));
    TRY(insert.bind_text(3, payload_text));
    TRY(insert.bind_int(4, now_unix_ms()));
    TRY(insert.run());
    return guard->last_insert_rowid();
}

ErrorOr<std::vector<PendingAction>> load_pending_actions(Db& db)
{
    auto guard = TRY(lock_db(db));
    auto query = TRY(Statement::prepare(*guard,
        "SELECT id, action_type, summary, status FROM pending_actions WHERE status = 'pending' ORDER BY id"));
    std::vector<PendingAction> actions;
    while (TRY(query.step())) {
        PendingAction action;
        action.id = TRY(query.column_int(0));
        action.action_type = TRY(query.column_text(1));
        action.summary = TRY(query.column_text(2));
        action.status = TRY(query.column_text(3));
        actions.push_back(std::move(action));
    }
    return actions;
}

// Gathers ids from a "tickers" array, skipping non-string elements, and then adds a single
// "ticker" string. Every id is normalized, ids that normalize to empty are dropped, and
// std::unique collapses only repeats that sit next to each other. A payload that is not an object
// gives an empty list.
std::vector<std::string> action_ticker_ids(nlohmann::json const& payload)
{
    std::vector<std::string> ids;
    if (!payload.is_object())
        return ids;
    if (auto const tickers = payload.find("tickers"); tickers != payload.end() && tickers->is_array()) {
        for (auto const& element : *tickers) {
            if (element.is_string())
                ids.push_back(normalize_follow_ticker(element.get_ref<std::string const&>()));
        }
    }
    if (auto const ticker = payload.find("ticker"); ticker != payload.end() && ticker->is_string())
        ids.push_back(normalize_follow_ticker(ticker->get_ref<std::string const&>()));
    std::erase_if(ids, [](std::string const& id) { return id.empty(); });
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

ErrorOr<ActionOutcome> apply_pending_action(Db& db, std::string_view action_type, nlohmann::json const& payload)
{
    auto const ids = action_ticker_ids(payload);
    // The empty check runs before the lock, so a payload without ids never touches the database.
    if (ids.empty())
        return fail(std::string("no ticker ids in action"));

    auto guard = TRY(lock_db(db));
    // The Follow List is seeded before it is read or changed. An unknown type still takes the lock
    // and is rejected further down.
    if (action_type == "follow_add" || action_type == "follow_remove")
        TRY(seed_follow_list(*guard));
    std::vector<std::string> lines;
    std::vector<std::string> changed;
    // Adds a line only when its list is non-empty. The pattern is formatted at run time with the
    // ids joined by ", ".
    auto add_line = [&lines](std::vector<std::string> const& list, std::string_view pattern) {
        if (!list.empty())
            lines.push_back(fmt::format(fmt::runtime(pattern), fmt::join(list, ", ")));
    };

    if (action_type == "follow_add") {
        std::vector<std::string> already;
        for (auto const& id : ids)
            (TRY(insert_follow_ticker(*guard, id)) ? changed : already).push_back(id);
        add_line(changed, "Added {} to the Follow List");
        add_line(already, "{} already followed (no-op)");
    } else if (action_type == "follow_remove") {
        std::vector<std::string> refused;
        std::vector<std::string> absent;
        for (auto const& id : ids) {
            // Load-bearing ids are refused without any database call.
            if (is_load_bearing_ticker(id))
                refused.push_back(id);
            else
                (TRY(delete_follow_ticker(*guard, id)) ? changed : absent).push_back(id);
        }
        add_line(changed, "Removed {} from the Follow List");
        add_line(refused, "{} refused (load-bearing benchmark/sector reference)");
        add_line(absent, "{} not on the list (no-op)");
    } else {
        return fail(fmt::format("{} is not a mutation tool", action_type));
    }

    ActionOutcome outcome;
    // Lines are joined with "; ". For example, adding X and Y while Y is already followed gives
    // "Added X to the Follow List; Y already followed (no-op)", with undo text "remove X to
    // reverse".
    outcome.summary = fmt::format("{}", fmt::join(lines, "; "));
    if (changed.empty())
        outcome.undo = "nothing to undo";
    else if (action_type == "follow_add")
        outcome.undo = fmt::format("remove {} to reverse", fmt::join(changed, ", "));
    else
        outcome.undo = fmt::format("add {} back to reverse", fmt::join(changed, ", "));
    return outcome;
}

// "{what} at line {l} column {c}", from the JSON library's own wording of the failure.
static std::string payload_parse_error_text(nlohmann::json::parse_error const& error)
{
    std::string_view const what = error.what();
    std::string_view const marker = "parse error at line ";
    auto const at = what.find(marker);
    auto const colon = what.find(": ", at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || colon == std::string_view::npos)
        return std::string(what);
    std::string position(what.substr(at + marker.size(), colon - at - marker.size()));
    // "1, column 5" -> "1 column 5"
    if (auto const comma = position.find(','); comma != std::string::npos)
        position.erase(comma, 1);
    return fmt::format("{} at line {}", what.substr(colon + 2), position);
}

ErrorOr<std::string> approve_pending_action(Db& db, std::int64_t action_id)
{
    std::string action_type;
    std::string payload_text;
    {
        auto guard = TRY(lock_db(db));
        auto const not_found = fmt::format("pending action {} not found", action_id);
        // Every lookup failure is reported as the same not-found error: prepare, bind, step, a
        // missing or already handled row, or a non-text column.
        auto query = Statement::prepare(*guard, "SELECT action_type, payload FROM pending_actions WHERE id = ?1 AND status = 'pending'");
        if (!query || !query->bind_int(1, action_id))
            return fail(not_found);
        auto const found = query->step();
        if (!found || !*found)
            return fail(not_found);
        auto type = query->column_text(0);
        auto payload = query->column_text(1);
        if (!type || !payload)
            return fail(not_found);
        action_type = std::move(*type);
        payload_text = std::move(*payload);
    }

    // The lock was released at the end of the scope above. `apply_pending_action` takes it again,
    // and the database mutex cannot be locked twice by one thread.
    nlohmann::json payload;
    try {
        payload = nlohmann::json::parse(payload_text);
    } catch (nlohmann::json::parse_error const& error) {
        return fail(payload_parse_error_text(error));
    }

    // If applying fails, the row keeps its 'pending' status and can be approved again.
    auto const outcome = TRY(apply_pending_action(db, action_type, payload));
    std::string reply = undo_hint(outcome);

    // The status changes to 'applied' only after the changes succeed.
    auto guard = TRY(lock_db(db));
    auto mark = TRY(Statement::prepare(*guard, "UPDATE pending_actions SET status = 'applied' WHERE id = ?1"));
    TRY(mark.bind_int(1, action_id));
    TRY(mark.run());
    return reply;
}

ErrorOr<void> reject_pending_action(Db& db, std::int64_t action_id)
{
    // Updates the row whatever its current status. An unknown id changes no row and still
    // succeeds.
    auto guard = TRY(lock_db(db));
    auto mark = TRY(Statement::prepare(*guard, "UPDATE pending_actions SET status = 'rejected' WHERE id = ?1"));
    TRY(mark.bind_int(1, action_id));
    TRY(mark.run());
    return {};
}

std::string undo_hint(AppliedChange const& change)
{
    // An empty undo text returns the summary alone. Otherwise the result reads "summary — to
    // reverse: undo.".
    if (change.undo.empty())
        return change.summary;
    return fmt::format("{} \u2014 to reverse: {}.", change.summary, change.undo);
}

std::vector<std::string> undo_hint_text(std::span<AppliedChange const> changes)
{
    std::vector<std::string> hints;
    hints.reserve(changes.size());
    for (auto const& change : changes)
        hints.push_back(undo_hint(change));
    return hints;
}

}
