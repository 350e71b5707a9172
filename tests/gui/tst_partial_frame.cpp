// A click's frame paints only the recoloured elements over the frame before it, and shows the very
// picture a frame drawn afresh shows: the window's own framebuffer after real clicks, byte for byte
// against the same state drawn afresh, in grown scenes, on caps that share a plane, and at awkward
// moments (during the animation, right after a resize or a delete).
#include "gui_fixture.h"

#include "gl/gl_sink.h"
#include "gui/document.h"
#include "scene_builder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>

using namespace gui_test;

namespace {

class PartialFrame : public DemoWindowTest {
protected:
    /// Puts scene in the place of the window's, compiled in its context, and waits for its frame.
    void show(core::Scene scene)
    {
        quiet();
        ASSERT_TRUE(frame_after(w(), [&] { change_scene(w(), [&](core::Scene& s) { s = std::move(scene); }); }));
    }

    /// Shows the camera, with the projection a resize would give at its distance.
    void look(const core::Camera& cam)
    {
        w().state().set_camera(cam);
        w().FormResize();
        ASSERT_TRUE(next_frame());
        // A large scene's view that moved shows a lighter frame first: clicks start from the still one.
        ASSERT_TRUE(wait_until([this] { return w().DC->exact(); }, 60000));
    }

    /// A left click as the user makes it; what the frame it asked for drew.
    core::RedrawPlan click(QPoint p)
    {
        EXPECT_TRUE(click_view_and_frame(p));
        return last_frame(w());
    }

    int selected() { return selected_index(w()); }

    /// A click that changes nothing but the selection: its frame paints again exactly the elements
    /// whose colour changed (and those sharing their ids), and shows what a full frame shows.
    void click_and_compare(QPoint p, const std::string& what)
    {
        SCOPED_TRACE(testing::Message() << what << " at " << p.x() << ", " << p.y());
        const int before = selected();
        const core::RedrawPlan plan = click(p);
        const int after = selected();
        EXPECT_FALSE(plan.full) << "a click that only recolours draws no full frame";
        EXPECT_EQ(plan.elements.empty(), before == after) << "selection " << before << " -> " << after;
        for (int changed : {before, after}) {
            if (changed < 0 || before == after)
                continue;
            EXPECT_NE(std::find(plan.elements.begin(), plan.elements.end(), std::size_t(changed)), plan.elements.end())
                << "element " << changed << " changed colour but was not painted";
        }
        expect_exact(what);
    }

    /// The window's frame against the same state drawn afresh, byte for byte.
    void expect_exact(const std::string& what)
    {
        const QImage shown = window_frame(w());
        const QImage fresh = full_redraw(w());
        ASSERT_FALSE(fresh.isNull());
        const PictureDifference d = difference(shown, fresh);
        EXPECT_EQ(d.pixels, 0) << what << ": " << d.pixels << " pixels differ, the first at " << d.first.x() << ", "
                               << d.first.y();
    }

    /// A pixel of the view where a click picks nothing.
    QPoint background()
    {
        const QRect view = view_rect(w()).adjusted(3, 3, -3, -3);
        const core::Sight sight(w().state().scene(), w().frame_view());
        for (QPoint p : {view.topLeft(), view.topRight(), view.bottomLeft(), view.bottomRight()})
            if (!core::find_point(w().state().scene(), w().state().camera(), w().state().viewport(), p.x(), p.y(),
                                  sight)
                     .hit())
                return p;
        ADD_FAILURE() << "every corner of the view picks something";
        return view.topLeft();
    }

    /// A pixel of the view that shows element index and picks it, or nothing.
    std::optional<QPoint> pixel_of(std::size_t index)
    {
        const QRect view = view_rect(w()).adjusted(2, 2, -2, -2);
        const core::Sight sight(w().state().scene(), w().frame_view());
        for (const core::TSurfacePoint& sp : core::surface_points(w().state().scene()[index])) {
            const QPoint p = on_screen(w(), sp.pos).pixel;
            if (view.contains(p) && sight.element_at(p.x(), p.y()) == static_cast<int>(index) &&
                core::find_point(w().state().scene(), w().state().camera(), w().state().viewport(), p.x(), p.y(), sight)
                        .element == static_cast<int>(index))
                return p;
        }
        return std::nullopt;
    }
};

// Any turn, a little pan, from about the scene's own distance.
core::Camera around(std::mt19937& rng, float distance)
{
    std::uniform_real_distribution<float> angle(-180, 180), pan(-20, 20), depth(1.0f, 1.4f);
    return {angle(rng), angle(rng), pan(rng), pan(rng), distance * depth(rng)};
}

}  // namespace

TEST_F(PartialFrame, ClicksInGrownScenesPaintExactlyWhatAFullFrameShows)
{
    struct Case {
        std::size_t elements;
        int cameras, clicks;
    };
    const Case cases[] = {{13, 2, 8}, {100, 2, 8}, {1000, 1, 4}};
    std::mt19937 rng(20240917);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elements << " elements");
        core::Scene scene;
        const float distance = support::grown_scene(scene, c.elements, static_cast<std::uint32_t>(rng()));
        show(std::move(scene));
        for (int k = 0; k < c.cameras; ++k) {
            core::Camera cam;
            cam.shift_z = distance;
            if (k > 0)
                cam = around(rng, distance);
            look(cam);
            const QRect view = view_rect(w()).adjusted(2, 2, -2, -2);
            const core::Sight sight(w().state().scene(), w().frame_view());
            for (int n = 0; n < c.clicks; ++n) {
                // Mostly where an element shows, now and then anywhere (which may clear the selection).
                QPoint p;
                for (int tries = 0; tries < 200; ++tries) {
                    p = QPoint(std::uniform_int_distribution<int>(view.left(), view.right())(rng),
                               std::uniform_int_distribution<int>(view.top(), view.bottom())(rng));
                    if (n % 3 == 2 || sight.element_at(p.x(), p.y()) >= 0)
                        break;
                }
                click_and_compare(p, "click " + std::to_string(n) + " of camera " + std::to_string(k));
            }
        }
    }
}

TEST_F(PartialFrame, ListsCompiledInBulkDrawTheFrameACallPerVertexDraws)
{
    // The window compiles its lists with vertex arrays; the same scene compiled a call per vertex,
    // as before, must leave every colour, depth and id the same, from any side.
    std::mt19937 rng(20270101);
    for (std::size_t elements : {std::size_t{13}, std::size_t{100}, std::size_t{400}}) {
        SCOPED_TRACE(testing::Message() << elements << " elements grown");
        core::Scene scene;
        const float distance = support::grown_scene(scene, elements, static_cast<std::uint32_t>(rng()));
        show(std::move(scene));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "camera " << k);
            core::Camera cam;
            cam.shift_z = distance;
            if (k > 0)
                cam = around(rng, distance);
            look(cam);
            FrameBytes bulk, per_call;
            with_context(w(), [&](gl::GlSink& sink) {
                bulk = drawn_afresh(w());
                // The same scene with lists of its own, list 1 calling them, compiled call by call.
                gl::GlSink calls(sink.pixel_ratio(), true);
                per_call = drawn_compiled_anew(w(), calls);
            });
            w().build_scene();  // list 1 the window's again
            ASSERT_TRUE(next_frame());
            expect_same_bytes(bulk, per_call);
        }
    }
}

TEST_F(PartialFrame, StillFramesOfLargeScenesLeaveOutOnlyWhatCannotShow)
{
    // The window's still frame, which leaves out what the occlusion proves hidden, against the
    // whole scene drawn afresh: colours, depths and ids, from around the scene and from inside it.
    std::mt19937 rng(20270102);
    for (std::size_t elements : {std::size_t{1000}, std::size_t{2500}}) {
        SCOPED_TRACE(testing::Message() << elements << " elements grown");
        core::Scene scene;
        const float distance = support::grown_scene(scene, elements, static_cast<std::uint32_t>(rng()));
        show(std::move(scene));
        std::size_t left_out = 0;
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "camera " << k);
            core::Camera cam;
            cam.shift_z = k < 3 ? distance : distance * 0.3f;
            if (k == 1 || k == 2)
                cam = around(rng, distance);
            look(cam);
            FrameBytes shown, fresh;
            with_context(w(), [&](gl::GlSink&) {
                left_out += w().DC->renderer().left_out();
                shown = read_frame(w().DC->size() * w().DC->devicePixelRatioF());
                fresh = drawn_afresh(w());
            });
            expect_same_bytes(shown, fresh);
        }
        // A fractional pixel ratio draws everything (the proof holds at whole ratios only).
        const double ratio = w().DC->devicePixelRatioF();
        if (ratio == std::floor(ratio))
            EXPECT_GT(left_out, elements) << "hardly anything was left out";
        else
            EXPECT_EQ(left_out, 0u) << "left out at a fractional pixel ratio";
    }
}

TEST_F(PartialFrame, CapsSharingAPlaneAndOneElementSelectedAndClearedTwice)
{
    // The default scene with two cylinders standing on a cap of every element, a short one and a
    // taller one from the same point with the same radius: their base caps are the same triangles,
    // tied in depth at every pixel (the short one, drawn first, wins them), and lie in the plane of
    // the cap they stand on. The taller ones come right after the short ones with ids of their own,
    // or after elements that draw nothing, each with the id of its short twin.
    for (bool shared_ids : {false, true}) {
        SCOPED_TRACE(shared_ids ? "twins sharing an id" : "ids of their own");
        core::Scene scene;
        const float distance = core::create_list(scene);
        support::NullSink null;
        support::build_scene_flat(null, scene);
        const std::size_t hosts = scene.size();
        std::mt19937 rng(77);
        std::vector<core::AddRequest> adds;
        for (int height : {0, 6}) {
            while (shared_ids && height > 0 && scene.size() < hosts + core::kFrameIds)
                scene.add(support::element(core::kind_cone, {0, 0, 0}, {0, 0, 0}, 1, 1));
            for (std::size_t i = 0; i < hosts; ++i) {
                const core::SurfacePoints points = core::surface_points(scene[i]);
                const auto ring =
                    std::find_if(points.begin(), points.end(), [](const auto& p) { return !(p.base == p.pos); });
                ASSERT_NE(ring, points.end()) << "element " << i << " has no cap";
                if (height == 0) {
                    adds.push_back(support::random_request(rng));
                    adds.back().kind = core::kind_cone;
                    adds.back().r2 = adds.back().r1;
                }
                core::AddRequest add = adds[i];
                add.h += height;
                core::draw_element(null, scene.add(core::make_attached(*ring, add)));
            }
        }
        const std::size_t tall = scene.size() - hosts;
        EXPECT_EQ(core::frame_id(tall) == core::frame_id(hosts), shared_ids);
        show(std::move(scene));

        // From above, from below and from aside, where the caps face the viewer. The first taller
        // cylinder that shows is selected and cleared twice, then the selection goes on to a few more.
        const core::Camera cameras[] = {
            {0, 0, 0, 0, distance}, {180, 0, 0, 0, distance}, {0, 90, 0, 0, distance}, {30, 30, 0, 0, distance}};
        int clicked = 0;
        for (const core::Camera& cam : cameras) {
            SCOPED_TRACE(testing::Message() << "camera " << cam.angle_x << ", " << cam.angle_y);
            look(cam);
            const QPoint empty = background();
            bool first = true;
            int clicked_here = 0;
            for (std::size_t i = tall; i < w().state().scene().size() && clicked_here < 5; ++i) {
                const std::optional<QPoint> p = pixel_of(i);
                if (!p)
                    continue;
                ++clicked, ++clicked_here;
                const std::string e = "element " + std::to_string(i);
                for (int twice = 0; twice < (first ? 2 : 1); ++twice) {
                    click_and_compare(*p, e + " selected");
                    ASSERT_EQ(selected(), static_cast<int>(i));
                    if (first) {
                        click_and_compare(empty, e + " cleared");
                        ASSERT_EQ(selected(), -1);
                    }
                }
                first = false;
            }
        }
        EXPECT_GT(clicked, 0) << "no taller cylinder showed";
    }
}

TEST_F(PartialFrame, ClicksDuringTheAnimationAroundAResizeAndAfterADeleteShowTheRightPicture)
{
    quiet();
    constexpr std::size_t kTower = 7;  // the upright cylinder in the middle of the tower
    const QPoint tower = front_pixel(w(), kTower);
    const QPoint top = front_pixel(w(), 12);

    // The animation turns the view every 200 ms while clicks come in between.
    const core::Camera start = w().state().camera();
    w().Button1Click();
    for (QPoint p : {tower, top, tower}) {
        ASSERT_TRUE(click_view_and_frame(p));
        expect_exact("a click during the animation");
    }
    w().Button1Click();
    w().state().set_camera(start);
    ASSERT_TRUE(next_frame());

    // A click right after a resize, before its frame: from the window, and from the moment the
    // surface has its new framebuffer and nothing drawn in it yet.
    for (QSize size : {QSize(640, 480), QSize(577, 376)}) {
        w().resize(size);
        click_view(tower);
        ASSERT_TRUE(wait_until([&] { return w().DC->size() == size; }));
        QTest::qWait(50);
        expect_exact("a click right after a resize");
    }
    const auto hook =
        QObject::connect(w().DC, &QOpenGLWidget::resized, w().DC, [this, top] { w().set_active(top.x(), top.y()); });
    w().resize(600, 400);
    ASSERT_TRUE(wait_until([&] { return w().DC->size() == QSize(600, 400); }));
    QObject::disconnect(hook);
    QTest::qWait(50);
    expect_exact("a click between the new framebuffer and its first frame");
    w().resize(577, 376);
    ASSERT_TRUE(wait_until([&] { return w().DC->size() == QSize(577, 376); }));

    // A click right after a delete, before its frame, and one after it.
    const QPoint a = front_pixel(w(), kTower);
    click(a);
    ASSERT_GE(selected(), 0);
    const QPoint b = front_pixel(w(), 12);
    w().sb_delClick();
    click_view(b);
    QTest::qWait(50);
    expect_exact("a click right after a delete");
    ASSERT_GE(selected(), 0);
    w().sb_delClick();
    ASSERT_TRUE(next_frame());
    expect_exact("a delete's frame");
    click_and_compare(front_pixel(w(), 3), "a click after the delete's frame");
}

TEST_F(PartialFrame, ClicksAtHugeTurnAnglesShowWhatAFullFrameShows)
{
    // End with 2147483647 in "Угол", after the timer's ticks: the angles a user reaches by typing.
    core::Scene scene;
    const float distance = core::create_list(scene);
    show(std::move(scene));
    const float huge[] = {-2147483648.0f, 2147483648.0f, -2147483008.0f, 1e9f, 123456792.0f};
    for (float angle_y : huge)
        for (float angle_x : {35.0f, 2147483648.0f}) {
            SCOPED_TRACE(testing::Message() << "angles " << angle_x << ", " << angle_y);
            core::Camera cam;
            cam.shift_z = distance;
            cam.angle_x = angle_x;
            cam.angle_y = angle_y;
            look(cam);
            // Partial or full, the frame is the picture a full frame shows.
            for (std::size_t index : {std::size_t{0}, std::size_t{6}, std::size_t{12}})
                if (const auto p = pixel_of(index)) {
                    click(*p);
                    expect_exact("element " + std::to_string(index));
                }
        }
}

TEST_F(PartialFrame, DeletesUndosAndRedosDrawOverTheFrameBeforeWhatAFullFrameShows)
{
    // The frame after a delete, an undo or a redo draws afresh only the boxes the element taken out
    // or put back, and the elements recoloured, can change, and renumbers the ids of the elements
    // after it elsewhere: colours, depths and ids as the frame drawn afresh has them. Ids repeat
    // every 127 elements. The elements edited show: the last, one past the first 127 (later ones
    // share ids with earlier ones), and the first, in that order, so that each round's delete moves
    // none of those still to come. Between the delete and its undo another element that shows is
    // selected, so that the undo recolours it while it puts the element back; the redo leaves
    // nothing selected.
    core::Scene scene;
    const float distance = support::grown_scene(scene, 140, 29);
    show(std::move(scene));
    core::Camera cam;
    cam.shift_z = distance * 0.8f;
    look(cam);
    std::vector<std::int32_t> shown;
    {
        const QRect view = view_rect(w()).adjusted(2, 2, -2, -2);
        const core::Sight sight(w().state().scene(), w().frame_view());
        for (int y = view.top(); y < view.bottom(); y += 7)
            for (int x = view.left(); x < view.right(); x += 7)
                if (const std::int32_t e = sight.element_at(x, y); e >= 0)
                    shown.push_back(e);
        std::sort(shown.begin(), shown.end());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    }
    const auto past_ids = std::lower_bound(shown.begin(), shown.end(), static_cast<std::int32_t>(core::kFrameIds));
    ASSERT_TRUE(past_ids - shown.begin() >= 2 && shown.end() - past_ids >= 2) << "too few elements show";
    std::size_t partial = 0, left_out = 0;
    for (const std::int32_t k : {shown.back(), *past_ids, shown.front()}) {
        ASSERT_TRUE(frame_after(w(), [&] { w().state().select(k); }));
        // Another element that shows, below k where there is one (its index stays once k is gone).
        const std::int32_t other = k == shown.front() ? shown[1] - 1 : shown.front();
        struct Step {
            const char* what;
            std::function<void()> edit;
            std::int32_t select_first = -1;  // selected, and its frame drawn, before the edit
        };
        const Step steps[] = {{"delete", [this] { w().sb_delClick(); }},
                              {"undo, another element selected before it", [this] { w().document->undo(); }, other},
                              {"redo", [this] { w().document->redo(); }}};
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << step.what << " of element " << k);
            if (step.select_first >= 0) {
                ASSERT_TRUE(frame_after(w(), [&] { w().state().select(step.select_first); }));
            }
            ASSERT_TRUE(frame_after(w(), step.edit));
            partial += last_frame(w()).edit ? 1 : 0;
            left_out += w().DC->renderer().left_out();
            FrameBytes drawn, fresh;
            with_context(w(), [&](gl::GlSink&) {
                drawn = read_frame(w().DC->size() * w().DC->devicePixelRatioF());
                fresh = drawn_afresh(w());
            });
            expect_same_bytes(drawn, fresh);
        }
    }
    // A fractional pixel ratio draws every frame afresh.
    const double ratio = w().DC->devicePixelRatioF();
    if (ratio == std::floor(ratio)) {
        EXPECT_EQ(partial, 9u) << "edits drawn over the frame before";
        EXPECT_GT(left_out, 0u) << "nothing was proved hidden: the edits drew every element of their boxes";
    }
}
