// The program's commands, a row each: its id, Russian text, keys and kind. The window's actions,
// step keys, tooltips' key words, the view's menu and --help are made from this table. Standard
// C++ only: --help prints it before any window or toolkit exists.
#pragma once

#include "core/camera.h"

#include <span>
#include <string>
#include <string_view>

namespace core {

/// What a command acts on: the view by steps (a key or a button held repeats it), the view's scene
/// and picture, the document (its file and history), the camera at once (finding the scene
/// again: the "Вид" part of the view's menu), or nothing but the program's own help.
enum class CommandKind { step, view, document, camera, help };

/// The keys the platform itself names for a command, besides the row's own.
enum class PlatformKeys { none, new_scene, open, save, save_as, undo, redo, help };

struct Command {
    const char* id;    ///< the action's object name
    CommandKind kind;  ///< the group it is listed in
    const char* text;  ///< Russian, as a menu or a button's name shows it
    const char* keys;  ///< portable key names, ", " between: what is bound and what --help and the README list
    PlatformKeys platform = PlatformKeys::none;
    MoveMode mode = mode_none;   ///< the step a step command takes
    bool in_menu = false;        ///< an action of the view's menu (and of the window's keys)
    const char* help = "";       ///< its line in --help after the keys; "": on the line of the row before
    const char* help_keys = "";  ///< the keys as that line shows them, when not keys
    const char* tip = "";        ///< a step button's tooltip before its key words
};

/// Every command, in the order the view's menu and --help list them.
std::span<const Command> commands();

/// A kind's heading where the commands are listed by kind (Russian).
const char* kind_title(CommandKind kind);

/// The row of id; aborts on an id no row has (a programming error).
const Command& command(std::string_view id);

/// The row of the step command bound to mode; aborts when none is.
const Command& step_command(MoveMode mode);

/// A key's name in words, as a tooltip says it: "стрелка влево" for Left, the name itself otherwise.
std::string key_words(std::string_view key);

/// A step button's tooltip: what it does, then its key in words.
std::string step_tip(const Command& c);

/// The lines --help gives the commands of the view's menu (in_menu) or the other keys: the keys
/// padded to a column, then the help.
std::string commands_help(bool in_menu);

}  // namespace core
