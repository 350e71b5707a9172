// The preview of an add as the user meets it: while an add waits, the element a click would attach
// shows see-through under the mouse, the status line names its point, the click takes exactly
// that element, and nothing of the preview stays after the add, nor reaches a picture.
#include "gui_fixture.h"

#include "core/adding.h"
#include "gui/add_preview.h"
#include "gui/document.h"
#include "gui/export_actions.h"
#include "gui/platform/panel.h"

#include <QCursor>
#include <QMouseEvent>

#include <set>
#include <tuple>

using namespace gui_test;

namespace {

constexpr std::size_t kTower = 7;                                    // the upright cylinder in the middle of the tower
const core::AddRequest kCone{core::kind_cone, 6, 3, 25, 0, 100, 0};  // green

class AddPreviewTest : public DemoWindowTest {
protected:
    /// A move over the view with no button held, delivered at once, and the frame it asks for. The
    /// pointer is put there too where the display lets a program move it: else a Leave that the
    /// window system works out later from where the pointer really is (after a dialog closes, say)
    /// takes the preview away behind the test's back.
    [[nodiscard]] bool hover(QPoint pos)
    {
        QCursor::setPos(w().DC->mapToGlobal(pos));
        QCoreApplication::processEvents();
        return frame_after(w(), [&] {
            QMouseEvent e(QEvent::MouseMove, pos, w().DC->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w().DC, &e);
        });
    }
    const core::TElement* aimed() { return w().add_preview->aimed(); }
    std::string status() { return str(w().Panel_status->shown_text()); }

    /// The window's own framebuffer as it stands, and the same state drawn afresh.
    std::pair<FrameBytes, FrameBytes> shown_and_afresh()
    {
        std::pair<FrameBytes, FrameBytes> out;
        with_context(w(), [&](gl::GlSink&) {
            out.first = read_frame(w().DC->size() * w().DC->devicePixelRatioF());
            out.second = drawn_afresh(w());
        });
        return out;
    }
};

}  // namespace

TEST_F(AddPreviewTest, TheClickAttachesExactlyTheElementShownUnderTheMouse)
{
    confirm_add(kCone);
    ASSERT_TRUE(add_pending);
    const QPoint tower = front_pixel(w(), kTower);
    std::set<std::tuple<double, double, double>> starts;
    // Pixel by pixel across the tower: neighbouring pixels often take other points.
    for (int dx = -4; dx <= 4; ++dx) {
        const QPoint at = tower + QPoint(dx, 0);
        SCOPED_TRACE(testing::Message() << "at " << at.x() << ", " << at.y());
        ASSERT_TRUE(hover(at));
        ASSERT_NE(aimed(), nullptr);
        const core::ElementModel shown = aimed()->model();
        EXPECT_TRUE(w().DC->preview_shown());
        EXPECT_EQ(status().rfind(core::attach_point_words(shown.p_start), 0), 0u) << status();
        starts.insert({shown.p_start.x, shown.p_start.y, shown.p_start.z});

        click_view(at);
        ASSERT_EQ(w().state().scene().size(), 14u);
        EXPECT_EQ(w().state().scene().back().model(), shown);
        w().document->undo();
        add_pending = true;  // the same add waits again
    }
    EXPECT_GE(starts.size(), 3u) << "the pixels met few points: a preview beside the click could pass";
    add_pending = false;
}

TEST_F(AddPreviewTest, ShowsSeeThroughOverTheSceneWithoutTouchingItsDepthsOrIds)
{
    confirm_add(kCone);
    const QPoint tower = front_pixel(w(), kTower);
    ASSERT_TRUE(hover(tower));
    ASSERT_TRUE(w().DC->preview_shown());

    // Depths and ids are the scene's; only colours differ, and only near the mouse, greener.
    const auto [shown, afresh] = shown_and_afresh();
    EXPECT_TRUE(shown.depth == afresh.depth) << "the preview wrote depths";
    EXPECT_TRUE(shown.ids == afresh.ids) << "the preview wrote element ids";
    // In device pixels, as drawn.
    const QImage with = grab_device().convertToFormat(QImage::Format_RGB32), without = full_redraw(w());
    const double ratio = w().DC->devicePixelRatioF();
    const QPoint centre = tower * ratio;
    const QRect view(view_rect(w()).topLeft() * ratio, view_rect(w()).size() * ratio);
    int changed = 0, greener = 0, far = 0;
    for (int y = view.top(); y <= view.bottom(); ++y)
        for (int x = view.left(); x <= view.right(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if ((a & 0xFFFFFF) == (b & 0xFFFFFF))
                continue;
            ++changed;
            greener += qGreen(a) > qGreen(b) && qRed(a) <= qRed(b) ? 1 : 0;
            far += (QPoint(x, y) - centre).manhattanLength() > 120 * ratio ? 1 : 0;
        }
    EXPECT_GT(changed, 100);
    EXPECT_GT(greener, changed * 3 / 4);
    EXPECT_EQ(far, 0);
    // See-through: the scene behind it still shows, not the preview's colour alone.
    EXPECT_NE(with.pixel(centre) & 0xFFFFFF, without.pixel(centre) & 0xFFFFFF);
    EXPECT_GT(qRed(with.pixel(centre)) + qBlue(with.pixel(centre)), 0);
    add_pending = false;
}

TEST_F(AddPreviewTest, VanishesWhereNothingWouldBeHitAndLeavesNoTraceWhenTheAddEnds)
{
    const QPoint off(5, 40);  // the view's corner, off the scene
    struct Case {
        const char* name;
        std::function<void()> act;
        bool waits;  // the add still waits after it
        std::size_t elements;
    };
    const Case cases[] = {
        {"the mouse off the scene", [&] { ASSERT_TRUE(hover(off)); }, true, 13},
        {"the mouse leaving the view",
         [&] {
             QEvent leave(QEvent::Leave);
             ASSERT_TRUE(frame_after(w(), [&] { QApplication::sendEvent(w().DC, &leave); }));
         },
         true, 13},
        {"Escape", [&] { ASSERT_TRUE(frame_after(w(), [&] { w().cancel_add(); })); }, false, 13},
        {"a click that misses", [&] { ASSERT_TRUE(click_view_and_frame(off)); }, false, 13},
        {"a click that attaches", [&] { ASSERT_TRUE(click_view_and_frame(front_pixel(w(), kTower))); }, false, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        confirm_add(kCone);
        ASSERT_TRUE(hover(front_pixel(w(), kTower)));
        ASSERT_TRUE(w().DC->preview_shown());
        c.act();
        EXPECT_EQ(add_pending, c.waits);
        EXPECT_FALSE(w().DC->preview_shown());
        EXPECT_EQ(aimed(), nullptr);
        if (c.waits) {
            EXPECT_EQ(w().Panel_status->shown_text(), add_waiting_text());
        }
        EXPECT_EQ(w().state().scene().size(), c.elements);
        const auto [shown, afresh] = shown_and_afresh();
        expect_same_bytes(shown, afresh);
        if (c.elements > 13)
            w().document->undo();
        add_pending = false;
        w().request_repaint();
    }
}

TEST_F(AddPreviewTest, PicturesLeaveItOutAndTheViewShowsItAgainAfter)
{
    confirm_add(kCone);
    ASSERT_TRUE(hover(front_pixel(w(), kTower)));
    ASSERT_TRUE(w().DC->preview_shown());
    const QImage picture = w().exports->picture().convertToFormat(QImage::Format_RGB32);
    const core::PixelRect r =
        core::view_in_image(w().state().viewport(), w().DC->devicePixelRatioF(), w().DC->grabFramebuffer().height());
    const PictureDifference d = difference(picture, full_redraw(w()).copy(r.x, r.y, r.w, r.h));
    EXPECT_EQ(d.pixels, 0) << "the first at " << d.first.x() << ", " << d.first.y();
    EXPECT_TRUE(wait_until([&] { return w().DC->preview_shown(); }));
    add_pending = false;
}

TEST_F(AddPreviewTest, FollowsTheViewWhenItMovesAndTheSceneWhenItChangesUnderAStillMouse)
{
    confirm_add(kCone);
    const QPoint tower = front_pixel(w(), kTower);
    ASSERT_TRUE(hover(tower));
    ASSERT_NE(aimed(), nullptr);
    const core::TVec3d before = aimed()->p_start;

    // A step to the left under the mouse: the preview stands where the click would now attach.
    ASSERT_TRUE(frame_after(w(), [&] {
        w().step_button_down(core::mode_left);
        w().step_button_up();
    }));
    ASSERT_NE(aimed(), nullptr);
    EXPECT_NE(aimed()->p_start, before);
    const core::ElementModel shown = aimed()->model();
    // Another frame over the moved view, then the click: the frame under the preview is the moved
    // view's, and the click takes what is shown.
    ASSERT_TRUE(next_frame());
    const PictureDifference d =
        difference(w().DC->grab_scene().convertToFormat(QImage::Format_RGB32), full_redraw(w()));
    EXPECT_EQ(d.pixels, 0) << "the first at " << d.first.x() << ", " << d.first.y();
    click_view(tower);
    ASSERT_EQ(w().state().scene().size(), 14u);
    EXPECT_EQ(w().state().scene().back().model(), shown);

    // The add waits again under the same mouse, and then the cone goes with an undo: each time,
    // after another frame, what is given back from under the preview is the scene as it is now,
    // not a frame saved before the edit.
    add_pending = true;
    for (const std::size_t elements : {std::size_t{14}, std::size_t{13}}) {
        SCOPED_TRACE(testing::Message() << elements << " elements");
        if (elements == 13) {
            ASSERT_TRUE(frame_after(w(), [&] { w().document->undo(); }));
        }
        ASSERT_EQ(w().state().scene().size(), elements);
        ASSERT_TRUE(hover(tower));
        ASSERT_TRUE(next_frame());
        ASSERT_TRUE(w().DC->preview_shown());
        const PictureDifference now =
            difference(w().DC->grab_scene().convertToFormat(QImage::Format_RGB32), full_redraw(w()));
        EXPECT_EQ(now.pixels, 0) << "the first at " << now.first.x() << ", " << now.first.y();
    }
    add_pending = false;
}
