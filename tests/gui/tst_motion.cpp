// Large scenes in motion: what a moving frame leaves out never shows, its lighter forms change few
// pixels, the still frame follows by itself once the view stops (step keys, the spin, a drag) and
// is byte for byte the one drawn afresh; small scenes move exactly; picks keep the exact geometry.
#include "gui_fixture.h"

#include "core/motion.h"
#include "gl/array_form.h"
#include "gl/gl_sink.h"
#include "gl/renderer.h"
#include "scene_builder.h"

#include <GL/gl.h>
#include <QElapsedTimer>

#include <random>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// The still frame's lateness the user may see: half a second after the view stops.
constexpr int kStillWithinMs = 500;

class Motion : public DemoWindowTest {
protected:
    /// Puts a grown scene of n elements in the place of the window's and waits for its frame.
    void show_grown(std::size_t n)
    {
        quiet();
        core::Scene scene;
        core::Camera camera;
        camera.shift_z = support::grown_scene(scene, n, 7);
        gui_test::show_scene(w(), std::move(scene), camera);
        ASSERT_TRUE(settled());
    }

    /// Puts scene, centred, in the place of the window's, with the camera at its start distance.
    void show_scene(core::Scene&& scene)
    {
        quiet();
        core::Camera camera;
        camera.shift_z = core::centre_scene(scene);
        gui_test::show_scene(w(), std::move(scene), camera);
        ASSERT_TRUE(settled());
    }

    /// Waits until the frame on the surface is the still one and nothing is pending.
    bool settled(int timeout_ms = 60000)
    {
        window_frame(w());
        return wait_until([this] { return w().DC->exact(); }, timeout_ms);
    }

    /// The scene drawn by a renderer of the test's own in the window's context, into a framebuffer
    /// of the view's device size: as a moving frame with budget, or as the still frame.
    QImage draw(const core::FrameView& view, const core::MotionBudget* budget, core::MotionPlan* plan = nullptr)
    {
        QImage img;
        w().DC->with_context([&](gl::GlSink&) {
            QOpenGLFramebufferObject fbo(w().DC->size() * w().DC->devicePixelRatioF(),
                                         QOpenGLFramebufferObject::CombinedDepthStencil);
            fbo.bind();
            if (budget) {
                renderer_.paint_moving(w().DC->drawn_scene(), view, *budget);
                if (plan)
                    *plan = renderer_.last_motion();
            } else {
                renderer_.paint_full(view);
            }
            img = fbo.toImage().convertToFormat(QImage::Format_RGB32);
            fbo.release();
        });
        return img;
    }

    core::FrameView view_at(const core::Camera& cam)
    {
        core::FrameView v = w().frame_view();
        v.cam = cam;
        return v;
    }

    /// The share of the view's pixels that differ between two pictures of it.
    double changed_share(const QImage& a, const QImage& b)
    {
        const double view = w().state().viewport().vp_w * w().state().viewport().vp_h * w().DC->devicePixelRatioF() *
                            w().DC->devicePixelRatioF();
        return difference(a, b).pixels / view;
    }

    /// The window's own frame against its state drawn afresh, byte for byte.
    void expect_still_frame(const std::string& what)
    {
        // The window's frame first: it lets the loop run, and a held key's repeat may step the view
        // there. The order of a call's arguments is the compiler's, so each is taken on its own.
        const QImage shown = window_frame(w());
        const PictureDifference d = difference(shown, full_redraw(w()));
        EXPECT_EQ(d.pixels, 0) << what << ": " << d.pixels << " pixels differ, the first at " << d.first.x() << ", "
                               << d.first.y();
    }

    /// Frames the surface draws from now on: when each was done and whether it was the still one.
    struct Drawn {
        qint64 at_ms;
        bool exact;
    };
    void watch_frames()
    {
        clock_.start();
        drawn_.clear();
        QObject::disconnect(w().DC, &ViewSurface::frame_drawn, w().DC, nullptr);
        QObject::connect(w().DC, &ViewSurface::frame_drawn, w().DC, [this] {
            drawn_.push_back({clock_.elapsed(), w().DC->exact()});
        });
    }

    /// After motion that drew lighter frames: the still frame comes with no input, within the wait
    /// plus the time it takes to draw, and is the frame drawn afresh.
    void expect_still_frame_follows(const std::string& what)
    {
        SCOPED_TRACE(what);
        ASSERT_FALSE(drawn_.empty());
        const std::size_t seen = drawn_.size();
        EXPECT_FALSE(drawn_.back().exact) << "the motion drew no lighter frame";
        QElapsedTimer draw;
        draw.start();
        full_redraw(w());
        const qint64 draw_ms = draw.elapsed();
        // Whatever the surface says of its frames, what it shows at rest must be the still frame.
        if (wait_until([&] { return drawn_.size() > seen && drawn_.back().exact; }, 60000)) {
            // A frame the last step asked for may still be on its way when the motion ends (a slow
            // compositor's frame callback), and come before the still frame; nothing else may.
            EXPECT_LE(drawn_.size(), seen + 2) << "the still frame came with other frames";
            const qint64 late = drawn_.back().at_ms - drawn_[drawn_.size() - 2].at_ms - 2 * draw_ms;
            EXPECT_LE(late, kStillWithinMs) << "the still frame came " << late << " ms after the last lighter one";
        } else {
            ADD_FAILURE() << "no still frame followed";
        }
        expect_still_frame(what);
    }

    gl::Renderer renderer_;
    QElapsedTimer clock_;
    std::vector<Drawn> drawn_;
};

// The cameras of the spin from the start camera, and others anywhere around and inside the scene.
std::vector<core::Camera> cameras(const core::Camera& start, int spin, int random)
{
    std::vector<core::Camera> cams{start};
    while (static_cast<int>(cams.size()) < spin) {
        cams.push_back(cams.back());
        core::animation_tick(cams.back());
    }
    std::mt19937 rng(18);
    for (int k = 0; k < random; ++k) cams.push_back(support::random_camera(rng, start.shift_z));
    return cams;
}

}  // namespace

TEST_F(Motion, ElementsLeftOutOfAMovingFrameNeverShow)
{
    struct Case {
        std::size_t elements;
        int spin, random;  // cameras
    };
    for (const Case c : {Case{1000, 4, 12}, Case{3000, 4, 4}}) {
        const std::size_t n = c.elements;
        show_grown(n);
        const core::MotionBudget cull_only{.vertices = 0, .lighter_forms = false};
        std::size_t hidden = 0;
        for (const core::Camera& cam : cameras(w().state().camera(), c.spin, c.random)) {
            SCOPED_TRACE(testing::Message() << n << " elements, camera " << cam.angle_x << " " << cam.angle_y << " "
                                            << cam.shift_x << " " << cam.shift_y << " " << cam.shift_z);
            core::MotionPlan plan;
            const QImage moving = draw(view_at(cam), &cull_only, &plan);
            ASSERT_TRUE(plan.lighter);
            EXPECT_EQ(plan.light, 0u);
            hidden += plan.hidden;
            const PictureDifference d = difference(moving, draw(view_at(cam), nullptr));
            EXPECT_EQ(d.pixels, 0) << plan.hidden << " left out; the first differing pixel at " << d.first.x() << ", "
                                   << d.first.y();
        }
        EXPECT_GT(hidden, n) << "hardly anything was left out";
    }
}

TEST_F(Motion, MovingFramesOfALargeSceneDifferFromTheStillOnesInFewPixels)
{
    show_grown(3000);
    const core::MotionBudget budget;
    std::size_t light = 0;
    for (const core::Camera& cam : cameras(w().state().camera(), 12, 4)) {
        SCOPED_TRACE(testing::Message() << "camera " << cam.angle_x << " " << cam.angle_y << " " << cam.shift_x << " "
                                        << cam.shift_y << " " << cam.shift_z);
        core::MotionPlan plan;
        const QImage moving = draw(view_at(cam), &budget, &plan);
        light += plan.light;
        EXPECT_LE(changed_share(moving, draw(view_at(cam), nullptr)), 0.05) << plan.light << " drawn lighter";
    }
    EXPECT_GT(light, 0u) << "no frame was drawn lighter";
}

TEST_F(Motion, SmallScenesMoveExactlyAndLargeOnesSettleOnTheStillFrame)
{
    struct Case {
        std::size_t elements;
        bool lighter;  // whether its moving frames may be lighter
    };
    for (const Case c : {Case{13, false}, Case{100, false}, Case{1000, true}}) {
        SCOPED_TRACE(testing::Message() << c.elements << " elements");
        show_grown(c.elements);
        watch_frames();
        // A held turn key, repeated by the window's timer, then let go.
        QTest::keyPress(key_target(w()), Qt::Key_End);
        ASSERT_TRUE(wait_until([&] { return drawn_.size() >= 3; }, 60000));
        const bool any_lighter = std::any_of(drawn_.begin(), drawn_.end(), [](const Drawn& d) { return !d.exact; });
        EXPECT_EQ(any_lighter, c.lighter);
        if (!c.lighter)
            expect_still_frame("a small scene while the key is held");
        QTest::keyRelease(key_target(w()), Qt::Key_End);
        if (c.lighter)
            expect_still_frame_follows("after the held key");
        else
            expect_still_frame("a small scene after the key");
    }
}

TEST_F(Motion, TheStillFrameFollowsTheSpinAndADragOnItsOwn)
{
    show_grown(1000);
    watch_frames();
    w().Button1Click();
    ASSERT_TRUE(wait_until([&] { return drawn_.size() >= 2; }, 60000));
    w().Button1Click();
    expect_still_frame_follows("after the spin");

    watch_frames();
    const QRect view = view_rect(w());
    const QPoint from = view.center();
    QTest::mousePress(w().DC, Qt::RightButton, Qt::NoModifier, from);
    for (int step = 1; step <= 3; ++step) {
        QMouseEvent move(QEvent::MouseMove, from + QPoint(12 * step, 5 * step), w().DC->mapToGlobal(from), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(w().DC, &move);
        const std::size_t seen = drawn_.size();
        ASSERT_TRUE(wait_until([&] { return drawn_.size() > seen; }, 60000));
    }
    QTest::mouseRelease(w().DC, Qt::RightButton, Qt::NoModifier, from + QPoint(36, 15));
    expect_still_frame_follows("after a drag");
}

TEST_F(Motion, PicksWhileALighterFrameShowsUseTheExactGeometry)
{
    show_grown(1000);
    // The picks at a few pixels, and every surface point, with the still frame on the screen.
    const QRect view = view_rect(w());
    std::vector<QPoint> pixels;
    for (int k = 1; k <= 5; ++k) pixels.push_back(view.topLeft() + QPoint(view.width() * k / 6, view.height() * k / 6));
    auto picks = [&] {
        std::vector<int> found;
        const core::Sight sight(w().state().scene(), w().frame_view());
        for (QPoint p : pixels)
            found.push_back(
                core::find_point(w().state().scene(), w().state().camera(), w().state().viewport(), p.x(), p.y(), sight)
                    .element);
        return found;
    };
    auto points = [&] {
        std::vector<core::TVec3d> all;
        for (const core::TElement& e : w().state().scene())
            for (const core::TSurfacePoint& p : core::surface_points(e)) all.push_back(p.pos);
        return all;
    };
    const std::vector<int> still_picks = picks();
    const std::vector<core::TVec3d> still_points = points();
    ASSERT_GT(std::count_if(still_picks.begin(), still_picks.end(), [](int f) { return f >= 0; }), 0);

    // Turn away and back: the frame at the same camera is a lighter one now.
    const core::Camera start = w().state().camera();
    watch_frames();
    for (const core::Camera& cam : cameras(start, 3, 0)) {
        w().state().set_camera(cam);
        w().request_repaint();
        const std::size_t seen = drawn_.size();
        ASSERT_TRUE(wait_until([&] { return drawn_.size() > seen; }, 60000));
    }
    w().state().set_camera(start);
    w().request_repaint();
    const std::size_t seen = drawn_.size();
    ASSERT_TRUE(wait_until([&] { return drawn_.size() > seen; }, 60000));
    ASSERT_FALSE(w().DC->exact()) << "the frame on the screen should be a lighter one";
    EXPECT_EQ(picks(), still_picks);
    EXPECT_TRUE(points() == still_points) << "surface points changed with the frame";
    // A real click selects what the still frame's pick found.
    QTest::mouseClick(w().DC, Qt::LeftButton, Qt::NoModifier, pixels[2]);
    EXPECT_EQ(active_count(w()), still_picks[2] >= 0 ? 1 : 0);
    if (still_picks[2] >= 0) {
        EXPECT_TRUE(w().state().scene()[static_cast<std::size_t>(still_picks[2])].active);
    }
}

TEST_F(Motion, LighterFormsLeaveOutOnlyTheFacesAClosedSolidHides)
{
    // Cones open at one end or both, turned inside out by negative radii, closed or ending in a
    // point, and domes with and without their base, each large on the screen. Their lighter forms
    // have the outline of the full ones: looking into an open end must show the inside, and no
    // face towards the eye may go.
    struct Shape {
        core::ElementKind kind;
        double r1, r2;
        bool base, top;
    };
    const Shape shapes[] = {{core::kind_cone, 6, 6, false, false},      {core::kind_cone, 6, 4, true, false},
                            {core::kind_cone, 4, 6, false, true},       {core::kind_cone, -6, -4, true, true},
                            {core::kind_cone, 6, 3, true, true},        {core::kind_cone, 6, 0, true, false},
                            {core::kind_hemisphere, 6, 0, true, false}, {core::kind_hemisphere, 6, 0, false, false}};
    core::Scene scene;
    double along = 0;
    for (const Shape& s : shapes) {
        core::TElement& e = scene.add(support::element(s.kind, {along, 0, 0}, {along, 0, 10}, s.r1, s.r2));
        e.cap_base = s.base, e.cap_top = s.top;
        along += 16;
    }
    show_scene(std::move(scene));
    change_camera(w(), [&](core::Camera& c) { c.shift_z *= 0.6f; });

    const core::MotionBudget lightest{.vertices = 0};
    std::size_t light = 0;
    for (const auto& [ax, ay] : {std::pair{0.f, 0.f},
                                 {180.f, 0.f},
                                 {90.f, 0.f},
                                 {-90.f, 0.f},
                                 {45.f, 30.f},
                                 {135.f, -60.f},
                                 {-30.f, 150.f},
                                 {-120.f, 200.f}}) {
        core::Camera cam = w().state().camera();
        cam.angle_x = ax, cam.angle_y = ay;
        SCOPED_TRACE(testing::Message() << "camera turned " << ax << " " << ay);
        core::MotionPlan plan;
        const QImage moving = draw(view_at(cam), &lightest, &plan);
        const QImage still = draw(view_at(cam), nullptr);
        light += plan.light;
        int outline = 0;
        for (int y = 0; y < still.height(); ++y) {
            for (int x = 0; x < still.width(); ++x)
                outline += is_black(moving.pixel(x, y)) != is_black(still.pixel(x, y));
        }
        EXPECT_LE(outline, 4) << "pixels covered in one frame and not in the other";
    }
    EXPECT_GT(light, 0u) << "no element was drawn lighter";
}

TEST_F(Motion, WhatIsLeftOutFollowsTheScene)
{
    // What the planner keeps of each element must go with the element: after elements are deleted
    // and another one changes, every frame that leaves elements out is still exact.
    show_grown(1000);
    const core::MotionBudget cull_only{.vertices = 0, .lighter_forms = false};
    const std::vector<core::Camera> cams = cameras(w().state().camera(), 3, 0);
    for (const core::Camera& cam : cams) draw(view_at(cam), &cull_only);

    // The window's renderer deletes the lists of the elements taken out at its compilation.
    change_scene(w(), [](core::Scene& scene) {
        scene.elements.erase(scene.elements.begin(), scene.elements.begin() + 40);
        scene[100].r1 *= 3;
    });
    for (const core::Camera& cam : cams) {
        SCOPED_TRACE(testing::Message() << "camera " << cam.angle_x << " " << cam.angle_y);
        core::MotionPlan plan;
        const QImage moving = draw(view_at(cam), &cull_only, &plan);
        EXPECT_GT(plan.hidden, 0u);
        const PictureDifference d = difference(moving, draw(view_at(cam), nullptr));
        EXPECT_EQ(d.pixels, 0) << "the first differing pixel at " << d.first.x() << ", " << d.first.y();
    }
}

TEST_F(Motion, LighterFormsNoFrameDrawsAreLetGo)
{
    show_grown(1000);
    const core::MotionBudget budget;
    draw(view_at(w().state().camera()), &budget);
    std::size_t kept = 0;
    w().DC->with_context([&](gl::GlSink&) { kept = renderer_.light_lists(); });
    ASSERT_GT(kept, 0u);
    // The view panned far off the scene: its frames draw nothing, and the forms go after a while.
    core::Camera away = w().state().camera();
    away.shift_x = 1e4f;
    int frames = 0;
    while (kept > 0 && frames < 200) {
        ++frames;
        w().DC->with_context([&](gl::GlSink&) {
            renderer_.paint_moving(w().DC->drawn_scene(), view_at(away), budget);
            kept = renderer_.light_lists();
        });
    }
    EXPECT_EQ(kept, 0u) << "after " << frames << " frames that drew none of them";
    EXPECT_GT(frames, 10) << "forms went at once: the next turn would compile them all again";
}

TEST_F(Motion, TheFirstMovingFrameHasEveryLighterFormItPlans)
{
    // The first frame of a turn makes the lighter forms it needs: none is left to be drawn full,
    // which would cost it about as much as the still frame.
    show_grown(1000);
    const core::MotionBudget budget;
    const std::vector<core::Camera> cams = cameras(w().state().camera(), 2, 0);
    draw(view_at(cams[0]), nullptr);
    core::MotionPlan plan;
    draw(view_at(cams[1]), &budget, &plan);
    ASSERT_GT(plan.light, 100u);
    std::size_t kept = 0;
    w().DC->with_context([&](gl::GlSink&) { kept = renderer_.light_lists(); });
    EXPECT_EQ(kept, plan.light) << "forms made for the elements the first moving frame draws lighter";
}

TEST_F(Motion, AFormRecordedAsArraysDrawsAsItsList)
{
    // Each lighter form recorded into arrays, and the same form compiled into a list, drawn in the
    // same frame: the same pixels, the same depths.
    show_grown(100);
    const core::FrameView view = view_at(w().state().camera());
    for (const core::Grid& grid : {core::kCoarseGrid, core::kLightGrid, core::kPlainCapsGrid, core::kFullGrid}) {
        SCOPED_TRACE(testing::Message() << "grid of " << grid.rows << " rows, " << grid.sectors << " sectors");
        std::vector<gl::ArrayForm> forms;
        std::vector<unsigned> lists;
        QImage pictures[2];
        std::vector<float> depths[2];
        w().DC->with_context([&](gl::GlSink& sink) {
            std::vector<core::TSurfacePoint> unused;
            for (const auto& e : w().state().scene()) {
                gl::ArrayRecorder recorder;
                core::emit_element(recorder, e, unused, grid);
                ASSERT_FALSE(recorder.failed());
                forms.push_back(recorder.take());
                lists.push_back(sink.gen_list());
                sink.new_list(lists.back());
                core::emit_element(sink, e, unused, grid);
                sink.end_list();
            }
            const QSize size = w().DC->size() * w().DC->devicePixelRatioF();
            for (int k = 0; k < 2; ++k) {
                std::vector<gl::ElementCall> calls(forms.size());
                for (std::size_t i = 0; i < forms.size(); ++i) {
                    if (k == 0)
                        calls[i].list = lists[i];
                    else
                        calls[i].arrays = &forms[i];
                }
                QOpenGLFramebufferObject fbo(size, QOpenGLFramebufferObject::CombinedDepthStencil);
                fbo.bind();
                gl::draw_elements(view, w().state().scene(), calls);
                depths[k].resize(static_cast<std::size_t>(size.width()) * size.height());
                glReadPixels(0, 0, size.width(), size.height(), GL_DEPTH_COMPONENT, GL_FLOAT, depths[k].data());
                pictures[k] = fbo.toImage().convertToFormat(QImage::Format_RGB32);
                fbo.release();
            }
            for (unsigned list : lists) sink.delete_list(list);
        });
        const PictureDifference d = difference(pictures[0], pictures[1]);
        EXPECT_EQ(d.pixels, 0) << "the first differing pixel at " << d.first.x() << ", " << d.first.y();
        EXPECT_TRUE(depths[0] == depths[1]) << "depths differ";
    }
}
