// The window's keys: one table from the toolkit's key to the virtual-key code the window's key
// handlers receive and to what it does there: a step command, or one of the window's own commands.
#pragma once

#include "core/camera.h"

#include <cstdint>

/// Virtual-key codes of the bound keys, as the window's key handlers receive them.
enum VirtualKey : int {
    vk_none = 0,
    vk_page_up = 33,
    vk_page_down = 34,
    vk_end = 35,
    vk_home = 36,
    vk_left = 37,
    vk_up = 38,
    vk_right = 39,
    vk_down = 40,
    vk_insert = 45,
    vk_delete = 46,
    vk_escape = 27,
    vk_oem_4 = 219,  ///< the key of [ (х on a Russian layout)
    vk_oem_6 = 221,  ///< the key of ] (ъ on a Russian layout)
};

/// The window's own commands, for keys that start no step command.
enum class KeyCommand { none, select_previous, select_next, cancel_add };

/// The virtual-key code of a toolkit key (Qt::Key), vk_none for keys that have none here.
int virtual_key(int qt_key);

/// The command bound to a virtual-key code (arrows pan, Delete and Insert zoom, Home and Page Up
/// turn about X, End and Page Down about Y), or mode_none.
std::int32_t key_move_mode(int vk);

/// The window command bound to a virtual-key code ([ and ] select the previous and next element in
/// list order, Escape cancels a pending add), or KeyCommand::none.
KeyCommand key_command(int vk);

/// The arrow keys (Qt::Key), which pan the view and never move the focus between controls.
bool is_arrow(int qt_key);

/// Up and Down (Qt::Key): in a field they step its value.
bool is_field_step(int qt_key);
