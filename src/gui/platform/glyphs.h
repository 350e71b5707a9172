// Button pictures: two-image sheets (normal left, greyed right) with a transparent key colour.
#pragma once

#include <QImage>
#include <QPixmap>

namespace platform {

/// The pictures the forms put on their buttons.
enum class Glyph {
    ArrowLeft,    ///< red arrow pointing left
    ArrowRight,   ///< red arrow pointing right
    ArrowUp,      ///< red arrow pointing up
    ArrowDown,    ///< red arrow pointing down
    ZoomIn,       ///< magnifying glass with a red plus
    ZoomOut,      ///< magnifying glass with a red minus
    HandDown,     ///< hand pointing down
    HandUp,       ///< hand pointing up
    HandLeft,     ///< hand pointing left
    HandRight,    ///< hand pointing right
    Remove,       ///< blue arrow pointing left with a red minus
    Add,          ///< blue arrow pointing right with a red plus
    CloseCheck,   ///< red check mark
    OkCheck,      ///< green check mark
    CancelCross,  ///< red cross
};

/// Every glyph, for code that walks them all.
inline constexpr Glyph all_glyphs[] = {
    Glyph::ArrowLeft, Glyph::ArrowRight, Glyph::ArrowUp,    Glyph::ArrowDown, Glyph::ZoomIn,
    Glyph::ZoomOut,   Glyph::HandDown,   Glyph::HandUp,     Glyph::HandLeft,  Glyph::HandRight,
    Glyph::Remove,    Glyph::Add,        Glyph::CloseCheck, Glyph::OkCheck,   Glyph::CancelCross,
};

/// The stored 16-colour sheet of a glyph, 32 x 16 pixels, without transparency applied.
QImage glyph_sheet(Glyph id);

/// One half of a sheet (the right half when greyed) with every pixel of the sheet's bottom-left
/// colour made transparent.
QPixmap sheet_image(const QImage& sheet, bool greyed);

/// The 16 x 16 normal or greyed image of a glyph.
QPixmap glyph(Glyph id, bool greyed = false);

}  // namespace platform
