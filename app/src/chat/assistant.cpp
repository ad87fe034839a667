/*
 * Runs one assistant chat turn. It builds the model's messages from the stored context history and
 * a freshly built system state, then streams replies over up to CHAT_MAX_ROUNDS rounds and carries
 * out the tool calls each reply holds. It stores the final reply and reports it through app
 * events. get_ticker results are fed back in a further round, while follow-list calls are applied
 * at once or stored as pending actions. chat_turn_task wraps a turn so that a failure becomes a
 * chat:error event, then takes the request off ChatRuns.
 */
#include <halvorn/app/chat/assistant.h>
#include <halvorn/app/runtime/runtime.h>
#include <halvorn/app/scan/records.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/states/states.h>
#include <halvorn/app/store/chat.h>
#include <halvorn/app/store/follow.h>
#include <halvorn/core/text.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace halvorn {

namespace {

Json message(std::string_view role, std::string_view content)
{
    return Json { { "role", std::string(role) }, { "content", std::string(content) } };
}

// What the calls of a whole turn did, gathered over its rounds.
struct TurnActions {
    // Failed changes are kept here too, with empty undo text, so they are reported in the reply
    // and in chat:done.
    std::vector<AppliedChange> applied;
    // Ids of the actions stored for the user's approval.
    std::vector<std::int64_t> pending;
};

void answer_follow_call(App const& app, Db& db, std::string_view request_id, ToolCall const& call, TurnActions& actions)
{
    auto ids = action_ticker_ids(call.args);
    // The count is of normalised, collapsed ids. With IMMEDIATE_ACTION_MAX_IDS at N, N ids apply
    // at once and emit page events, while N+1 ids are stored as a pending action with a summary.
    if (ids.size() <= IMMEDIATE_ACTION_MAX_IDS) {
        auto applied = apply_pending_action(db, call.tool, call.args);
        if (!applied) {
            actions.applied.push_back({ fmt::format("{} failed: {}", call.tool, applied.error()), {} });
            return;
        }
        app.emit("chat:action_applied",
            Json { { "request_id", std::string(request_id) }, { "action", call.tool }, { "summary", applied->summary },
                { "undo", applied->undo } });
        app.emit("data:changed", Json { { "scope", "follow" } });
        actions.applied.push_back(std::move(*applied));
        return;
    }
    auto stored = insert_pending_action(db, call.tool, pending_action_summary(call.tool, ids), call.args);
    if (!stored) {
        // Said in the reply like a failed change, so it never announces a proposal that does not exist.
        std::fprintf(stderr, "assistant: pending action not stored: %s\n", stored.error().c_str());
        actions.applied.push_back({ fmt::format("{} failed: {}", call.tool, stored.error()), {} });
        return;
    }
    actions.pending.push_back(*stored);
}

std::string fallback_reply(bool truncated, TurnActions const& actions, std::string const& reasoning)
{
    // Order matters here. A cut-off reply says so even when actions were proposed, and a reply
    // with only reasoning gets a different text from one where nothing arrived.
    if (truncated)
        return std::string(REPLY_CUT_OFF);
    if (!actions.pending.empty())
        return fmt::format("I've proposed {} change(s) below — review and approve.", actions.pending.size());
    if (!reasoning.empty())
        return std::string(REPLY_NO_ANSWER);
    return std::string(REPLY_NOTHING_RECEIVED);
}

}

void emit_chat_delta(App const& app, std::string_view request_id, StreamDelta const& piece)
{
    // Content wins when a piece carries both; a piece with neither is sent as empty reasoning.
    bool const content = !piece.content.empty();
    app.emit("chat:delta",
        Json { { "request_id", std::string(request_id) }, { "text", content ? piece.content : piece.reasoning },
            { "kind", content ? "content" : "reasoning" } });
}

ErrorOr<void, ModelError> assistant_turn(App const& app, std::string const& request_id, UiContext const& ui,
    std::atomic<bool> const& cancel)
{
    auto secret = get_secret("minimax");
    if (!secret)
        return fail(ModelError::missing_key());
    auto db = app.state<Db>();
    if (!db)
        return fail(ModelError::model_error("database is not open"));
    auto settings_state = app.state<MinimaxSettings>();
    // Settings registered in the app state take precedence over the configured ones.
    MinimaxSettings const settings = settings_state ? *settings_state : configured_minimax_settings();

    // Loading the list first seeds the defaults into an empty one, so the context shows what a
    // follow change would act on.
    auto follow = follow_list(*db);
    if (!follow)
        return fail(ModelError::model_error(follow.error()));
    // The snapshot is immutable once published: holding our own pointer is as good as the read lock.
    auto snapshot = current_snapshot(app);
    std::string const context = build_turn_context(ui, snapshot.get(), *follow);

    std::vector<Json> messages;
    messages.push_back(message("system", system_message_text()));
    // The history comes newest first and is reversed to oldest first. The state message is
    // appended after it, so it is the final message of the request.
    auto history = load_context_messages(*db, CONTEXT_HISTORY_LIMIT);
    if (!history)
        return fail(ModelError::model_error(history.error()));
    for (auto row = history->rbegin(); row != history->rend(); ++row)
        messages.push_back(message(row->first, row->second));
    messages.push_back(message("system", context));

    TurnActions actions;
    std::string reply;
    std::string last_reasoning;
    bool truncated = false;
    auto on_delta = [&](StreamDelta piece) { emit_chat_delta(app, request_id, piece); };
    for (int round = 0; round < CHAT_MAX_ROUNDS; ++round) {
        auto outcome = stream_minimax_chat(settings, secret->value, messages, on_delta, cancel, CHAT_MAX_TOKENS);
        if (!outcome)
            return fail(std::move(outcome.error()));
        // Only the last round's finish reason decides the truncation note.
        truncated = outcome->finish_reason == "length";
        auto [answer, thought] = split_think_blocks(outcome->content);
        // Streamed reasoning takes precedence; otherwise the text inside think blocks serves as
        // the reasoning.
        std::string const round_reasoning = outcome->reasoning.empty() ? thought : outcome->reasoning;
        last_reasoning = round_reasoning;

        auto parsed = parse_actions_block(answer);
        // Calls written only in the reasoning still run, but the visible reply comes from the
        // answer alone.
        if (parsed.calls.empty() && !round_reasoning.empty())
            parsed.calls = parse_actions_block(round_reasoning).calls;
        reply = std::move(parsed.visible);

        std::vector<std::string> tool_results;
        for (auto const& call : parsed.calls) {
            if (call.tool == "get_ticker")
                tool_results.push_back(get_ticker_result(app, call.args));
            else
                answer_follow_call(app, *db, request_id, call, actions);
        }

        bool const more_rounds = round + 1 < CHAT_MAX_ROUNDS;
        // A round that produced only reasoning is sent back with a request for a final answer,
        // unless it was cut off or no round remains.
        if (trim(reply).empty() && parsed.calls.empty() && !round_reasoning.empty() && !truncated && more_rounds) {
            messages.push_back(message("assistant", outcome->content));
            messages.push_back(message("user", FINAL_ANSWER_REQUEST));
            continue;
        }
        // get_ticker results go back as an authoritative system message for another round. On the
        // last round no further round runs, so they are not answered.
        if (!tool_results.empty() && more_rounds) {
            messages.push_back(message("assistant", answer));
            messages.push_back(
                message("system", fmt::format("TOOL RESULTS (authoritative):\n{}", fmt::join(tool_results, "\n"))));
            continue;
        }
        // applied gathers every round's changes; when the final reply is empty, their undo hints
        // become the reply.
        if (!actions.applied.empty() && reply.empty())
            reply = fmt::format("{}", fmt::join(undo_hint_text(actions.applied), " "));
        break;
    }

    // A fallback reply is stored excluded from context, so later turns do not pass it to the
    // model.
    bool exclude = false;
    if (!trim(reply).empty()) {
        if (truncated)
            reply += "\n\n" + std::string(TRUNCATION_NOTE);
    } else {
        reply = fallback_reply(truncated, actions, last_reasoning);
        exclude = true;
    }
    std::optional<std::string_view> reasoning;
    if (!last_reasoning.empty())
        reasoning = last_reasoning;
    auto id = insert_message(*db, "assistant", reply, reasoning, exclude);
    if (!id)
        return fail(ModelError::model_error(id.error()));

    // Failed changes appear with empty undo text alongside the applied ones.
    Json applied = Json::array();
    for (auto const& change : actions.applied)
        applied.push_back(Json { { "summary", change.summary }, { "undo", change.undo } });
    app.emit("chat:done",
        Json { { "request_id", request_id },
            { "message", Json { { "id", *id }, { "role", "assistant" }, { "content", reply }, { "reasoning", last_reasoning } } },
            { "pending", actions.pending }, { "applied", std::move(applied) } });
    if (!actions.pending.empty())
        app.emit("actions:proposed", Json { { "count", actions.pending.size() } });
    app.emit("data:changed", Json { { "scope", "chat" } });
    return {};
}

void chat_turn_task(App const& app, std::string const& request_id, std::string const&, UiContext const& ui,
    std::shared_ptr<std::atomic<bool>> const& cancel)
{
    // Any exception from the turn becomes a model error, so it is reported like any other failure.
    ErrorOr<void, ModelError> outcome;
    try {
        outcome = assistant_turn(app, request_id, ui, *cancel);
    } catch (...) {
        // task_exception_text reads "internal error: …".
        outcome = fail(ModelError::model_error(task_exception_text(std::current_exception())));
    }
    if (!outcome) {
        // An exception from emitting is swallowed so that removal from ChatRuns below still runs.
        try {
            app.emit("chat:error",
                Json { { "request_id", request_id }, { "code", std::string(model_error_code(outcome.error())) },
                    { "message", describe_model_error(outcome.error()) } });
        } catch (...) {
        }
    }
    // The request id is erased whether the turn succeeded or failed.
    if (auto runs = app.state<ChatRuns>()) {
        if (auto guard = runs->runs.lock())
            (*guard)->erase(request_id);
    }
}

}
