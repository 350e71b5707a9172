// The main window as the user meets it: its layout and start-up state, the view that follows the
// window's size, the picture it draws, repaints on demand, and closing.
#include "gui_fixture.h"
#include "scene_builder.h"

#include "core/scene.h"
#include "gui/document.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"
#include "io/scene_file.h"

#include <GL/gl.h>
#include <QAbstractButton>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScreen>

using namespace gui_test;

namespace {

// Adds nothing to the fixture: the class gives these tests their own suite name. The start-up test
// below is a plain TEST instead, as it has to build its window itself and look at it before any
// event is handled.
class MainWindow : public DemoWindowTest {};

}  // namespace

TEST(MainWindowStart, ReadoutsShowTheirOwnNamesUntilFirstWritten)
{
    // Checked before the event loop runs: the repeat timer fills them at its first tick.
    Tdemo_gl w;
    // Only the nine readouts are checked. Label1 and Label2 are left out because their captions
    // are fixed words, "Шаг" and "Угол", which the layout test covers.
    for (QLabel* label : {w.l_z, w.l_x, w.l_y, w.l_x1, w.l_y1, w.l_x2, w.l_y2, w.l_x3, w.l_y3}) {
        SCOPED_TRACE(str(label->objectName()));
        EXPECT_EQ(label->text(), label->objectName());
    }
}

TEST_F(MainWindow, IsLaidOutAsDesigned)
{
    EXPECT_EQ(str(w().windowTitle()), "Демонстрация");
    EXPECT_EQ(w().size(), QSize(577, 376));
    // The global demo_gl must point at the window that is open; the closing test relies on the
    // same pointer being null once that window is gone.
    EXPECT_EQ(demo_gl, &w());

    // Labels size themselves to their text in the window's font: their places are fixed, and the
    // captions are the designed ones; a readout's caption is the program's to write.
    expect_layout(w(), {
                           {"Panel_status", "demo_gl", {0, 346, 577, 30}},
                           {"panel_button", "demo_gl", {446, 31, 131, 315}},
                           {"Panel_rotate", "demo_gl", {0, 0, 577, 31}},
                           {"Button1", "panel_button", {4, 6, 119, 25}, "Таймер вкл/выкл"},
                           {"bb_cansel", "panel_button", {26, 281, 81, 25}, "Закрыть"},
                           {"se_shag", "panel_button", {62, 38, 61, 22}},
                           {"se_ugol", "panel_button", {62, 70, 59, 22}},
                           {"Button2", "panel_button", {26, 248, 79, 25}, "Выровнять"},
                           {"sb_left", "Panel_rotate", {6, 2, 25, 25}, ""},
                           {"sb_right", "Panel_rotate", {38, 2, 25, 25}, ""},
                           {"sb_up", "Panel_rotate", {70, 2, 25, 25}, ""},
                           {"sb_down", "Panel_rotate", {102, 2, 25, 25}, ""},
                           {"sb_to", "Panel_rotate", {134, 2, 25, 25}, ""},
                           {"sb_from", "Panel_rotate", {166, 2, 25, 25}, ""},
                           {"sb_arxp", "Panel_rotate", {238, 2, 25, 25}, ""},
                           {"sb_arxm", "Panel_rotate", {270, 2, 25, 25}, ""},
                           {"sb_aryp", "Panel_rotate", {302, 2, 25, 25}, ""},
                           {"sb_arym", "Panel_rotate", {334, 2, 25, 25}, ""},
                           {"sb_del", "Panel_rotate", {390, 4, 25, 25}, ""},
                           {"sb_add", "Panel_rotate", {424, 4, 25, 25}, ""},
                           {"Label1", "panel_button", {8, 44, 0, 0}, "Шаг"},
                           {"Label2", "panel_button", {8, 74, 0, 0}, "Угол"},
                           {"l_z", "panel_button", {12, 108, 0, 0}},
                           {"l_x", "panel_button", {52, 112, 0, 0}},
                           {"l_y", "panel_button", {84, 110, 0, 0}},
                           {"l_x1", "panel_button", {16, 136, 0, 0}},
                           {"l_y1", "panel_button", {78, 136, 0, 0}},
                           {"l_x2", "panel_button", {16, 168, 0, 0}},
                           {"l_y2", "panel_button", {80, 170, 0, 0}},
                           {"l_x3", "panel_button", {16, 200, 0, 0}},
                           {"l_y3", "panel_button", {80, 200, 0, 0}},
                       });

    // Speed buttons never take the keyboard focus away from the window.
    for (platform::SpeedButton* b : {w().sb_left, w().sb_right, w().sb_up, w().sb_down, w().sb_to, w().sb_from,
                                     w().sb_arxp, w().sb_arxm, w().sb_aryp, w().sb_arym, w().sb_del, w().sb_add}) {
        SCOPED_TRACE(str(b->objectName()));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(MainWindow, StartsWithTheDesignedCameraStepsAndTimers)
{
    // The default scene's distance: its half height 46 times 7.42728, not the preset -350.
    EXPECT_EQ(w().state().camera(), (core::Camera{30, 30, 0, 0, static_cast<float>(-7.42728L * 46)}));
    // No step command is held and no drag is under way, so the first tick of the repeat timer must
    // find nothing to move.
    EXPECT_EQ(w().move_mode, 0);
    EXPECT_FALSE(w().drag.dragging);
    EXPECT_FALSE(add_pending);
    EXPECT_EQ(w().state().scene().size(), 13u);

    EXPECT_EQ(w().se_shag->read_value(), 1);
    // The step field has no limits, while the angle field is held to 1..90, so the two fields
    // differ even though both start at 1.
    EXPECT_FALSE(w().se_shag->bounded());
    EXPECT_EQ(w().se_ugol->read_value(), 1);
    EXPECT_EQ(w().se_ugol->min_value(), 1);
    EXPECT_EQ(w().se_ugol->max_value(), 90);

    // The animation timer waits for its button, but the repeat timer is already on. Stopping the
    // repeat timer here would leave the wait below without the tick it needs.
    EXPECT_FALSE(w().Timer->enabled());
    EXPECT_EQ(w().Timer->interval(), 200);
    EXPECT_TRUE(w().Timer_dop->enabled());
    EXPECT_EQ(w().Timer_dop->interval(), 200);

    // The repeat timer runs from the start: its first tick fills the readouts.
    EXPECT_TRUE(wait_until([this] { return w().l_x2->text() == "30"; }, 1000));
    // Read without a wait of its own: the tick that wrote l_x2 must have written l_y2 as well.
    // Both show the 30 that the starting camera holds in its first two values.
    EXPECT_EQ(str(w().l_y2->text()), "30");
}

TEST_F(MainWindow, ViewFillsWhatThePanelsLeaveFree)
{
    struct Case {
        const char* name;
        QSize client;
        core::Viewport expected;
    };
    // The free area is the client size less 131 pixels of width for the button panel, and less 31
    // above and 30 below for the other two. So 577 x 476 leaves 446 x 415 and 677 x 376 leaves 546
    // x 315. The y of 30 counts from the bottom, as OpenGL does, and is the height of the status
    // panel. The last case returns to the first size to show that resizing leaves nothing behind.
    const Case cases[] = {
        {"designed size", {577, 376}, support::kFirstView},
        {"100 pixels taller", {577, 476}, {0, 30, 446, 415}},
        {"100 pixels wider", {677, 376}, {0, 30, 546, 315}},
        {"back to the designed size", {577, 376}, support::kFirstView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w().resize(c.client);
        // The drawing surface covers the whole client area, panels included, so its size tells
        // when the resize has arrived. The viewport is the smaller part and is checked only after
        // that.
        ASSERT_TRUE(wait_until([&] { return w().DC->size() == c.client; }));
        EXPECT_EQ(w().state().viewport(), c.expected);
        EXPECT_DOUBLE_EQ(w().state().projection().aspect, double(c.expected.vp_w) / c.expected.vp_h);
    }
}

TEST_F(MainWindow, SurvivesBeingMadeTinyAndShowsTheSceneWhenGrownBack)
{
    quiet();
    // The window asks not to be made smaller than its controls; a window system need not listen.
    w().setMinimumSize(0, 0);
    // Every size but the last leaves the view no room once the panels are taken off: 100 x 50
    // falls short both ways, and 140 x 20 keeps 9 pixels of width but has 41 too few in height.
    // The last is the designed size, which the checks after the loop need.
    const QSize sizes[] = {{0, 0}, {100, 50}, {140, 20}, {577, 376}};
    for (QSize size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const int frames = w().DC->frames();  // an empty view draws no frame: no waiting for one
        w().resize(size);
        // The window system may refuse an empty window; whatever it gives, the view must cope.
        wait_until([&] { return w().DC->size() == size; }, 1000);
        // A surface with any area must still deliver a frame, even when the panels leave nothing
        // of it for the scene.
        if (!w().DC->size().isEmpty()) {
            EXPECT_TRUE(wait_until([&] { return w().DC->frames() > frames; }));
        }
        // glViewport records an error when given a negative width or height, so a free area passed
        // on without a lower limit would show up here.
        with_context(w(), [](gl::GlSink&) { EXPECT_EQ(gl::pending_error(), 0u); });
    }

    EXPECT_EQ(w().state().viewport(), support::kFirstView);
    const QImage img = grab();
    EXPECT_GT(count_pixels(img, view_rect(w()), [](QRgb c) { return !is_black(c); }), 5000);
}

TEST_F(MainWindow, DrawsTheLitSceneAndTheThreeAxesOnOpaqueBlack)
{
    SKIP_WITHOUT_SCREEN_GRAB();
    const QImage img = grab();
    ASSERT_EQ(img.size(), QSize(577, 376));
    const QRect view(0, 31, 446, 315);  // x 0..445, y 31..345
    const int area = view.width() * view.height();

    // Every pixel of the view must have full alpha, those of the background as well as those of
    // the scene.
    EXPECT_EQ(count_pixels(img, view, [](QRgb c) { return qAlpha(c) == 255; }), area);
    const int black = count_pixels(img, view, is_black);
    // On the screen the background is black too: a transparent clear would let the window show through.
    const auto shown_black = [&] {
        const QImage shown = w().screen()->grabWindow(w().winId()).toImage();
        return count_pixels(shown, view, is_black);
    };
    // The screen may show the frame some time after it is drawn, so this polls. Nine tenths of the
    // grabbed picture's black is enough, which leaves room for small differences between the two
    // pictures.
    EXPECT_TRUE(wait_until([&] { return shown_black() > black * 9 / 10; }, 1000));
    // The view has 446 * 315 = 140490 pixels, so the background must take more than 35122 of them.
    EXPECT_GT(black, area / 4);
    EXPECT_GT(area - black, 5000);                      // the tower, lit
    EXPECT_GT(count_pixels(img, view, is_red), 20);     // x axis
    EXPECT_GT(count_pixels(img, view, is_green), 20);   // y axis
    EXPECT_GT(count_pixels(img, view, is_yellow), 20);  // z axis
}

TEST_F(MainWindow, ServesSeveralRepaintRequestsWithOneFrame)
{
    // A tick of the repeat timer could ask for a frame of its own and spoil the exact count below.
    quiet();
    const int frames = w().DC->frames();
    // All five requests are made in one go, before the event loop can draw, so they have to merge
    // into a single frame.
    ASSERT_TRUE(frame_after(w(), [this] {
        for (int i = 0; i < 5; ++i) w().request_repaint();
    }));
    // Gives a surplus second frame time to appear; without this pause the count could be read too
    // early to notice it.
    QTest::qWait(50);
    EXPECT_EQ(w().DC->frames(), frames + 1);
}

TEST_F(MainWindow, ClosingDestroysTheWindowAndReleasesTheContext)
{
    struct Case {
        const char* name;
        std::function<void(Tdemo_gl&)> close;
    };
    const Case cases[] = {
        {"through Закрыть", [](Tdemo_gl& w) { QTest::mouseClick(w.bb_cansel, Qt::LeftButton); }},
        {"through the close command", [](Tdemo_gl& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case destroys the window the fixture opened, so the next case needs a new one.
        if (!is_open())
            open();
        // Without this attribute closing a widget only hides it. With it Qt deletes the widget
        // later, from the event loop, which is why the result is waited for.
        w().setAttribute(Qt::WA_DeleteOnClose);
        c.close(w());
        EXPECT_TRUE(wait_until([this] { return !is_open(); }));
        EXPECT_EQ(demo_gl, nullptr);
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    }
}

TEST_F(MainWindow, ReleasesItsListsWhenItGoesAndWhenItsContextGoes)
{
    struct Case {
        const char* name;
        std::function<void(Tdemo_gl&)> release;
    };
    const Case cases[] = {
        {"the window destroyed", [](Tdemo_gl& w) { w.FormDestroy(); }},
        // As when the surface moves to another screen or window and gets a new context.
        {"the context about to go", [](Tdemo_gl& w) { emit w.DC->context()->aboutToBeDestroyed(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the window the fixture opened. Each release leaves its window
        // without its lists, so later cases start from a fresh one.
        if (&c != &cases[0]) {
            demo_.close();
            open();
        }
        // The list numbers and the context are noted before the release, so the check compares
        // against what was really in use.
        std::vector<GLuint> lists{core::kSceneList};
        for (const core::TElement& e : w().state().scene()) lists.push_back(e.cache.list);
        QOpenGLContext* context = w().DC->context();
        c.release(w());
        EXPECT_FALSE(w().DC->has_context());
        w().DC->makeCurrent();
        // List numbers mean something only within their own context. In a different one glIsList
        // would answer false for all of them and the test would pass without proving anything. The
        // context still exists in both cases, since the second only emits the signal by hand.
        ASSERT_EQ(QOpenGLContext::currentContext(), context);
        for (GLuint list : lists) EXPECT_FALSE(glIsList(list)) << "list " << list;
        w().DC->doneCurrent();
    }
}

TEST_F(MainWindow, ListsOfElementsTakenOutAreDeletedAtTheNextCompilation)
{
    struct Case {
        const char* name;
        std::function<void(Tdemo_gl&)> change;
    };
    // The cases run one after another on the same window, so the changes add up: 13 elements
    // become 12 after the first case and 11 after the second. The indexes 4 and 2 are valid at
    // each of those points.
    const Case cases[] = {
        {"an element deleted", [](Tdemo_gl& w) { w.state().select(4), w.sb_delClick(); }},
        {"the delete undone and made again",
         [](Tdemo_gl& w) {
             w.state().select(2), w.sb_delClick();
             w.document->undo();
             w.document->redo();
         }},
        // Its lists go while it is out of view; brought back, it is compiled afresh.
        {"the scene set aside and brought back",
         [](Tdemo_gl& w) {
             core::Scene other;
             core::create_list(other);
             const core::Camera camera = w.state().camera();
             // show_scene hands back the scene it replaces, which keeps the window's own elements
             // alive while the other scene is shown.
             core::Scene own = show_scene(w, std::move(other), camera);
             show_scene(w, std::move(own), camera);
         }},
        {"another scene shown",
         [](Tdemo_gl& w) {
             io::SceneDocument doc;
             doc.camera.shift_z = doc.perspective_z = core::create_list(doc.scene);
             w.state().replace(std::move(doc));
         }},
    };
    auto lists_of = [](const core::Scene& scene) {
        std::vector<GLuint> lists;
        for (const core::TElement& e : scene) lists.push_back(e.cache.list);
        return lists;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GLuint> before = lists_of(w().state().scene());
        c.change(w());
        // No frame is waited for: the change itself must have compiled the scene, and it must not
        // leave the context current behind it.
        ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
        const std::vector<GLuint> now = lists_of(w().state().scene());
        w().DC->makeCurrent();
        for (GLuint list : before) {
            // A number that is in use again is skipped, because OpenGL may give a freed list
            // number to a newly compiled element.
            if (std::find(now.begin(), now.end(), list) == now.end()) {
                EXPECT_FALSE(glIsList(list)) << "list " << list << " of an element taken out";
            }
        }
        // The other half of the rule: clearing out old lists must not take one that an element
        // still in the scene draws with.
        for (GLuint list : now) EXPECT_TRUE(glIsList(list)) << "list " << list;
        w().DC->doneCurrent();
    }
}

TEST_F(MainWindow, RepaintsWhenActivatedAgain)
{
    SKIP_WITHOUT_FOCUS();
    quiet();
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));

    // Another window takes the activation, well away from the view, and closes again.
    QWidget other;
    // If the two windows overlapped, uncovering the view could cause a repaint by itself and hide
    // a missing one on activation.
    other.setGeometry(900, 700, 120, 80);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Lets frames already on their way finish, so that the one counted next comes from the
    // activation.
    QTest::qWait(30);
    EXPECT_TRUE(frame_after(
        w(),
        [&] {
            other.close();
            w().activateWindow();
            // A failed ASSERT here leaves only the lambda, not the test; the wait for a frame
            // still goes on after it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
        },
        1000));
}
