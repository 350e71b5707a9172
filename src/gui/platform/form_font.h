// The font every form of the program is laid out for.
#pragma once

#include <QFont>

namespace platform {

/// "MS Sans Serif" with a pixel height of 11; fontconfig substitutes a sans face where it is missing.
QFont form_font();

}  // namespace platform
