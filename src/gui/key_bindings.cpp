#include "gui/key_bindings.h"

#include <Qt>

namespace {

struct KeyBinding {
    int qt_key;
    VirtualKey vk;
    core::MoveMode mode;
    KeyCommand command = KeyCommand::none;
};

// Letter keys come as their capital letter's code point: х and ъ on a Russian layout.
constexpr int kKeyCyrillicHa = 0x0425;
constexpr int kKeyCyrillicHardSign = 0x042A;

// Adding a key is one row here. A virtual-key code names a key wherever the layout puts its
// letters, so [ and ] keep working with a Russian layout on, where the same keys type х and ъ.
constexpr KeyBinding kKeyBindings[] = {
    {Qt::Key_Left, vk_left, core::mode_left},
    {Qt::Key_Right, vk_right, core::mode_right},
    {Qt::Key_Up, vk_up, core::mode_up},
    {Qt::Key_Down, vk_down, core::mode_down},
    {Qt::Key_Delete, vk_delete, core::mode_to},
    {Qt::Key_Insert, vk_insert, core::mode_from},
    {Qt::Key_Home, vk_home, core::mode_arxp},
    {Qt::Key_PageUp, vk_page_up, core::mode_arxm},
    {Qt::Key_End, vk_end, core::mode_aryp},
    {Qt::Key_PageDown, vk_page_down, core::mode_arym},
    {Qt::Key_BracketLeft, vk_oem_4, core::mode_none, KeyCommand::select_previous},
    {kKeyCyrillicHa, vk_oem_4, core::mode_none, KeyCommand::select_previous},
    {Qt::Key_BracketRight, vk_oem_6, core::mode_none, KeyCommand::select_next},
    {kKeyCyrillicHardSign, vk_oem_6, core::mode_none, KeyCommand::select_next},
    {Qt::Key_Escape, vk_escape, core::mode_none, KeyCommand::cancel_add},
};

// The row of a virtual-key code; every row of a code binds the same.
const KeyBinding* binding(int vk)
{
    for (const KeyBinding& b : kKeyBindings)
        if (vk != vk_none && b.vk == vk)
            return &b;
    return nullptr;
}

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
    const KeyBinding* b = binding(vk);
    return b ? b->mode : core::mode_none;
}

KeyCommand key_command(int vk)
{
    const KeyBinding* b = binding(vk);
    return b ? b->command : KeyCommand::none;
}

bool is_arrow(int qt_key)
{
    return qt_key == Qt::Key_Left || qt_key == Qt::Key_Right || is_field_step(qt_key);
}

bool is_field_step(int qt_key)
{
    return qt_key == Qt::Key_Up || qt_key == Qt::Key_Down;
}
