#include <halvorn/core/json.h>

#include <halvorn/core/numbers.h>
#include <halvorn/core/text.h>

namespace halvorn {

namespace {

template<class J>
std::optional<double> lenient(const J& v)
{
    if (v.is_boolean())
        return v.template get<bool>() ? 1.0 : 0.0;
    if (v.is_string())
        return parse_f64(trim(v.template get_ref<const std::string&>()));
    return json_f64(v);
}

template<class J>
std::optional<J> parse(std::string_view text)
{
    J value = J::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

template<class J>
std::string dump(const J& v)
{
    return v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}

std::optional<double> json_number_lenient(const Json& v)
{
    return lenient(v);
}

std::optional<double> json_number_lenient(const OrderedJson& v)
{
    return lenient(v);
}

std::optional<Json> parse_json(std::string_view text)
{
    return parse<Json>(text);
}

std::optional<OrderedJson> parse_ordered_json(std::string_view text)
{
    return parse<OrderedJson>(text);
}

std::string dump_json(const Json& v)
{
    return dump(v);
}

std::string dump_json(const OrderedJson& v)
{
    return dump(v);
}

}
