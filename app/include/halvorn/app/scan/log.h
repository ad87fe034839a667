#pragma once

#include <string_view>

namespace halvorn {

// Every standard-error line of the scan goes through here: one whole line, newline added.
void scan_log(std::string_view line);

}
