// The command line: --help, --version, --export, a scene file to open, and the toolkit's own
// options checked for their values before the toolkit takes them out of argv.
#pragma once

#include <string>

namespace startup {

struct CommandLine {
    enum class Action { Run, Help, Version, Export, Error } action = Action::Run;
    std::string error;
    std::string export_to;           ///< --export FILE: the file to write
    std::string export_scene;        ///< --export FILE SCENE: the scene file to read, else empty
    std::string export_unit = "mm";  ///< --unit mm|cm|m after --export FILE: what one scene unit is
    std::string platform;            ///< -platform NAME, when given
    std::string display;             ///< -display NAME, when given
    std::string file;                ///< the scene file to open, when given
};

/// The first of --help, --version or a wrong argument decides; toolkit options stay in argv.
/// --export comes first, followed by its file, at most a scene file and --unit, and by nothing else.
CommandLine read_command_line(int argc, char** argv);

/// The text --help prints.
const char* usage_text();

}  // namespace startup
