// What the GUI tests share: a main window opened as the program opens it, waiting for its frames,
// reading its picture, finding where the scene lands on the screen, one driver for modal dialogs,
// layout tables, and what the platform grants (keyboard focus, screen grabs).
#pragma once

#include "core/compile.h"
#include "core/picking.h"
#include "core/projection.h"
#include "core/redraw.h"
#include "core/visibility.h"
#include "gl/gl_sink.h"
#include "gl/gl_view.h"
#include "gui/main_gl.h"
#include "gui/platform/timer.h"
#include "gui/u_add.h"
#include "gui/view_surface.h"
#include "qt_print.h"
#include "values.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>

class QDialog;
class QFileDialog;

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

// ---- the window's frames and its GL ------------------------------------------------------------

/// Whether the window's view has its OpenGL context.
bool has_context(const Tdemo_gl& w);
/// Runs work with the view's context current.
void with_context(Tdemo_gl& w, const std::function<void(gl::GlSink&)>& work);
/// What the view's last frame drew.
const core::RedrawPlan& last_frame(const Tdemo_gl& w);

/// Changes the window's camera as change says, through its scene state (the view repaints).
void change_camera(Tdemo_gl& w, const std::function<void(core::Camera&)>& change);
/// Changes the window's scene as change says, through its scene state, which tells the view that
/// what changed (the view compiles and repaints).
void change_scene(Tdemo_gl& w, const std::function<void(core::Scene&)>& change,
                  SceneChange what = SceneChange::geometry);
/// Shows scene in the window seen by camera, the perspective set from its distance; returns the
/// scene shown before.
core::Scene show_scene(Tdemo_gl& w, core::Scene&& scene, const core::Camera& camera);

/// Runs cause and waits for the view's next frame; false when none came within timeout_ms.
[[nodiscard]] bool frame_after(Tdemo_gl& w, const std::function<void()>& cause, int timeout_ms = 3000);

/// The window's present state drawn afresh into a framebuffer of its own at the surface's device
/// size, as the colours a user sees (alpha dropped); a null image for an empty surface.
QImage full_redraw(Tdemo_gl& w);

/// What the window's own framebuffer shows, in device pixels and the same format as full_redraw.
/// Reading it lets the surface paint first whatever is pending, as any paint would.
QImage window_frame(Tdemo_gl& w);

/// What a frame leaves in the bound framebuffer of this device size: colours, depths, element ids.
struct FrameBytes {
    std::vector<unsigned char> colour, ids;
    std::vector<unsigned> depth;
    int width = 0;  ///< pixels a row
};
FrameBytes read_frame(QSize device);
/// The window's state drawn afresh into a framebuffer of its own, read back whole (context current).
FrameBytes drawn_afresh(Tdemo_gl& w);
/// The window's scene compiled anew through gl into lists of the copy's own (the models and the
/// selection copied, bounds and all) and drawn afresh; the copy's lists are deleted after, and list
/// 1 is the copy's until the window compiles again (context current). copy, when given, receives
/// the copy as compiled.
FrameBytes drawn_compiled_anew(Tdemo_gl& w, core::DrawSink& gl, core::Scene* copy = nullptr);
/// Expects two frames the same byte for byte, saying which part differs, at how many pixels and
/// where the first is.
void expect_same_bytes(const FrameBytes& a, const FrameBytes& b);

/// Pixels that differ between two pictures, and where the first is; a size mismatch counts every pixel.
struct PictureDifference {
    int pixels = 0;
    QPoint first{-1, -1};
};
PictureDifference difference(const QImage& a, const QImage& b);

// ---- colours of the picture --------------------------------------------------------------------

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
int count_pixels(const QImage& img, QRect rect, const std::function<bool(QRgb)>& pred);

// ---- where the scene lands ---------------------------------------------------------------------

/// The view in widget coordinates with the default panels: left of panel_button, between the
/// top and bottom panels.
QRect view_rect(const Tdemo_gl& w);

/// Where a scene point lands in the window (client pixels from the top-left corner), by the
/// pick's own projection, and how near the eye it is (view z, greater is nearer).
struct ScreenPoint {
    QPoint pixel;
    double depth = 0;
};
ScreenPoint on_screen(const Tdemo_gl& w, const core::TVec3d& p);

/// The surface point of element index nearest the eye among those the frame shows, on a pixel that
/// shows the element itself.
core::TSurfacePoint front_point(const Tdemo_gl& w, std::size_t index);

/// Where front_point lands in the window; fails the test when that is not well inside the view.
QPoint front_pixel(const Tdemo_gl& w, std::size_t index);

/// The selected element's index, -1 for none (the first, should there be several).
int selected_index(const Tdemo_gl& w);
/// How many elements are selected.
int active_count(const Tdemo_gl& w);

// ---- dialogs -----------------------------------------------------------------------------------

/// How a modal dialog run went.
struct ModalRun {
    bool opened = false;     ///< it was up (and active, when asked) when the answer came
    bool left_open = false;  ///< still up after its answer: the driver closed it with -1
    int result = 0;          ///< what start returned
};

enum class Await { Shown, Active };

/// The one driver for modal dialogs: start runs the dialog (its exec(), or the button that opens
/// it) and, once the dialog is up, answer does what the user does. The answer is armed for this
/// call only, and a dialog left open is closed, so a run never hangs nor reaches into a later one.
ModalRun drive_modal(QDialog& dialog, const std::function<int()>& start, const std::function<void()>& answer,
                     Await await = Await::Shown);

/// dialog.exec() answered by act once the dialog is active; fails the test when it never came up
/// or act left it open. Returns the dialog's result.
int run_modal(QDialog& dialog, const std::function<void()>& act);

/// Chooses path in an open file dialog and accepts it, as a user who types the whole path into the
/// name field. (QFileDialog::selectFile leaves the field alone while it has the focus, which it has
/// whenever the dialog came up active.)
void choose_file(QFileDialog& dialog, const QString& path);

/// Puts a request into the add dialog's controls as a user would set them.
void fill(TForm_add& dialog, const core::AddRequest& request);

// ---- layout ------------------------------------------------------------------------------------

/// A named control where the design puts it.
struct LayoutRow {
    const char* name;
    const char* parent;
    QRect bounds;
    const char* caption = nullptr;  ///< nullptr: not checked
};

/// Each row's control is a child of root, inside its parent, at its bounds and with its caption.
/// A control that sizes itself to its text (a label that shows text, a radio button) keeps the
/// row's top-left corner and is never smaller than the row.
void expect_layout(const QWidget& root, std::initializer_list<LayoutRow> rows);

// ---- a clean slate ------------------------------------------------------------------------------

/// Makes every GUI test fail that starts or ends with what a test must not leave behind: a window
/// still up, a modal dialog or popup, the program's globals set (the add dialog, a pending add, the
/// main window). What is found is closed and deleted, so the next test starts clean. Installed once.
void install_clean_slate_check();

// ---- what the platform grants ------------------------------------------------------------------

/// Whether a window that asks gets the keyboard focus: X11 gives it even without a window manager;
/// a headless Wayland compositor has no keyboard seat. Probed once a process.
bool platform_gives_focus();
/// Whether a window's picture can be grabbed from the screen. Probed once a process.
bool platform_grabs_screen();

#define SKIP_WITHOUT_FOCUS()                                                   \
    do {                                                                       \
        if (!::gui_test::platform_gives_focus())                               \
            GTEST_SKIP() << "this display gives no window the keyboard focus"; \
    } while (0)
#define SKIP_WITHOUT_SCREEN_GRAB()                                                     \
    do {                                                                               \
        if (!::gui_test::platform_grabs_screen())                                      \
            GTEST_SKIP() << "this display lets nothing grab a window from the screen"; \
    } while (0)

// ---- the window --------------------------------------------------------------------------------

/// A main window opened as the program opens it, with its context and first frame, and the add
/// dialog made the program's on first use; both deleted with it.
class DemoWindow {
public:
    DemoWindow() = default;
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;
    ~DemoWindow() { close(); }

    /// Opens a new main window and waits for its context and first frame; false when either is missing.
    [[nodiscard]] bool open();
    /// Deletes the window and the dialog.
    void close();

    bool is_open() const { return !window_.isNull(); }
    Tdemo_gl& window() { return *window_; }
    TForm_add& dialog();

private:
    QPointer<Tdemo_gl> window_;
    QPointer<TForm_add> dialog_;
    TForm_add* previous_dialog_ = nullptr;
};

/// A test on a fresh main window, deleted at the end.
class DemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override;

    /// Opens a new main window (after the last one went) and waits for its first frame.
    void open() { ASSERT_TRUE(demo_.open()) << "the main window got no OpenGL context or no first frame"; }

    Tdemo_gl& w() { return demo_.window(); }
    bool is_open() const { return demo_.is_open(); }
    TForm_add& dialog() { return demo_.dialog(); }

    /// Stops the idle repaints of the repeat timer and lets pending frames finish, so that
    /// frame counts change only through what the test does.
    void quiet();

    /// Asks for a repaint and waits for the frame.
    [[nodiscard]] bool next_frame();

    /// A left click on the view as the user makes it (no waiting).
    void click_view(QPoint pos) { QTest::mouseClick(w().DC, Qt::LeftButton, Qt::NoModifier, pos); }
    /// A left click on the view and the frame it asks for; a click that changed nothing (on the
    /// element selected already, or a miss with none selected and no add waiting) asks for none, and
    /// none is awaited.
    [[nodiscard]] bool click_view_and_frame(QPoint pos)
    {
        const int frames = w().DC->frames();
        const bool ends_add = add_pending;  // the preview goes with the add, whatever the click does
        QSignalSpy changed(&w().state(), &SceneState::scene_changed);
        click_view(pos);
        return (changed.isEmpty() && !ends_add) || wait_until([&] { return w().DC->frames() > frames; });
    }

    /// Runs the add button's modal dialog and presses one of its buttons once it is up.
    void add_through_dialog(platform::BitButton* TForm_add::*button);
    /// Sets the add dialog to request and confirms it with Добавить: the add waits for its click.
    void confirm_add(const core::AddRequest& request);

    /// Once a modal dialog of type T is up (opened by what the test does next, in whatever loop
    /// then runs), acts on it. Polls without blocking, so whatever runs meanwhile goes on; the watch
    /// is this test's own: one whose dialog never came within timeout_ms, or had not come by the end
    /// of the test, fails the test, and none outlives it.
    template <typename T>
    void when_modal(std::function<void(T&)> act, int timeout_ms = 10000);

    /// Presses the button with this text on the next message box; its text goes to said.
    void answer_box(const QString& button, QString* said = nullptr);
    /// Chooses path in the next file dialog.
    void choose_next_file(const QString& path, const std::function<void()>& then = {});

    /// The picture as the user sees it now, in the window's logical pixels whatever the pixel ratio.
    QImage grab();
    /// The picture in the device's pixels.
    QImage grab_device();

    DemoWindow demo_;

private:
    QObject watches_;  // the polls of when_modal
};

template <typename T>
void DemoWindowTest::when_modal(std::function<void(T&)> act, int timeout_ms)
{
    auto* poll = new QTimer(&watches_);
    poll->setObjectName(QString::fromLatin1(T::staticMetaObject.className()));
    const QDeadlineTimer deadline(timeout_ms);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool up = dialog && dialog->isVisible();
        if (!up && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (up)
            act(*dialog);
        else
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " came up";
    });
    poll->start(10);
}

}  // namespace gui_test
