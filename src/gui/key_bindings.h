// The keys that start the step commands: one table from the toolkit's key to the virtual-key code
// the window's key handlers receive and to the command it starts.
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
};

/// The virtual-key code of a toolkit key (Qt::Key), vk_none for keys that have none here.
int virtual_key(int qt_key);

/// The command bound to a virtual-key code (arrows pan, Delete and Insert zoom, Home and Page Up
/// turn about X, End and Page Down about Y), or mode_none.
std::int32_t key_move_mode(int vk);
