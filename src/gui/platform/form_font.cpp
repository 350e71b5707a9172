/*
 * Builds a new font on each call, sized in pixels rather than points.
 */
#include "gui/platform/form_font.h"

namespace platform {

QFont form_font()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

}  // namespace platform
