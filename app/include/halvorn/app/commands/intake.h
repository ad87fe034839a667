#pragma once

// The screenshot intake: one brokerage screenshot read by the language model into a draft trade
// whose every field has passed the intake rules, or a fixed sample draft when no key is saved.
// Nothing is stored, emitted or logged, and no error text carries the key.

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/core/clock.h>
#include <halvorn/core/error.h>
#include <halvorn/core/json.h>
#include <halvorn/data/data_error.h>
#include <halvorn/data/minimax.h>

#include <string_view>

namespace halvorn {

// The instructions sent beside the image.
extern std::string_view const INTAKE_EXTRACTION_PROMPT;

inline constexpr char INTAKE_NOTHING_READ[]
    = "nothing could be read from this screenshot \u2014 no ticker, side, quantity or price survived validation";

// The raw object of mock mode: the exit sample for "exit" exactly, the entry sample otherwise.
Json intake_sample(std::string_view kind);

// The request body: {model, temperature 0.1, messages: one user message of the prompt and the
// image as a PNG data URL}.
Json intake_request_body(std::string_view image_b64);

// Sends the screenshot and returns the JSON object the model answered with.
DataResult<Json> read_screenshot(MinimaxSettings const& settings, std::string_view api_key, std::string_view image_b64);

// The intake rules over a raw object (a model answer or a sample), then the acceptance rule:
// the IntakeDraft {fields, confidence, mock} as a JSON value.
ErrorOr<Json> intake_draft(Json const& raw, Date reference_day, bool mock);

// The body of intake_parse; the key is looked up afresh on every call and the reference day is
// the clock's New York date.
ErrorOr<Json> intake_parse(std::string_view image_b64, std::string_view kind, MinimaxSettings const& settings,
    Clock const& clock);

// Reads a MinimaxSettings and a Clock from the managed states when registered.
CommandResult cmd_intake_parse(App const& app, CommandArgs const& args, std::string_view name);

}
