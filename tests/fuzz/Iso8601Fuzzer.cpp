// The server date reader: a date it accepts is written back as UTC whole seconds that read
// again as the same second, and a text already in that form is written back unchanged.

#include "fuzz/FuzzCheck.hpp"
#include "platform/time/Time.hpp"

#include <chrono>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    const auto text = fuzz::textOf(data, size);
    const auto instant = time::parseISO8601(text);
    if (!instant) {
        return 0;
    }
    const auto written = time::formatISO8601(*instant);
    fuzz::require(written.size() == 20 && written[10] == 'T' && written[19] == 'Z',
                  "a written date is not in the YYYY-MM-DDThh:mm:ssZ form");
    const auto again = time::parseISO8601(written);
    fuzz::require(again.has_value(), "a written date does not read");
    fuzz::require(*again == std::chrono::floor<std::chrono::seconds>(*instant),
                  "a written date reads as another second");
    if (text.size() == 20 && text[10] == 'T' && text[19] == 'Z') {
        fuzz::require(written == text, "a UTC date in the written form is written differently");
    }
    return 0;
}
