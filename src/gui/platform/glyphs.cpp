/*
 * Turns built-in XPM data into button pixmaps: glyph() loads the sheet, and sheet_image() clears
 * its key colour and cuts out one half. Nothing is cached here, so each call converts the picture
 * again.
 */
#include "gui/platform/glyphs.h"

#include "gui/platform/glyph_xpm.h"

namespace platform {

QImage glyph_sheet(Glyph id)
{
    switch (id) {
        case Glyph::ArrowLeft: return QImage(xpm::arrow_left);
        case Glyph::ArrowRight: return QImage(xpm::arrow_right);
        case Glyph::ArrowUp: return QImage(xpm::arrow_up);
        case Glyph::ArrowDown: return QImage(xpm::arrow_down);
        case Glyph::ZoomIn: return QImage(xpm::zoom_in);
        case Glyph::ZoomOut: return QImage(xpm::zoom_out);
        case Glyph::HandDown: return QImage(xpm::hand_down);
        case Glyph::HandUp: return QImage(xpm::hand_up);
        case Glyph::HandLeft: return QImage(xpm::hand_left);
        case Glyph::HandRight: return QImage(xpm::hand_right);
        case Glyph::Remove: return QImage(xpm::arrow_remove);
        case Glyph::Add: return QImage(xpm::arrow_add);
        case Glyph::CloseCheck: return QImage(xpm::close_check);
        case Glyph::OkCheck: return QImage(xpm::ok_check);
        case Glyph::CancelCross: return QImage(xpm::cancel_cross);
    }
    // Reached only by a value outside the enumeration; sheet_image() turns this null image into a
    // null pixmap.
    return {};
}

QPixmap sheet_image(const QImage& sheet, bool greyed)
{
    if (sheet.isNull())
        return {};
    // ARGB32 stores one QRgb per pixel, which the scan line cast below relies on, and has the
    // alpha channel that clearing needs.
    QImage image = sheet.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    // A sheet 32 wide gives half = 16: the normal image is x 0 to 15, the greyed one 16 to 31.
    const int half = image.width() / 2;
    return QPixmap::fromImage(image.copy(greyed ? half : 0, 0, half, image.height()));
}

QPixmap glyph(Glyph id, bool greyed)
{
    return sheet_image(glyph_sheet(id), greyed);
}

}  // namespace platform
