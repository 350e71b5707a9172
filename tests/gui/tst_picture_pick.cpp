// The picture and the pick agree: a click inside a drawn surface selects the element drawn there,
// the selection red lands where the pick's projection puts that element's points, and the frame
// fills the view at any device pixel ratio, its axes as wide and as stippled as at ratio 1.
#include "gui_fixture.h"

#include "core/compile.h"
#include "gl/gl_sink.h"

#include <QOpenGLFramebufferObject>

#include <random>
#include <vector>

using namespace gui_test;

namespace {

class PictureAndPick : public DemoWindowTest {
protected:
    double ratio() { return w().DC->devicePixelRatioF(); }

    /// The colour the frame shows at logical pixel (X, Y): the device pixel under its centre.
    static QRgb at(const QImage& device, double ratio, int X, int Y)
    {
        const int x = static_cast<int>((X + 0.5) * ratio), y = static_cast<int>((Y + 0.5) * ratio);
        return device.valid(x, y) ? device.pixel(x, y) : qRgb(0, 0, 0);
    }

    /// The selection colour lit: red with no green or blue at all.
    static bool selected_red(QRgb c) { return qRed(c) > 20 && qGreen(c) == 0 && qBlue(c) == 0; }

    /// Shows the camera and waits for its frame.
    void look(const core::Camera& cam)
    {
        w().state().set_camera(cam);
        ASSERT_TRUE(next_frame());
    }

    /// The present frame drawn at ratio 1 into a framebuffer of the window's logical size, with
    /// the axes' stipple compiled for it.
    QImage frame_at_ratio_one()
    {
        QImage frame;
        with_context(w(), [&](gl::GlSink& back) {
            QOpenGLFramebufferObject fbo(w().DC->size(), QOpenGLFramebufferObject::Depth);
            fbo.bind();
            gl::GlSink one(1);
            core::build_scene_list(one, w().state().scene());
            core::FrameView at_one = w().frame_view();
            at_one.pixel_ratio = 1;
            w().DC->renderer().paint_full(at_one);
            frame = fbo.toImage().convertToFormat(QImage::Format_RGB32);
            fbo.release();
            core::build_scene_list(back, w().state().scene());  // and back to the window's own ratio
        });
        return frame;
    }
};

}  // namespace

TEST_F(PictureAndPick, ClickInsideADrawnSurfaceSelectsItAndTheRedLandsOnItsPoints)
{
    quiet();
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> angle(-180, 180), pan(-15, 15), depth(-420, -220);
    int clicks = 0;
    for (int round = 0; round < 8; ++round) {
        core::Camera cam{angle(rng), angle(rng), pan(rng), pan(rng), depth(rng)};
        if (round == 0)
            cam = core::Camera{};  // the start view
        SCOPED_TRACE(testing::Message() << "camera " << cam.angle_x << ", " << cam.angle_y << ", " << cam.shift_x
                                        << ", " << cam.shift_y << ", " << cam.shift_z);
        look(cam);
        const QImage before = grab_device();
        const core::Sight sight(w().state().scene(), w().frame_view());

        // Pixels whose whole neighbourhood, four pixels each way, shows one element in the frame
        // and in the casts, with nothing of the selection colour yet.
        std::vector<QPoint> targets;
        const QRect view = view_rect(w()).adjusted(6, 6, -6, -6);
        for (int tries = 0; tries < 4000 && targets.size() < 4; ++tries) {
            const QPoint p(std::uniform_int_distribution<int>(view.left(), view.right())(rng),
                           std::uniform_int_distribution<int>(view.top(), view.bottom())(rng));
            const int element = sight.element_at(p.x(), p.y());
            bool uniform = element >= 0;
            for (int dy = -4; uniform && dy <= 4; ++dy)
                for (int dx = -4; uniform && dx <= 4; ++dx) {
                    const QRgb c = at(before, ratio(), p.x() + dx, p.y() + dy);
                    uniform = sight.element_at(p.x() + dx, p.y() + dy) == element && !is_black(c) && !selected_red(c) &&
                              !is_red(c) && !is_green(c) && !is_yellow(c);
                }
            if (uniform)
                targets.push_back(p);
        }
        for (const QPoint& p : targets) {
            SCOPED_TRACE(testing::Message() << "click at " << p.x() << ", " << p.y());
            ++clicks;
            ASSERT_TRUE(click_view_and_frame(p));
            ASSERT_EQ(active_count(w()), 1);
            const auto chosen = static_cast<std::size_t>(selected_index(w()));

            const QImage after = grab_device();
            EXPECT_TRUE(selected_red(at(after, ratio(), p.x(), p.y())))
                << "the element drawn under the mouse was not selected";

            // Every point of the selection that the frame shows lies on red, give or take the pick's
            // rounding and its focal factor (within three pixels).
            const core::Sight now(w().state().scene(), w().frame_view());
            int shown = 0, on_red = 0;
            for (const core::TSurfacePoint& sp : core::surface_points(w().state().scene()[chosen])) {
                const core::PickProjection pp =
                    core::pick_projection(w().state().camera(), w().state().viewport().vp_h, sp.pos);
                if (!pp.fits || !now.visible(sp.pos))
                    continue;
                const core::WindowPos wp = core::window_position(w().state().viewport(), pp.offset);
                if (!view_rect(w()).adjusted(3, 3, -3, -3).contains(QPoint(int(wp.X), int(wp.Y))))
                    continue;
                ++shown;
                bool red = false;
                for (int dy = -3; !red && dy <= 3; ++dy)
                    for (int dx = -3; !red && dx <= 3; ++dx)
                        red = selected_red(at(after, ratio(), int(wp.X) + dx, int(wp.Y) + dy));
                on_red += red;
            }
            EXPECT_GT(shown, 0);
            EXPECT_GE(on_red * 100, shown * 97) << on_red << " of " << shown << " shown points lie on red";
        }
    }
    EXPECT_GE(clicks, 16);
}

TEST_F(PictureAndPick, FrameAtTheDevicePixelRatioScaledDownMatchesTheFrameAtRatioOne)
{
    quiet();
    w().state().set_camera(core::Camera{20, -35, 3, -4, -330});
    const QImage device = grab_device();
    const QSize logical = w().DC->size();
    ASSERT_EQ(device.size(), QSize(qRound(logical.width() * ratio()), qRound(logical.height() * ratio())));
    const QImage scaled = device.scaled(logical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QImage reference = frame_at_ratio_one();

    // A pixel differs when, on some channel, it lies outside what the reference shows within one
    // pixel of it: the finer raster may blend an edge or shift a line by a pixel, and no more.
    int differ = 0, drawn = 0;
    for (int y = 1; y + 1 < logical.height(); ++y)
        for (int x = 1; x + 1 < logical.width(); ++x) {
            drawn += !is_black(reference.pixel(x, y));
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb r = reference.pixel(x + dx, y + dy);
                    const int c[3] = {qRed(r), qGreen(r), qBlue(r)};
                    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
                }
            const QRgb a = scaled.pixel(x, y);
            const int c[3] = {qRed(a), qGreen(a), qBlue(a)};
            bool inside = true;
            for (int k = 0; k < 3; ++k) inside = inside && c[k] >= lo[k] - 12 && c[k] <= hi[k] + 12;
            differ += !inside;
        }
    EXPECT_GT(drawn, 5000);
    EXPECT_LT(differ, drawn / 100) << differ << " of " << drawn << " pixels differ";
}

namespace {

// The axes' pixels in a frame: how many, and in how many separate strokes (a solid half is one,
// each dash of a stippled half another), counted per colour with diagonal neighbours joined.
struct AxisInk {
    long pixels = 0;
    int strokes = 0;
};

AxisInk axis_ink(const QImage& img)
{
    AxisInk ink;
    for (const auto& is_axis : {is_red, is_green, is_yellow}) {
        std::vector<char> seen(static_cast<std::size_t>(img.width()) * img.height(), 0);
        std::vector<QPoint> stack;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (seen[y * img.width() + x] || !is_axis(img.pixel(x, y)))
                    continue;
                ++ink.strokes;
                stack.push_back({x, y});
                seen[y * img.width() + x] = 1;
                while (!stack.empty()) {
                    const QPoint p = stack.back();
                    stack.pop_back();
                    ++ink.pixels;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const QPoint q(p.x() + dx, p.y() + dy);
                            if (!img.valid(q) || seen[q.y() * img.width() + q.x()] || !is_axis(img.pixel(q)))
                                continue;
                            seen[q.y() * img.width() + q.x()] = 1;
                            stack.push_back(q);
                        }
                }
            }
    }
    return ink;
}

}  // namespace

TEST_F(PictureAndPick, AxesAreAsWideAndAsStippledAtTheDevicePixelRatioAsAtRatioOne)
{
    quiet();
    // A view where the three solid halves and most dashes of the stippled ones show.
    w().state().set_camera(core::Camera{15, -40, 0, 0, -300});
    const QImage device = grab_device().convertToFormat(QImage::Format_RGB32);
    const AxisInk at_ratio = axis_ink(device), at_one = axis_ink(frame_at_ratio_one());
    ASSERT_GT(at_one.pixels, 300);
    ASSERT_GE(at_one.strokes, 9);
    // A line's pixels grow with its length and its width: the length by the ratio, the width to
    // the ratio rounded, as aliased lines are drawn. One device pixel wide would be half that at 2.
    const double width = static_cast<double>(at_ratio.pixels) / (at_one.pixels * ratio());
    EXPECT_GE(width, 0.8 * ratio());
    EXPECT_LE(width, 1.2 * std::ceil(ratio()));
    // The dashes are as long on the screen: about as many strokes as at ratio 1 (a pattern scaled
    // by a rounded ratio may run a little longer), where a pattern left at ratio 1's pixels would
    // show more and shorter dashes: twice as many at ratio 2.
    EXPECT_LE(at_ratio.strokes, at_one.strokes + 1);
    EXPECT_GE(at_ratio.strokes, at_one.strokes * 7 / 10);
}
