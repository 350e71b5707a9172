// How start-up ends when it cannot go on: one line on stderr and an exit status.
#pragma once

#include <string>

namespace startup {

/// The command line was wrong.
constexpr int kExitUsage = 2;
/// Anything else stopped the start: no display, no OpenGL, the toolkit gave up.
constexpr int kExitFailure = 1;

/// Writes "demo_gl: line" to stderr.
void say(const std::string& line);

}  // namespace startup
