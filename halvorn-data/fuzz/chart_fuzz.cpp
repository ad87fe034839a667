// Any bytes as a Yahoo chart answer: the error check and the previous-close reader must never
// crash, whatever the document's shape.

#include <halvorn/data/yahoo.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace halvorn;
    auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;
    (void)chart_document_error(document);
    for (Date day : { date::year(2026) / date::March / 13, date::year(1970) / date::January / 1 }) {
        auto close = previous_close_from_chart(document, day);
        if (!close)
            (void)describe_data_error(close.error());
    }
    return 0;
}
