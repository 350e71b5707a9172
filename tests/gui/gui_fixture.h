// Shared by the main-window tests: a freshly opened window with its OpenGL context, and small
// helpers to wait, to read the picture and to find where a scene point lands on the screen.
#pragma once

#include "core/compile.h"
#include "core/picking.h"
#include "core/projection.h"
#include "core/visibility.h"
#include "gl/gl_view.h"
#include "gui/main_gl.h"
#include "gui/platform/timer.h"
#include "gui/u_add.h"
#include "qt_print.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace gui_test {

/// Runs the event loop until cond holds or timeout_ms pass; says whether it held.
inline bool wait_until(const std::function<bool()>& cond, int timeout_ms = 3000)
{
    return QTest::qWaitFor(cond, timeout_ms);
}

/// Where a key typed by the user goes: the window's focused control, else the window.
inline QWidget* key_target(QWidget& window)
{
    return window.focusWidget() ? window.focusWidget() : &window;
}

/// Rough colour classes of the lit picture.
inline bool is_black(QRgb c)
{
    return qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8;
}
inline bool is_red(QRgb c)
{
    return qRed(c) > 90 && qGreen(c) < 25 && qBlue(c) < 25;
}
inline bool is_green(QRgb c)
{
    return qGreen(c) > 90 && qRed(c) < 25 && qBlue(c) < 25;
}
inline bool is_yellow(QRgb c)
{
    return qRed(c) > 90 && qGreen(c) > 90 && qBlue(c) < 25 && std::abs(qRed(c) - qGreen(c)) < 30;
}

/// Pixels of img inside rect (clipped to the image) that satisfy pred.
inline int count_pixels(const QImage& img, QRect rect, const std::function<bool(QRgb)>& pred)
{
    int n = 0;
    const QRect r = rect & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

/// The view in widget coordinates with the default panels: left of panel_button, between the
/// top and bottom panels.
inline QRect view_rect(const Tdemo_gl& w)
{
    return QRect(0, w.Panel_rotate->height(), w.vp.vp_w, w.vp.vp_h);
}

/// Where a scene point lands in the window (client pixels from the top-left corner), by the
/// pick's own projection, and how near the eye it is (view z, greater is nearer).
struct ScreenPoint {
    QPoint pixel;
    double depth = 0;
};

inline ScreenPoint on_screen(const Tdemo_gl& w, const core::TVec3d& p)
{
    const core::PickProjection seen = core::pick_projection(w.camera, w.vp.vp_h, p);
    const core::WindowPos at = core::window_position(w.vp, seen.offset);
    return {QPoint(static_cast<int>(at.X), static_cast<int>(at.Y)), seen.view.z};
}

/// The surface point of element index nearest the eye among those the frame shows, on a pixel that
/// shows the element itself.
inline core::TSurfacePoint front_point(const Tdemo_gl& w, std::size_t index)
{
    const core::Sight sight(w.elements, w.frame_view());
    const core::TElement& e = *w.elements.elements.at(index);
    const core::TSurfacePoint* best = nullptr;
    double best_depth = 0;
    for (const core::TSurfacePoint& p : e.points) {
        const ScreenPoint s = on_screen(w, p.pos);
        if (!sight.visible(p.pos) || sight.element_at(s.pixel.x(), s.pixel.y()) != static_cast<int>(index))
            continue;
        if (!best || s.depth > best_depth)
            best = &p, best_depth = s.depth;
    }
    EXPECT_TRUE(best) << "element " << index << " shows no point";
    return best ? *best : e.points.at(0);
}

/// The window's present state drawn afresh into a framebuffer of its own at the surface's device
/// size, as the colours a user sees (alpha dropped); a null image for an empty surface.
inline QImage full_redraw(Tdemo_gl& w)
{
    const double ratio = w.DC->devicePixelRatioF();
    const QSize device = w.DC->size() * ratio;
    if (device.isEmpty())
        return {};
    QImage img;
    w.DC->with_context([&](gl::GlSink&) {
        QOpenGLFramebufferObject fbo(device, QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo.bind();
        w.DC->renderer().paint_full(w.frame_view());
        img = fbo.toImage().convertToFormat(QImage::Format_RGB32);
        fbo.release();
    });
    return img;
}

/// What the window's own framebuffer shows, in device pixels and the same format as full_redraw.
/// Reading it lets the surface paint first whatever is pending, as any paint would.
inline QImage window_frame(Tdemo_gl& w)
{
    if (w.DC->size().isEmpty())
        return {};
    return w.DC->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

/// Pixels that differ between two pictures, and where the first is; a size mismatch counts every pixel.
struct PictureDifference {
    int pixels = 0;
    QPoint first{-1, -1};
};

inline PictureDifference difference(const QImage& a, const QImage& b)
{
    PictureDifference d;
    if (a.size() != b.size() || a.format() != b.format()) {
        d.pixels = std::max(a.width() * a.height(), b.width() * b.height());
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((ra[x] & 0xFFFFFF) == (rb[x] & 0xFFFFFF))
                continue;
            if (d.pixels++ == 0)
                d.first = QPoint(x, y);
        }
    }
    return d;
}

inline int active_count(const Tdemo_gl& w)
{
    int n = 0;
    for (const auto& e : w.elements.elements) n += e->active ? 1 : 0;
    return n;
}

/// A main window opened as the program opens it, with its context and first frame; deleted at the end.
class DemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    /// Opens a new main window and waits for its context and first frame.
    void open()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        window_ = new Tdemo_gl;
        window_->set_add_dialog(dialog_.data());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.data()));
        ASSERT_TRUE(wait_until([this] { return window_ && window_->DC->has_context(); }));
        ASSERT_TRUE(wait_until([this] { return window_ && window_->DC->frames() > 0; }));
    }

    void TearDown() override
    {
        delete window_.data();
        if (Form_add == dialog_.data())
            Form_add = nullptr;
        delete dialog_.data();
    }

    Tdemo_gl& w() { return *window_; }

    /// Stops the idle repaints of the repeat timer and lets pending frames finish, so that
    /// frame counts change only through what the test does.
    void quiet()
    {
        w().Timer_dop->set_enabled(false);
        QTest::qWait(30);
    }

    /// The add dialog, created on first use and made the program's Form_add.
    TForm_add& dialog()
    {
        if (!dialog_) {
            dialog_ = new TForm_add;
            Form_add = dialog_.data();
            w().set_add_dialog(dialog_.data());
        }
        return *dialog_;
    }

    /// Runs the add button's modal dialog and presses one of its buttons once it is up.
    void add_through_dialog(platform::BitButton* TForm_add::*button)
    {
        TForm_add& d = dialog();
        QTimer::singleShot(0, &d, [&d, button] {
            ASSERT_TRUE(wait_until([&d] { return d.isVisible(); }));
            QTest::mouseClick(d.*button, Qt::LeftButton);
            if (d.isVisible()) {
                ADD_FAILURE() << "the add dialog stayed open";
                d.done(-1);
            }
        });
        w().sb_addClick();
    }

    /// The picture as the user sees it now, in the window's logical pixels whatever the pixel ratio.
    QImage grab()
    {
        const QImage device = grab_device();
        if (device.size() == w().DC->size())
            return device;
        return device.scaled(w().DC->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    /// The picture in the device's pixels.
    QImage grab_device() { return w().DC->grabFramebuffer(); }

    QPointer<Tdemo_gl> window_;
    QPointer<TForm_add> dialog_;
};

}  // namespace gui_test
