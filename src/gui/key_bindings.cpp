#include "gui/key_bindings.h"

#include <Qt>

namespace {

struct KeyBinding {
    int qt_key;
    VirtualKey vk;
    core::MoveMode mode;
};

// Adding a key is one row here.
constexpr KeyBinding kKeyBindings[] = {
    {Qt::Key_Left, vk_left, core::mode_left},   {Qt::Key_Right, vk_right, core::mode_right},
    {Qt::Key_Up, vk_up, core::mode_up},         {Qt::Key_Down, vk_down, core::mode_down},
    {Qt::Key_Delete, vk_delete, core::mode_to}, {Qt::Key_Insert, vk_insert, core::mode_from},
    {Qt::Key_Home, vk_home, core::mode_arxp},   {Qt::Key_PageUp, vk_page_up, core::mode_arxm},
    {Qt::Key_End, vk_end, core::mode_aryp},     {Qt::Key_PageDown, vk_page_down, core::mode_arym},
};

}  // namespace

int virtual_key(int qt_key)
{
    for (const KeyBinding& b : kKeyBindings)
        if (b.qt_key == qt_key)
            return b.vk;
    return vk_none;
}

std::int32_t key_move_mode(int vk)
{
    for (const KeyBinding& b : kKeyBindings)
        if (vk != vk_none && b.vk == vk)
            return b.mode;
    return core::mode_none;
}
