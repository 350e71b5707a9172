// Benchmarks of what a user waits for: a click, an attach, a compilation, a frame, start-up.
// Runs on a real OpenGL context (Mesa under Xvfb); figures are per operation.
#include "bare_draw.h"
#include "core/camera.h"
#include "core/compile.h"
#include "core/editing.h"
#include "core/picking.h"
#include "core/projection.h"
#include "core/redraw.h"
#include "core/visibility.h"
#include "gl/gl_sink.h"
#include "gl/heap_tuning.h"
#include "gl/preview_layer.h"
#include "gl/renderer.h"
#include "plain_pick.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

extern char** environ;

namespace {

// The view of the main window at its first size, on a client area 376 pixels high.
const core::Viewport kView = support::kFirstView;
const core::Viewport kFrameView{0, 0, 446, 315};

core::FrameView window_frame(const core::Camera& cam)
{
    return {
        .vp = kView, .proj = core::make_projection(kView, cam.shift_z), .cam = cam, .surface_w = 577, .surface_h = 376};
}

// The frame as the renderer draws it into the benchmarks' framebuffer of the view's size.
core::FrameView bench_frame(const core::Camera& cam, double pixel_ratio = 1)
{
    return {.vp = kFrameView,
            .proj = core::make_projection(kFrameView, cam.shift_z),
            .cam = cam,
            .surface_w = kFrameView.vp_w,
            .surface_h = kFrameView.vp_h,
            .pixel_ratio = pixel_ratio};
}

struct GlHost {
    QOffscreenSurface surface;
    QOpenGLContext context;
    // The view's framebuffer at pixel ratios 1 and 2, with depth and stencil as the window's has.
    std::unique_ptr<QOpenGLFramebufferObject> fbo, fbo_2x;

    bool init()
    {
        QSurfaceFormat f;
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setDepthBufferSize(32);
        surface.setFormat(f);
        surface.create();
        context.setFormat(f);
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        fbo = std::make_unique<QOpenGLFramebufferObject>(446, 315, QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_2x = std::make_unique<QOpenGLFramebufferObject>(892, 630, QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo->bind();
        // Lighting and list 1 reserved, as in the window's context; each fixture compiles its own scene.
        core::Scene none;
        gl::Renderer().initialize(none, 1);
        return true;
    }
};

GlHost* host = nullptr;

// A scene of n elements with every list compiled, the camera the window would start with, and
// the renderer that draws it. The flat list is compiled past the renderer, for ratio 1 only.
struct Fixture {
    core::Scene scene;
    core::Camera camera;
    gl::Renderer renderer;

    explicit Fixture(std::size_t n, bool flat = false, double pixel_ratio = 1)
    {
        camera.shift_z = support::grown_scene(scene, n, 7);
        core::drop_kept_points();
        if (flat) {
            gl::GlSink sink(pixel_ratio);
            support::build_scene_flat(sink, scene);
        } else {
            renderer.compile(scene, pixel_ratio);
        }
    }
    ~Fixture()
    {
        gl::GlSink sink;
        core::release_lists(sink, scene);
    }
};

// A window pixel where a click hits element `index`, found from its surface points.
std::optional<QPoint> pixel_hitting(const Fixture& f, std::size_t index)
{
    const core::Sight sight(f.scene, window_frame(f.camera));
    const core::SurfacePoints points = core::surface_points(f.scene[index]);
    for (const core::TSurfacePoint& p : points) {
        const core::WindowPos w = support::window_pixel(f.camera, kView, p.pos);
        if (w.X < 0 || w.X >= kView.vp_w || w.Y <= kView.vp_y || w.Y > kView.vp_y + kView.vp_h)
            continue;
        const int X = static_cast<int>(w.X), Y = static_cast<int>(w.Y);
        if (core::find_point(f.scene, f.camera, kView, X, Y, sight).element == static_cast<std::int32_t>(index))
            return QPoint(X, Y);
    }
    return std::nullopt;
}

// Two pixels that select different elements, so each click changes the selection.
std::pair<QPoint, QPoint> two_targets(const Fixture& f)
{
    std::optional<QPoint> a, b;
    for (std::size_t i = 0; i < f.scene.size() && !(a && b); ++i) {
        if (auto p = pixel_hitting(f, i))
            (a ? b : a) = p;
    }
    return {a.value_or(QPoint(223, 187)), b.value_or(QPoint(223, 187))};
}

std::size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

// ---- the way a click works in the window ------------------------------------------------------

void BM_Click(benchmark::State& state)
{
    Fixture f(static_cast<std::size_t>(state.range(0)));
    const auto [a, b] = two_targets(f);
    bool flip = false;
    auto click = [&] {
        const QPoint p = (flip = !flip) ? a : b;
        const core::Sight sight(f.scene, window_frame(f.camera));
        core::set_active(f.scene, f.camera, kView, p.x(), p.y(), nullptr, sight);
        f.renderer.recolour(f.scene, 1);
    };
    for (auto _ : state) click();
    // Memory must not grow with clicks: what 200 more clicks add once the timed ones are done.
    glFinish();
    const std::size_t before = heap_in_use();
    for (int more = 0; more < 200; ++more) click();
    glFinish();
    state.counters["heap_growth_200_clicks"] = static_cast<double>(heap_in_use()) - static_cast<double>(before);
}
BENCHMARK(BM_Click)->Arg(13)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A click as the window runs it, up to its frame on the screen: the pick with its sight, list 1
// compiled again for the new selection's colours, and the frame that follows, painting only the
// recoloured elements over the one before when it can; glFinish waits for the pixels.
// partial_frames: the share of clicks whose frame was partial; painted: elements painted a frame.
void BM_ClickToFrame(benchmark::State& state)
{
    Fixture f(static_cast<std::size_t>(state.range(0)));
    const auto [a, b] = two_targets(f);
    const core::FrameView view = bench_frame(f.camera);
    auto frame = [&] {
        const core::RedrawPlan& plan = f.renderer.paint(f.scene, view);
        glFinish();
        return plan;
    };
    frame();  // the frame on the screen before the first click
    bool flip = false;
    double partial = 0, painted = 0;
    for (auto _ : state) {
        const QPoint p = (flip = !flip) ? a : b;
        const core::Sight sight(f.scene, window_frame(f.camera));
        core::set_active(f.scene, f.camera, kView, p.x(), p.y(), nullptr, sight);
        f.renderer.recolour(f.scene, 1);  // a selection changes colours alone
        const core::RedrawPlan& plan = frame();
        partial += plan.full ? 0 : 1;
        painted += static_cast<double>(plan.elements.size());
    }
    state.counters["partial_frames"] = benchmark::Counter(partial, benchmark::Counter::kAvgIterations);
    state.counters["painted"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClickToFrame)->Arg(13)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A move of the mouse while an add waits, up to its frame on the screen, as the view draws it: the
// colours under the last preview given back, the frame (nothing changed: the renderer draws nothing),
// the click's own pick and attach at the mouse, and the preview drawn over the frame; glFinish waits
// for the pixels. The mouse goes between two elements, so each frame moves the preview. At pixel
// ratio 2 (the second argument) the view covers 892 x 630 device pixels. shown: the share of frames
// with a preview.
void BM_PreviewFrame(benchmark::State& state)
{
    const double ratio = static_cast<double>(state.range(1));
    Fixture f(static_cast<std::size_t>(state.range(0)), false, ratio);
    (ratio == 2 ? host->fbo_2x : host->fbo)->bind();
    const auto [a, b] = two_targets(f);
    const core::FrameView view = bench_frame(f.camera, ratio);
    const core::AddRequest add{core::kind_cone, 5, 3, 20, 0, 100, 0};
    gl::PreviewLayer preview;
    bool flip = false;
    double shown = 0;
    auto frame = [&] {
        const QPoint p = (flip = !flip) ? a : b;
        preview.take_back();
        const core::RedrawPlan& plan = f.renderer.paint(f.scene, view);
        const core::Sight sight(f.scene, window_frame(f.camera));
        const core::Attachment aim = core::aim_attach(f.scene, f.camera, kView, p.x(), p.y(), add, sight);
        preview.after_frame(view, aim.element.get(), plan.drew());
        glFinish();
        shown += aim.element ? 1 : 0;
    };
    frame();  // the frame on the screen when the add starts waiting
    shown = 0;
    for (auto _ : state) frame();
    state.counters["shown"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
    host->fbo->bind();
}
BENCHMARK(BM_PreviewFrame)
    ->Args({13, 1})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Unit(benchmark::kMillisecond);

// The search alone, without the recompilation.
void BM_Pick(benchmark::State& state)
{
    Fixture f(static_cast<std::size_t>(state.range(0)));
    const QPoint p = two_targets(f).first;
    for (auto _ : state) {
        const core::Sight sight(f.scene, window_frame(f.camera));
        benchmark::DoNotOptimize(core::find_point(f.scene, f.camera, kView, p.x(), p.y(), sight));
    }
}
BENCHMARK(BM_Pick)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Attach(benchmark::State& state)
{
    Fixture f(static_cast<std::size_t>(state.range(0)));
    const QPoint p = two_targets(f).first;
    core::AddRequest add;
    add.kind = core::kind_cone, add.r1 = 5, add.r2 = 3, add.h = 10, add.red = 50;
    gl::GlSink sink;
    for (auto _ : state) {
        const core::Sight sight(f.scene, window_frame(f.camera));
        core::set_active(f.scene, f.camera, kView, p.x(), p.y(), &add, sight);
        f.renderer.compile(f.scene, 1);
        state.PauseTiming();
        sink.delete_list(f.scene.back().cache.list);
        f.scene.elements.pop_back();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Attach)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same click done plainly (support::plain_pick): every point projected once, then radius
// after radius, seeing through every surface; then the whole scene compiled again into one flat list.
void BM_ClickStraightforward(benchmark::State& state)
{
    Fixture f(static_cast<std::size_t>(state.range(0)), true);
    const auto [a, b] = two_targets(f);
    gl::GlSink sink;
    bool flip = false;
    for (auto _ : state) {
        const QPoint p = (flip = !flip) ? a : b;
        const core::PickResult r =
            support::plain_pick(support::ProjectedScene(f.scene, f.camera, kView), kView, p.x(), p.y());
        for (auto& e : f.scene) e.active = false;
        if (r.hit())
            f.scene[r.element].active = true;
        support::build_scene_flat(sink, f.scene);
    }
}
BENCHMARK(BM_ClickStraightforward)->Arg(13)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- compilation, memory and frames ----------------------------------------------------------

void BM_BuildScene(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    core::Scene scene;
    support::grown_scene(scene, n, 7);
    gl::GlSink sink;
    glFinish();
    const std::size_t before = heap_in_use();
    core::drop_kept_points();
    const std::size_t bare = heap_in_use();
    for (auto _ : state) {
        core::release_lists(sink, scene);  // from scratch, as at start-up
        core::build_scene(sink, scene);
    }
    glFinish();
    state.counters["bytes_per_element"] = (static_cast<double>(heap_in_use()) - static_cast<double>(bare)) / n;
    state.counters["points_bytes_before"] = static_cast<double>(before - bare) / n;
    core::release_lists(sink, scene);
}
BENCHMARK(BM_BuildScene)->Arg(13)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A frame drawn afresh, as the window draws it after a change of view: the renderer told that the
// framebuffer holds nothing, then asked to paint. The logical view is the window's first
// (446 x 315); at pixel ratio 2 it covers 892 x 630 device pixels. Without ids the frame is drawn
// past the plan, as the window drew it before frames kept them.
void frame(Fixture& f, double pixel_ratio, bool keep_ids)
{
    const core::FrameView view = bench_frame(f.camera, pixel_ratio);
    if (keep_ids) {
        f.renderer.forget();
        f.renderer.paint(f.scene, view);
    } else {
        f.renderer.paint_full(view, false);
    }
    glFinish();
}

struct FrameRun {
    bool flat = false;
    double pixel_ratio = 1;
    bool keep_ids = true;
};

void run_frames(benchmark::State& state, FrameRun run)
{
    Fixture f(static_cast<std::size_t>(state.range(0)), run.flat, run.pixel_ratio);
    (run.pixel_ratio == 2 ? host->fbo_2x : host->fbo)->bind();
    frame(f, run.pixel_ratio, run.keep_ids);  // the first frame pays for shader compilation
    double lo = 1e300, hi = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame(f, run.pixel_ratio, run.keep_ids);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        lo = std::min(lo, s), hi = std::max(hi, s);
    }
    state.counters["max_over_min"] = hi / lo;
    const double bare = bench::bare_frame_ms(f.scene, bench_frame(f.camera, run.pixel_ratio));
    state.counters["bare_ms"] = bare;
    state.counters["over_bare"] = lo * 1e3 / bare;
    host->fbo->bind();
}

// Frames as the window draws them afresh: every element's id kept in the stencil buffer. Beside
// each: bare_ms, the same quads drawn bare from one vertex buffer (bare_draw.h), and over_bare, the
// fastest frame over it.
void BM_Frame(benchmark::State& state)
{
    run_frames(state, {});
}
// The same frames with the ids left out, as before frames kept them.
void BM_FrameWithoutIds(benchmark::State& state)
{
    run_frames(state, {.keep_ids = false});
}
void BM_FrameFlatList(benchmark::State& state)
{
    run_frames(state, {.flat = true});
}
// At pixel ratio 2: the frame covers 892 x 630 device pixels.
void BM_Frame892x630(benchmark::State& state)
{
    run_frames(state, {.pixel_ratio = 2});
}
// Twenty frames each at 1,000 elements: max_over_min is the spread over those twenty.
BENCHMARK(BM_Frame)->Arg(13)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)->Arg(1000)->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutIds)->Arg(1000)->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFlatList)->Arg(1000)->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame892x630)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame892x630)->Arg(1000)->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);

// ---- start-up --------------------------------------------------------------------------------

// Wall time from starting the program to its first frame (it quits right after drawing it).
void BM_StartupToFirstFrame(benchmark::State& state)
{
    setenv("DEMO_QUIT_AFTER_FIRST_FRAME", "1", 1);
    for (auto _ : state) {
        pid_t pid;
        char* argv[] = {const_cast<char*>(DEMO_GL_PATH), nullptr};
        if (posix_spawn(&pid, DEMO_GL_PATH, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start demo_gl");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("demo_gl did not draw a frame");
            break;
        }
    }
    unsetenv("DEMO_QUIT_AFTER_FIRST_FRAME");
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    gl::keep_freed_heap();
    QGuiApplication app(argc, argv);
    GlHost gl_host;
    if (!gl_host.init()) {
        std::fprintf(stderr, "demo_bench: no OpenGL context (is a display running?)\n");
        return 1;
    }
    host = &gl_host;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
