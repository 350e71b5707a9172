// Whether the display the toolkit would choose answers, asked before the toolkit would abort on it.
#pragma once

#include "startup/command_line.h"

#include <optional>
#include <string>

namespace startup {

/// The reason, in one line, that a plain X11 start cannot reach its display; none when it can or
/// when the toolkit chooses another platform (which the start-up watch then looks after).
std::optional<std::string> display_problem(const CommandLine& cl);

/// The line said when the toolkit's platform gives up during start-up.
std::string platform_failure_line(const CommandLine& cl);

}  // namespace startup
