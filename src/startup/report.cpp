/*
 * Prefixes one start-up message and writes it to stderr with a newline.
 */
#include "startup/report.h"

#include <cstdio>

namespace startup {

void say(const std::string& line)
{
    std::fprintf(stderr, "demo_gl: %s\n", line.c_str());
}

}  // namespace startup
