// Where the main window goes on the screen. Standard C++ only.
#pragma once

#include "core/projection.h"

namespace core {

/// The window's frame moved as little as it takes to lie within the screen's available area:
/// unmoved where it fits, its top-left corner kept on the area where it is the larger.
PixelRect fit_on_screen(PixelRect frame, PixelRect area);

}  // namespace core
