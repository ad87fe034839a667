#include <halvorn/app/scan/log.h>

#include <cstdio>
#include <string>

namespace halvorn {

void scan_log(std::string_view line)
{
    // One write per line, so lines of concurrent tasks never interleave.
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}
