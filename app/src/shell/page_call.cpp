#include <halvorn/app/shell/page_call.h>

#include <halvorn/core/json.h>

#include <fmt/format.h>

#include <unordered_map>

namespace halvorn {

namespace {

// Builds the argument value while remembering the keys met twice in an argument's object, which
// the plain reader silently folds into one. Linear in the text: one hash set per tracked object,
// and nothing kept for the deeper levels, where no key is read by name.
class DuplicateTrackingSax {
public:
    DuplicateTrackingSax(nlohmann::json& result, std::map<std::string, std::vector<std::string>, std::less<>>& duplicates)
        : m_dom(result, false)
        , m_duplicates(duplicates)
    {
    }

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(nlohmann::json::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(nlohmann::json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(nlohmann::json::number_float_t v, nlohmann::json::string_t const& s)
    {
        return m_dom.number_float(v, s);
    }
    bool string(nlohmann::json::string_t& v) { return m_dom.string(v); }
    bool binary(nlohmann::json::binary_t& v) { return m_dom.binary(v); }

    bool start_object(std::size_t n)
    {
        ++m_depth;
        if (m_depth == 1)
            m_top_is_object = true;
        if (m_depth == 2 && m_top_is_object) {
            m_fields_tracked = true;
            m_field_keys.clear();
        }
        return m_dom.start_object(n);
    }
    bool key(nlohmann::json::string_t& k)
    {
        if (m_depth == 1) {
            // The value keeps the last of a repeated argument; so do its duplicates.
            m_argument = k;
            m_duplicates.erase(m_argument);
        } else if (m_depth == 2 && m_fields_tracked) {
            auto const [seen, first_time] = m_field_keys.try_emplace(k, false);
            if (!first_time && !seen->second) {
                seen->second = true; // named once however often it repeats
                m_duplicates[m_argument].push_back(k);
            }
        }
        return m_dom.key(k);
    }
    bool end_object()
    {
        end_container();
        return m_dom.end_object();
    }
    bool start_array(std::size_t n)
    {
        ++m_depth;
        return m_dom.start_array(n);
    }
    bool end_array()
    {
        end_container();
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, std::string const& token, nlohmann::detail::exception const& e)
    {
        m_error = e.what();
        return m_dom.parse_error(position, token, e);
    }

    std::string const& error() const { return m_error; }

private:
    void end_container()
    {
        if (m_depth == 2)
            m_fields_tracked = false;
        --m_depth;
    }

    nlohmann::detail::json_sax_dom_parser<nlohmann::json> m_dom;
    std::map<std::string, std::vector<std::string>, std::less<>>& m_duplicates;
    std::size_t m_depth = 0;
    bool m_top_is_object = false;
    std::string m_argument;            // the arguments object's key being read
    bool m_fields_tracked = false;     // the open depth-2 container is that argument's object
    std::unordered_map<std::string, bool> m_field_keys; // key -> reported as duplicate
    std::string m_error;
};

}

ErrorOr<CommandArgs> CommandArgs::parse(std::string_view json_text)
{
    CommandArgs args;
    args.value = nullptr;
    DuplicateTrackingSax sax(args.value, args.duplicate_fields);
    if (!nlohmann::json::sax_parse(json_text, &sax))
        return fail(sax.error().empty() ? std::string("arguments are not JSON") : sax.error());
    return args;
}

CommandArgs CommandArgs::bytes()
{
    CommandArgs args;
    args.value = nullptr;
    args.bytes_payload = true;
    return args;
}

Reply::Reply(Sink sink) : m_sink(std::move(sink)) { }

Reply::~Reply()
{
    if (!m_answered.load())
        answer(false, dump_json_string("the command ended without an answer"));
}

void Reply::answer(bool ok, std::string json_text)
{
    if (m_answered.exchange(true))
        return;
    if (m_sink)
        m_sink(ok, std::move(json_text));
}

void Reply::resolve(std::string json_text)
{
    answer(true, std::move(json_text));
}

void Reply::reject(std::string_view message)
{
    answer(false, dump_json_string(message));
}

std::string command_not_found_text(std::string_view name)
{
    return fmt::format("Command {} not found", name);
}

}
