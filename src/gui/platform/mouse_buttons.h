// The mouse buttons the program answers to: left, right and middle; back, forward and the rest do
// nothing, on the view and on the speed buttons alike.
#pragma once

#include <Qt>

namespace platform {

/// Whether b is the left, the right or the middle button.
inline bool answered_button(Qt::MouseButton b)
{
    return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

}  // namespace platform
