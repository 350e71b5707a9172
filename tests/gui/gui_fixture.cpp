// The shared GUI test fixture: opening the window, frames, pictures, dialogs, layouts, platform probes.
#include "gui_fixture.h"

#include "gl/gl_view.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/panel.h"
#include "gui/platform/spin_edit.h"
#include "gui/platform/timer.h"
#include "gui/recent_files.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QOpenGLFramebufferObject>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gui_test {

namespace {

// Mesa unloads its driver when the last context goes; what the driver keeps for the process would
// then be reported by the leak checker without a library to name. Once the first context exists,
// every library the process has loaded (the driver among them, wherever it was found) is kept
// until exit, so those reports keep their names (they are suppressed as the system's own).
void keep_loaded_libraries()
{
    // The flag is set before the work, so the pinning happens once per process, although
    // DemoWindow::open() calls this after every window that comes up.
    static bool kept = false;
    if (kept)
        return;
    kept = true;
    // The paths are only collected during the walk and opened after it, so the callback does not
    // re-enter the loader while it is iterating.
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            // The main program is reported with an empty name. It has no path to open and needs no
            // pinning.
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            // Zero tells dl_iterate_phdr to go on; any other value would end the walk at the first
            // library.
            return 0;
        },
        &paths);
    // RTLD_NOLOAD loads nothing new: it only finds a library that is still resident, and
    // RTLD_NODELETE then marks that one as not to be unloaded. The handles are dropped on purpose,
    // as nothing will close them.
    for (const std::string& path : paths) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

// ---- the window's frames and its GL ------------------------------------------------------------

bool has_context(const Tdemo_gl& w)
{
    return w.DC->has_context();
}

void with_context(Tdemo_gl& w, const std::function<void(gl::GlSink&)>& work)
{
    w.DC->with_context(work);
}

const core::RedrawPlan& last_frame(const Tdemo_gl& w)
{
    return w.DC->last_frame();
}

void change_camera(Tdemo_gl& w, const std::function<void(core::Camera&)>& change)
{
    // The change is made to a copy, and the whole camera goes back through set_camera(), so the
    // state takes it in one step rather than field by field.
    core::Camera camera = w.state().camera();
    change(camera);
    w.state().set_camera(camera);
}

void change_scene(Tdemo_gl& w, const std::function<void(core::Scene&)>& change, SceneChange what)
{
    // edit_scene() learns what kind of change was made from the value returned here, so `what`
    // must match what `change` really does to the scene.
    w.state().edit_scene([&](core::Scene& scene) {
        change(scene);
        return what;
    });
}

core::Scene show_scene(Tdemo_gl& w, core::Scene&& scene, const core::Camera& camera)
{
    // The scene is moved from, so the caller's object should not be used afterwards. The third
    // field repeats camera.shift_z so that it agrees with the camera passed beside it.
    return w.state().replace({std::move(scene), camera, camera.shift_z}).scene;
}

bool frame_after(Tdemo_gl& w, const std::function<void()>& cause, int timeout_ms)
{
    // The count is read before the cause runs, so a frame drawn synchronously inside cause()
    // counts as well as one that comes later from the event loop.
    const int frames = w.DC->frames();
    cause();
    return wait_until([&] { return w.DC->frames() > frames; }, timeout_ms);
}

QImage full_redraw(Tdemo_gl& w)
{
    // The buffer is sized in device pixels: a view of 400 by 300 at a ratio of 1.5 needs 600 by
    // 450. An empty view gives a null image without touching the context.
    const QSize device = w.DC->size() * w.DC->devicePixelRatioF();
    if (device.isEmpty())
        return {};
    QImage img;
    // The framebuffer object lives wholly inside the callback, because creating, binding and
    // destroying it all need the view's context to be current. The picture leaves as a QImage in
    // ordinary memory.
    with_context(w, [&](gl::GlSink&) {
        QOpenGLFramebufferObject fbo(device, QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo.bind();
        w.DC->renderer().paint_full(w.frame_view());
        // The same format as window_frame() returns, since difference() treats images of unequal
        // formats as differing everywhere.
        img = fbo.toImage().convertToFormat(QImage::Format_RGB32);
        fbo.release();
    });
    return img;
}

FrameBytes read_frame(QSize device)
{
    // Reads whatever framebuffer is bound, so the caller must have the context current and the
    // wanted buffer bound, with `device` as its size in device pixels.
    FrameBytes f;
    const auto n = static_cast<std::size_t>(device.width()) * static_cast<std::size_t>(device.height());
    // Colour takes four bytes a pixel, depth and id one value each: a frame of 10 by 5 gives 200
    // colour bytes, 50 depths and 50 ids.
    f.colour.resize(4 * n), f.ids.resize(n), f.depth.resize(n);
    f.width = device.width();
    // Rows must be packed without padding. With GL's default alignment of 4, a row of 10 one-byte
    // ids would take 12 bytes, and the read would run past the end of `ids`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, device.width(), device.height(), GL_RGBA, GL_UNSIGNED_BYTE, f.colour.data());
    glReadPixels(0, 0, device.width(), device.height(), GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, f.depth.data());
    glReadPixels(0, 0, device.width(), device.height(), GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, f.ids.data());
    return f;
}

FrameBytes drawn_afresh(Tdemo_gl& w)
{
    // Unlike full_redraw(), this does not enter the context itself: call it from inside
    // with_context() or with the context otherwise current.
    const QSize device = w.DC->size() * w.DC->devicePixelRatioF();
    QOpenGLFramebufferObject fbo(device, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    w.DC->renderer().paint_full(w.frame_view());
    // The pixels must be read while the object is still bound; after release() the reads would
    // come from another framebuffer.
    FrameBytes f = read_frame(device);
    fbo.release();
    return f;
}

FrameBytes drawn_compiled_anew(Tdemo_gl& w, core::DrawSink& gl, core::Scene* copy)
{
    core::Scene own;
    // A caller's `copy` is emptied first, so what it held before is lost; without one, a local
    // scene serves and ends with the call.
    core::Scene& scene = copy ? *copy : own;
    scene = core::Scene{};
    scene.bounds = w.state().scene().bounds;
    // Each new element is made from the model alone, so the selection flag has to be carried over
    // separately.
    for (const core::TElement& e : w.state().scene())
        scene.add(std::make_unique<core::TElement>(e.model())).active = e.active;
    core::build_scene(gl, scene);
    FrameBytes f = drawn_afresh(w);
    core::release_lists(gl, scene);
    return f;
}

namespace {

// Pixels at which two buffers of `per` values a pixel differ, and the first of them.
template <class T>
void expect_same_pixels(const std::vector<T>& a, const std::vector<T>& b, std::size_t per, int width, const char* what)
{
    if (a == b)
        return;
    // The sizes must agree before the loop below, which walks `a` and reads `b` at the same
    // positions.
    if (a.size() != b.size()) {
        ADD_FAILURE() << what << " differ in size";
        return;
    }
    // `pixels++` is reached only for a pixel that differs, so it counts all of them, while the
    // body runs just for the first. At width 10, a first difference at pixel 23 is reported as 3,
    // 2; rows count from the bottom, as glReadPixels delivers them. The width is raised to at
    // least 1 to avoid dividing by zero.
    std::size_t pixels = 0, first = 0;
    for (std::size_t p = 0; p * per < a.size(); ++p)
        if (!std::equal(a.begin() + p * per, a.begin() + (p + 1) * per, b.begin() + p * per) && pixels++ == 0)
            first = p;
    const auto w = static_cast<std::size_t>(std::max(width, 1));
    EXPECT_EQ(pixels, 0u) << what << " differ, the first at " << first % w << ", " << first / w
                          << " (window coordinates, from the bottom)";
}

}  // namespace

void expect_same_bytes(const FrameBytes& a, const FrameBytes& b)
{
    // The planes are compared one by one, so a failure tells whether colour, depth or ids went
    // astray.
    expect_same_pixels(a.colour, b.colour, 4, a.width, "colours");
    expect_same_pixels(a.depth, b.depth, 1, a.width, "depths");
    expect_same_pixels(a.ids, b.ids, 1, a.width, "element ids");
}

QImage window_frame(Tdemo_gl& w)
{
    if (w.DC->size().isEmpty())
        return {};
    // What the screen shows once the loop has handled what the window was sent (an update, a
    // queued change), as a user sees it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return w.DC->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

PictureDifference difference(const QImage& a, const QImage& b)
{
    PictureDifference d;
    // Images that cannot be matched pixel by pixel count as wholly different, by the larger area:
    // 100 by 50 against 80 by 80 gives 6400. `first` is then left at its default.
    if (a.size() != b.size() || a.format() != b.format()) {
        d.pixels = std::max(a.width() * a.height(), b.width() * b.height());
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        // Reading a line as QRgb needs a format of 32 bits a pixel, such as the RGB32 that
        // full_redraw() and window_frame() return. The top byte is masked off below, so alpha
        // never makes a difference.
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

int count_pixels(const QImage& img, QRect rect, const std::function<bool(QRgb)>& pred)
{
    int n = 0;
    // Clipping keeps pixel() within the image; a rectangle wholly outside counts nothing. QRect's
    // bottom() and right() are the last row and column inside it, hence the inclusive loops.
    const QRect r = rect & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

// ---- where the scene lands ---------------------------------------------------------------------

QRect view_rect(const Tdemo_gl& w)
{
    return QRect(0, w.Panel_rotate->height(), w.state().viewport().vp_w, w.state().viewport().vp_h);
}

ScreenPoint on_screen(const Tdemo_gl& w, const core::TVec3d& p)
{
    // The point is projected as picking does it, then turned into a window position whose fraction
    // is cut off. The depth returned is the view-space z, which grows towards the eye.
    const core::PickProjection seen = core::pick_projection(w.state().camera(), w.state().viewport().vp_h, p);
    const core::WindowPos at = core::window_position(w.state().viewport(), seen.offset);
    return {QPoint(static_cast<int>(at.X), static_cast<int>(at.Y)), seen.view.z};
}

core::TSurfacePoint front_point(const Tdemo_gl& w, std::size_t index)
{
    const core::Sight sight(w.state().scene(), w.frame_view());
    const core::TElement& e = w.state().scene()[index];
    const core::TSurfacePoint* best = nullptr;
    double best_depth = 0;
    // `best` points at an entry reached through this object, so it stays alive until the return
    // statement has copied the point.
    const core::SurfacePoints points = core::surface_points(e);
    for (const core::TSurfacePoint& p : points) {
        const ScreenPoint s = on_screen(w, p.pos);
        // Both tests are needed: a point may itself be visible while the whole pixel it is cut to,
        // at an edge for instance, shows a neighbour or the background.
        if (!sight.visible(p.pos) || sight.element_at(s.pixel.x(), s.pixel.y()) != static_cast<int>(index))
            continue;
        // The nearest point wins, which is the greatest z: of -120 and -95 it is -95. On a tie the
        // earlier point stays.
        if (!best || s.depth > best_depth)
            best = &p, best_depth = s.depth;
    }
    // A value must be returned, so the failure is recorded without stopping, and the element's
    // first point stands in.
    EXPECT_TRUE(best) << "element " << index << " shows no point";
    return best ? *best : points.list().at(0);
}

QPoint front_pixel(const Tdemo_gl& w, std::size_t index)
{
    const QPoint p = on_screen(w, front_point(w, index).pos).pixel;
    // The margin of two pixels keeps clicks off the border: a view 400 wide starting at x 0
    // accepts 2 to 397.
    EXPECT_TRUE(view_rect(w).adjusted(2, 2, -2, -2).contains(p))
        << "element " << index << " at " << p.x() << ", " << p.y();
    return p;
}

int selected_index(const Tdemo_gl& w)
{
    // Gives the first active element, or -1 when there is none. It does not notice a second one;
    // active_count() does.
    for (std::size_t i = 0; i < w.state().scene().size(); ++i)
        if (w.state().scene()[i].active)
            return static_cast<int>(i);
    return -1;
}

int active_count(const Tdemo_gl& w)
{
    int n = 0;
    for (const core::TElement& e : w.state().scene()) n += e.active ? 1 : 0;
    return n;
}

// ---- dialogs -----------------------------------------------------------------------------------

ModalRun drive_modal(QDialog& dialog, const std::function<int()>& start, const std::function<void()>& answer,
                     Await await)
{
    ModalRun run;
    auto close_if_open = [&] {
        // Ending the dialog lets its nested loop return, so a forgotten dialog fails the test
        // instead of hanging it.
        if (dialog.isVisible()) {
            run.left_open = true;
            dialog.done(-1);
        }
    };
    // Armed before the dialog runs its loop, and stopped when this call ends, so that an answer
    // never fires into a later run. Should the dialog come up only after the answer gave up on
    // it, the guard closes it.
    QTimer answer_timer, guard;
    answer_timer.setSingleShot(true);
    guard.setSingleShot(true);
    // With the dialog as context object, both connections vanish if it is destroyed, and neither
    // callback can then touch it.
    QObject::connect(&guard, &QTimer::timeout, &dialog, close_if_open);
    QObject::connect(&answer_timer, &QTimer::timeout, &dialog, [&] {
        const bool up = await == Await::Active ? QTest::qWaitForWindowActive(&dialog)
                                               : wait_until([&] { return dialog.isVisible(); });
        if (!up) {
            // `opened` stays false here. If the dialog is visible three seconds later, the guard
            // closes it and sets `left_open`.
            guard.start(3000);
            return;
        }
        run.opened = true;
        answer();
        close_if_open();
    });
    // A timeout of zero fires on the first pass of an event loop, which is the dialog's own once
    // start() has run it. If start() returns without a loop, the stop below cancels the answer.
    answer_timer.start(0);
    run.result = start();
    answer_timer.stop();
    guard.stop();
    return run;
}

int run_modal(QDialog& dialog, const std::function<void()>& act)
{
    const ModalRun run = drive_modal(
        dialog, [&] { return dialog.exec(); }, act, Await::Active);
    EXPECT_TRUE(run.opened) << "the dialog did not come up active";
    EXPECT_FALSE(run.left_open) << "the dialog stayed open";
    return run.result;
}

void choose_file(QFileDialog& dialog, const QString& path)
{
    // This is the object name inside Qt's own file dialog, so the dialog must not be a native one.
    // Rejecting on failure ends the modal loop.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "the file dialog has no name field";
        dialog.reject();
        return;
    }
    // A file the dialog came up with stays selected in its lists, and a selection wins over the field.
    for (QAbstractItemView* list : dialog.findChildren<QAbstractItemView*>())
        if (list->selectionModel())
            list->selectionModel()->clear();
    name->setText(path);
    static_cast<QDialog&>(dialog).accept();  // QFileDialog's own accept() reads the name field
}

void fill(TForm_add& d, const core::AddRequest& r)
{
    d.set_request(r);
}

// ---- layout ------------------------------------------------------------------------------------

void expect_layout(const QWidget& root, std::initializer_list<LayoutRow> rows)
{
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* c = root.findChild<QWidget*>(QString::fromUtf8(row.name));
        // A missing control ends this whole check, so the rows after it are not looked at.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(str(c->parentWidget()->objectName()), row.parent);
        if (row.caption) {
            EXPECT_EQ(str(caption_of(c)), row.caption);
        }
        const auto* label = qobject_cast<const QLabel*>(c);
        // Text may need more room than the table gives, depending on the font, so labels with text
        // and radio buttons may be larger but not moved. A row of 40 by 13 passes at 46 by 15 for
        // them; any other control must match exactly.
        if ((label && !label->text().isEmpty()) || qobject_cast<const QRadioButton*>(c)) {
            EXPECT_EQ(c->pos(), row.bounds.topLeft());
            EXPECT_GE(c->width(), row.bounds.width());
            EXPECT_GE(c->height(), row.bounds.height());
        } else {
            EXPECT_EQ(c->geometry(), row.bounds);
        }
    }
}

// ---- a clean slate ------------------------------------------------------------------------------

namespace {

// Checks before and after each test that no window, dialog or global is left over. clear() also
// removes what it finds, so one careless test does not make the following ones fail.
class CleanSlate : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        recent_files::clear();  // whatever opened or saved before, each test starts with none
        const QStringList found = clear();
        if (!found.isEmpty())
            ADD_FAILURE() << "an earlier test left behind: " << str(found.join(QStringLiteral(", ")));
    }
    // Called before the result is printed, while failures still count for the test.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const QStringList found = clear();
        if (!found.isEmpty())
            ADD_FAILURE() << "the test left behind: " << str(found.join(QStringLiteral(", ")));
    }

    // What is left, named, then closed and deleted.
    static QStringList clear()
    {
        // Widgets already given to deleteLater() are destroyed first, so that a proper but
        // deferred deletion is not reported as a leftover.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList found;
        if (QWidget* modal = QApplication::activeModalWidget())
            found << QStringLiteral("a modal %1").arg(QString::fromLatin1(modal->metaObject()->className()));
        if (QWidget* popup = QApplication::activePopupWidget())
            found << QStringLiteral("a popup %1").arg(QString::fromLatin1(popup->metaObject()->className()));
        // Main windows and add dialogs count even when hidden, other top-level widgets only while
        // visible.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() || qobject_cast<Tdemo_gl*>(top) || qobject_cast<TForm_add*>(top)) {
                found << QStringLiteral("%1 «%2»").arg(QString::fromLatin1(top->metaObject()->className()),
                                                       top->windowTitle());
                top->hide();
                top->deleteLater();
            }
        if (Form_add) {
            found << QStringLiteral("the add dialog in Form_add");
            Form_add = nullptr;
        }
        if (demo_gl) {
            found << QStringLiteral("the main window in demo_gl");
            demo_gl = nullptr;
        }
        if (add_pending) {
            found << QStringLiteral("an add pending");
            add_pending = false;
        }
        // Destroys the widgets scheduled above, after the globals have been reset, so that none is
        // left pointing at a deleted window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        found.removeDuplicates();
        return found;
    }
};

}  // namespace

void install_clean_slate_check()
{
    static bool installed = false;
    // A second call must not append a second listener. GoogleTest owns the appended object and
    // deletes it.
    if (!installed)
        ::testing::UnitTest::GetInstance()->listeners().Append(new CleanSlate);
    installed = true;
}

// ---- what the platform grants ------------------------------------------------------------------

namespace {

bool on_x11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

bool platform_gives_focus()
{
    // The probe runs once, and its answer holds for the rest of the process.
    static const bool gives = [] {
        if (on_x11())
            return true;  // the tests themselves fail should it not come
        QWidget probe;
        probe.resize(40, 30);
        probe.show();
        probe.activateWindow();
        // Not qWaitForWindowActive: where the platform cannot activate, it only waits for exposure.
        return wait_until([&probe] { return probe.isActiveWindow(); }, 2000);
    }();
    return gives;
}

bool platform_grabs_screen()
{
    static const bool grabs = [] {
        if (on_x11())
            return true;
        QScreen* screen = QGuiApplication::primaryScreen();
        // A tiny grab is enough to tell: a platform that refuses hands back a null pixmap.
        return screen && !screen->grabWindow(0, 0, 0, 4, 4).isNull();
    }();
    return grabs;
}

// ---- the window --------------------------------------------------------------------------------

bool DemoWindow::open()
{
    // Otherwise closing one test's window could make the application quit while later tests still
    // need its event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    window_ = new Tdemo_gl;
    window_->set_add_dialog(dialog_.data());
    window_->show();
    // The steps build on each other: exposure, then a context, then a first finished frame. The
    // window pointer is tested again on each turn, because events run during the waits.
    const bool ok = QTest::qWaitForWindowExposed(window_.data()) &&
                    wait_until([this] { return window_ && has_context(*window_); }) &&
                    wait_until([this] { return window_ && window_->DC->frames() > 0; });
    // Only now is the GL driver sure to be among the loaded libraries.
    if (ok)
        keep_loaded_libraries();
    return ok;
}

void DemoWindow::close()
{
    // The window goes before the dialog it was handed. Form_add is restored only if it still names
    // this dialog, so a value set by someone else since then is kept.
    delete window_.data();
    if (dialog_) {
        if (Form_add == dialog_.data())
            Form_add = previous_dialog_;
        delete dialog_.data();
    }
}

TForm_add& DemoWindow::dialog()
{
    // The dialog is made on first use. It may come before or after open(): here it is handed to a
    // window that exists, and open() hands it over in the other case.
    if (!dialog_) {
        previous_dialog_ = Form_add;
        dialog_ = new TForm_add;
        Form_add = dialog_.data();
        if (window_)
            window_->set_add_dialog(dialog_.data());
    }
    return *dialog_;
}

void DemoWindowTest::TearDown()
{
    // A watch still polling means that a dialog the test prepared an answer for never appeared,
    // which would otherwise pass unnoticed.
    for (QTimer* poll : watches_.findChildren<QTimer*>())
        if (poll->isActive())
            ADD_FAILURE() << "no " << str(poll->objectName()) << " came up before the test ended";
    qDeleteAll(watches_.children());
    demo_.close();
}

void DemoWindowTest::answer_box(const QString& button, QString* said)
{
    // The caption is captured by value, because the answer runs after this function has returned.
    // `said` is a bare pointer, so the caller's string must live until then.
    when_modal<QMessageBox>([button, said](QMessageBox& box) {
        if (said)
            *said = box.text();
        // The match is on the exact button text, including any mnemonic ampersand. Without a match
        // the box is rejected, so that its loop ends and the test can report.
        for (QAbstractButton* b : box.buttons())
            if (b->text() == button)
                return b->click();
        ADD_FAILURE() << "no button " << str(button);
        box.reject();
    });
}

void DemoWindowTest::choose_next_file(const QString& path, const std::function<void()>& then)
{
    when_modal<QFileDialog>([path, then](QFileDialog& d) {
        choose_file(d, path);
        if (then)
            then();
    });
}

void DemoWindowTest::quiet()
{
    // Stopping the timer does not undo what is already queued; the short wait lets that be handled
    // before the test goes on.
    w().Timer_dop->set_enabled(false);
    QTest::qWait(30);
}

bool DemoWindowTest::next_frame()
{
    return frame_after(w(), [this] { w().request_repaint(); });
}

void DemoWindowTest::add_through_dialog(platform::BitButton* TForm_add::*button)
{
    // The dialog is fetched before the click, so it exists and is registered when sb_addClick()
    // runs. That call gives no result, hence the constant 0, and `run.result` is not used.
    TForm_add& d = dialog();
    const ModalRun run = drive_modal(
        d,
        [this] {
            w().sb_addClick();
            return 0;
        },
        [&d, button] { QTest::mouseClick(d.*button, Qt::LeftButton); });
    EXPECT_TRUE(run.opened) << "the add button showed no dialog";
    EXPECT_FALSE(run.left_open) << "the add dialog stayed open";
}

void DemoWindowTest::confirm_add(const core::AddRequest& request)
{
    fill(dialog(), request);
    add_through_dialog(&TForm_add::BitBtn1);
}

QImage DemoWindowTest::grab()
{
    const QImage device = grab_device();
    if (device.size() == w().DC->size())
        return device;
    // Scaling back to the view's logical size lets positions such as on_screen() gives be used as
    // pixel coordinates at any device ratio. Smoothing blends colours, so exact comparisons belong
    // with grab_device().
    return device.scaled(w().DC->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage DemoWindowTest::grab_device()
{
    return w().DC->grabFramebuffer();
}

}  // namespace gui_test
