/*
 * Reads a trade screenshot into a draft trade record for the intake form. When an API key is
 * stored, intake_parse sends the base64 image with a fixed extraction prompt to the
 * chat-completions service; when none is stored, it uses a built-in sample instead. intake_draft
 * then checks each extracted field against its rule, turns a failing value into null and sets that
 * field's confidence to 0. On the live path, error texts pass through a redaction of the key
 * before they leave.
 */
#include <halvorn/app/commands/intake.h>
#include <halvorn/app/secrets/credentials.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/intake_rules.h>
#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>
#include <halvorn/data/http.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace halvorn {

// The keys and units asked for here are exactly what intake_draft reads; a key renamed only here
// comes back as null.
std::string_view const INTAKE_EXTRACTION_PROMPT
    = "You are reading a screenshot of a RETAIL BROKERAGE stock order or fill confirmation. Extract ONLY what is "
      "visible on the screenshot and answer with ONE compact JSON object and NOTHING else: no commentary, no "
      "markdown fences.\n"
      "\n"
      "Keys (ALL required; use null for anything that is not clearly visible):\n"
      "- \"ticker\": the stock symbol, upper-case letters only (e.g. \"AMD\").\n"
      "- \"action\": \"buy\" or \"sell\", the order side shown on screen.\n"
      "- \"quantity\": the number of SHARES as an integer (e.g. 100).\n"
      "- \"price\": the PER-SHARE fill or limit price as a per-unit number (e.g. 185.50). NEVER the order's total "
      "dollar amount: ignore totals such as \"Est. cost $18,550.00\" or \"Total $1,855.00\" entirely. If only a "
      "total is visible, price is null.\n"
      "- \"trade_date\": the date shown ON THE SCREENSHOT as ISO \"YYYY-MM-DD\". NEVER assume today; null when no "
      "date is visible.\n"
      "- \"trade_time\": the time shown ON THE SCREENSHOT as 24-hour \"HH:MM\" or \"HH:MM:SS\"; null when no time "
      "is visible.\n"
      "- \"confidence\": an object mapping EACH field name above to your confidence, from 0 to 1, that you read "
      "that field correctly.\n"
      "\n"
      "Rules:\n"
      "- Use null for anything not visible or ambiguous. Do not guess or infer.\n"
      "- Numbers are plain JSON numbers: no \"$\", no commas.\n"
      "- If the screenshot shows several orders, read only the MOST PROMINENT one.";

namespace {

// Used after the draft is built to zero the confidence of each field that was given but rejected.
constexpr std::array<std::string_view, 6> FIELD_NAMES = { "ticker", "action", "quantity", "price", "trade_date",
    "trade_time" };

// A quantity must be a whole number in (0, 1,000,000], and a price must lie strictly between 0 and
// 50,000.
constexpr double MAX_QUANTITY = 1'000'000.0;
constexpr double PRICE_LIMIT = 50'000.0;

// "45" for 45 s; a bound that is no whole number of seconds keeps its fraction ("0.5").
std::string seconds_text(std::chrono::milliseconds bound)
{
    // Three decimals match millisecond resolution, so 1500 ms gives "1.500", which is trimmed to
    // "1.5".
    return trim_fraction_zeros(fixed_text(static_cast<double>(bound.count()) / 1000.0, 3));
}

Json value_or_null(std::optional<std::string> const& text) { return text ? Json(*text) : Json(nullptr); }

}

// This is the answer used when no key is stored; any kind other than "exit" gets the buy sample.
// trade_date is null with confidence 0.0, so the sample draft never claims a date.
Json intake_sample(std::string_view kind)
{
    bool const exit = kind == "exit";
    return Json {
        { "ticker", "AMD" },
        { "action", exit ? "sell" : "buy" },
        { "quantity", 100 },
        { "price", exit ? 191.5 : 185.5 },
        { "trade_date", nullptr },
        { "trade_time", exit ? "10:35" : "10:07" },
        { "confidence",
            { { "ticker", 0.99 }, { "action", 0.99 }, { "quantity", 0.95 }, { "price", 0.9 }, { "trade_date", 0.0 },
                { "trade_time", 0.85 } } },
    };
}

// One user message with two content parts: the prompt text, then the image as a data URL. The low
// temperature keeps the extraction close to deterministic.
Json intake_request_body(std::string_view image_b64)
{
    Json text_part = { { "type", "text" }, { "text", INTAKE_EXTRACTION_PROMPT } };
    Json image_part = { { "type", "image_url" },
        { "image_url", { { "url", fmt::format("data:image/png;base64,{}", image_b64) } } } };
    Json message = { { "role", "user" }, { "content", Json::array({ std::move(text_part), std::move(image_part) }) } };
    return Json { { "model", MINIMAX_MODEL }, { "temperature", 0.1 }, { "messages", Json::array({ std::move(message) }) } };
}

DataResult<Json> read_screenshot(MinimaxSettings const& settings, std::string_view api_key, std::string_view image_b64)
{
    // A new client is built for each call, so the intake timeout applies to this request alone.
    HttpClientConfig config;
    config.timeout = settings.intake_timeout;
    auto client = build_http_client(std::move(config));
    if (!client)
        return fail(DataError::network(std::move(client).error()));

    HttpRequest request;
    request.method = "POST";
    request.url = settings.chat_url();
    request.headers = { { "Authorization", fmt::format("Bearer {}", api_key) }, { "content-type", "application/json" } };
    request.body = dump_json(intake_request_body(image_b64));
    // A refused status is all that is wanted of a failure: its body is never read.
    request.on_headers = [](std::uint16_t status) { return status >= 200 && status <= 299; };

    // Built before the call so that both time-out paths report the same text, such as "timed out
    // after 45s".
    auto const timed_out = DataError::other(fmt::format("MiniMax timed out after {}s", seconds_text(settings.intake_timeout)));
    auto response = client->perform(request);
    if (!response) {
        // Transport failures are split into time-outs and other connection errors.
        if (response.error().timed_out)
            return fail(timed_out);
        return fail(DataError::network(fmt::format("MiniMax connection failed: {}", response.error().text)));
    }
    if (!response->success())
        return fail(DataError::other(fmt::format("MiniMax HTTP {}", response->status)));
    // The bound covers the whole request, so running out while the body is read is a time-out too.
    if (response->body_timed_out)
        return fail(timed_out);
    auto reply = response->json();
    if (!reply)
        return fail(DataError::parse(std::move(reply).error()));
    // An error object inside a successful HTTP reply still counts as a failure.
    if (auto error = minimax_reply_error(*reply))
        return fail(std::move(*error));

    auto const* choices = json_member(*reply, "choices");
    if (!choices || !choices->is_array() || choices->empty())
        return fail(DataError::other("MiniMax returned no choices"));
    // A missing message or content is passed on as null.
    Json const* content = nullptr;
    if (auto const* message = json_member(choices->front(), "message"))
        content = json_member(*message, "content");
    auto const answer = message_content_text(content ? *content : Json(nullptr));

    // A JSON value taken from the answer that is not an object, such as an array, is refused.
    auto raw = TRY(extract_model_json(answer));
    if (!raw.is_object())
        return fail(DataError::other("model returned no JSON object"));
    return raw;
}

ErrorOr<Json> intake_draft(Json const& raw, Date reference_day, bool mock)
{
    // Only numeric confidences survive, clamped to [0, 1], so 1.4 becomes 1.0 and -0.2 becomes
    // 0.0. Keys other than the six field names are kept as well.
    Json confidence = Json::object();
    if (auto const* given = json_member(raw, "confidence"); given && given->is_object()) {
        for (auto const& [key, value] : given->items())
            if (auto const number = json_f64(value))
                confidence[key] = std::clamp(*number, 0.0, 1.0);
    }

    std::optional<std::string> ticker;
    if (auto text = get_str(raw, "ticker"))
        ticker = normalize_ticker(*text);

    std::optional<std::string> action;
    // Case and surrounding spaces are ignored, so " BUY " becomes buy; any other word leaves
    // action empty.
    if (auto text = get_str(raw, "action")) {
        auto side = ascii_lower(trim(*text));
        if (side == "buy" || side == "sell")
            action = std::move(side);
    }

    std::optional<std::int64_t> quantity;
    // 100.0 gives 100, while 100.5, 0, -5 and 2,000,000 are all dropped.
    if (auto const number = get_f64(raw, "quantity");
        number && std::isfinite(*number) && *number > 0 && *number <= MAX_QUANTITY && *number == std::trunc(*number))
        quantity = static_cast<std::int64_t>(*number);

    std::optional<double> price;
    // A kept price is rounded to 4 decimal places.
    if (auto const number = get_f64(raw, "price"); number && std::isfinite(*number) && *number > 0 && *number < PRICE_LIMIT)
        price = round_to(*number, 4);

    std::optional<std::string> trade_date;
    // The date is normalised relative to reference_day, which is the clock's local date at parse
    // time.
    if (auto text = get_str(raw, "trade_date"))
        trade_date = normalize_past_date(*text, reference_day);

    std::optional<std::string> trade_time;
    if (auto text = get_str(raw, "trade_time"))
        trade_time = normalize_entry_time(*text);

    Json fields = {
        { "ticker", value_or_null(ticker) },
        { "action", value_or_null(action) },
        { "quantity", quantity ? Json(*quantity) : Json(nullptr) },
        { "price", price ? Json(*price) : Json(nullptr) },
        { "trade_date", value_or_null(trade_date) },
        { "trade_time", value_or_null(trade_time) },
    };
    // A value the model gave that failed its rule is not to be trusted, whatever the model said.
    for (auto field : FIELD_NAMES) {
        // For example, if the model gives quantity 2.5 with confidence 0.9, the field ends up null
        // and its confidence becomes 0. A given null or an absent key keeps whatever confidence
        // was supplied.
        auto const* given = json_member(raw, field);
        if (given && !given->is_null() && fields[std::string(field)].is_null())
            confidence[std::string(field)] = 0.0;
    }

    // Date and time alone do not make a draft; at least one of ticker, action, quantity or price
    // must survive its rule.
    if (!ticker && !action && !quantity && !price)
        return fail(std::string(INTAKE_NOTHING_READ));
    return Json { { "fields", std::move(fields) }, { "confidence", std::move(confidence) }, { "mock", mock } };
}

ErrorOr<Json> intake_parse(std::string_view image_b64, std::string_view kind, MinimaxSettings const& settings,
    Clock const& clock)
{
    // Checked before the key lookup, so an empty image fails even in sample mode.
    if (image_b64.empty())
        return fail(std::string("image is required"));
    auto const secret = get_secret("minimax");
    // With no stored key, the sample passes through the same draft rules and is marked with mock
    // set to true.
    if (!secret)
        return intake_draft(intake_sample(kind), clock.now().local_date(), true);

    // The service's and the HTTP client's texts may echo what was sent.
    auto masked = [&](std::string text) { return redact_secret(text, secret->value); };
    // Only the live path uses the key; the results of the request and of the draft checks both go
    // through the masking lambda on failure.
    auto raw = read_screenshot(settings, secret->value, image_b64);
    if (!raw)
        return fail(masked(describe_data_error(raw.error())));
    auto draft = intake_draft(*raw, clock.now().local_date(), false);
    if (!draft)
        return fail(masked(std::move(draft).error()));
    return draft;
}

CommandResult cmd_intake_parse(App const& app, CommandArgs const& args, std::string_view name)
{
    auto const image = TRY(arg_text(args, "imageB64", name));
    auto const kind = TRY(arg_text(args, "kind", name));
    // Settings and clock state registered in the app take precedence. Without them, the configured
    // settings and the real clock are used.
    auto const settings = app.state<MinimaxSettings>();
    auto const clock = app.state<Clock>();
    auto draft = TRY(intake_parse(
        image, kind, settings ? *settings : configured_minimax_settings(), clock ? *clock : real_clock()));
    return dump_json(draft);
}

}
