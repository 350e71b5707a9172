// The command line: --help, --version, a scene file to open, and the toolkit's own options checked
// for their values before the toolkit takes them out of argv.
#pragma once

#include <string>

namespace startup {

struct CommandLine {
    enum class Action { Run, Help, Version, Error } action = Action::Run;
    std::string error;
    std::string platform;  ///< -platform NAME, when given
    std::string display;   ///< -display NAME, when given
    std::string file;      ///< the scene file to open, when given
};

/// The first of --help, --version or a wrong argument decides; toolkit options stay in argv.
CommandLine read_command_line(int argc, char** argv);

/// The text --help prints.
const char* usage_text();

}  // namespace startup
