// Benchmarks of large scenes in motion: the frame drawn while the view turns against the still
// frame of the same scene, how far its picture is from the still one, the compilation and first
// frame of a large scene, and what the scene holds in memory. Runs in demo_bench's context.
#include "bare_draw.h"
#include "core/camera.h"
#include "core/compile.h"
#include "core/export_mesh.h"
#include "core/history.h"
#include "core/motion.h"
#include "core/picking.h"
#include "core/projection.h"
#include "core/surface_points.h"
#include "core/visibility.h"
#include "gl/gl_sink.h"
#include "gl/renderer.h"
#include "plain_pick.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLFramebufferObject>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

const core::Viewport kView{0, 0, 446, 315};

core::FrameView view_of(const core::Camera& cam)
{
    return {.vp = kView,
            .proj = core::make_projection(kView, cam.shift_z),
            .cam = cam,
            .surface_w = kView.vp_w,
            .surface_h = kView.vp_h};
}

std::size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The cameras of a turning view: the spin animation's first sixteen ticks from the start camera,
// each a frame of a turn about both axes.
std::vector<core::Camera> turning_cameras(const core::Camera& start)
{
    std::vector<core::Camera> cams{start};
    while (cams.size() < 16) {
        core::Camera next = cams.back();
        core::animation_tick(next);
        cams.push_back(next);
    }
    return cams;
}

// A grown scene of n elements compiled in the benchmarks' context, kept for every benchmark of
// that size in the run (a 10,000-element scene takes many seconds to compile); with the time and
// the heap its compilation took.
struct Grown {
    core::Scene scene;
    core::Camera camera;
    gl::Renderer renderer;
    double compile_seconds = 0;
    double list_bytes = 0;
};

Grown& grown(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<Grown>> scenes;
    auto& g = scenes[n];
    if (!g) {
        g = std::make_unique<Grown>();
        g->camera.shift_z = support::grown_scene(g->scene, n, 7);
        glFinish();
        const std::size_t before = heap_in_use();
        const auto t0 = std::chrono::steady_clock::now();
        g->renderer.compile(g->scene, 1);
        glFinish();
        g->compile_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        g->list_bytes = static_cast<double>(heap_in_use()) - static_cast<double>(before);
    } else {
        // List 1 is the context's one: another scene may have compiled it since (its own lists stay).
        g->renderer.compile(g->scene, 1);
    }
    return *g;
}

QOpenGLFramebufferObject& framebuffer()
{
    static QOpenGLFramebufferObject fbo(kView.vp_w, kView.vp_h, QOpenGLFramebufferObject::CombinedDepthStencil);
    return fbo;
}

QImage picture()
{
    glFinish();
    return framebuffer().toImage().convertToFormat(QImage::Format_RGB32);
}

double changed_share(const QImage& a, const QImage& b)
{
    std::int64_t changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) changed += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    }
    return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height());
}

// The still frame of a large scene, drawn afresh at the start camera, as BM_Frame draws the smaller
// ones, beside the same quads drawn bare (bare_ms, over_bare: the fastest frame over it).
void BM_Frame(benchmark::State& state)
{
    Grown& g = grown(static_cast<std::size_t>(state.range(0)));
    framebuffer().bind();
    double lo = 1e300;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g.renderer.forget();
        g.renderer.paint(g.scene, view_of(g.camera));
        glFinish();
        lo = std::min(lo, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double bare = bench::bare_frame_ms(g.scene, view_of(g.camera));
    state.counters["bare_ms"] = bare;
    state.counters["over_bare"] = lo / bare;
}
BENCHMARK(BM_Frame)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A frame while the view turns: each one a tick of the spin further, as the window draws it.
// changed_share_max / _mean: the share of the view's pixels that differ from the still frame of
// the same camera, over the sixteen cameras; lighter: the frames drawn with lighter forms; drawn,
// light: elements drawn at all, and in their lighter form, per frame; plan_ms: the planning alone.
void BM_MovingFrame(benchmark::State& state)
{
    Grown& g = grown(static_cast<std::size_t>(state.range(0)));
    const std::vector<core::Camera> cams = turning_cameras(g.camera);
    framebuffer().bind();
    g.renderer.forget();
    g.renderer.paint(g.scene, view_of(cams.back()));
    // The lighter forms are compiled on first need, a few each frame: a turn twice round first, as
    // a user's goes on.
    for (int round = 0; round < 2; ++round) {
        for (const core::Camera& cam : cams) g.renderer.paint(g.scene, view_of(cam));
    }
    std::size_t k = 0;
    double drawn = 0, light = 0, frames = 0;
    for (auto _ : state) {
        g.renderer.paint(g.scene, view_of(cams[k++ % cams.size()]));
        glFinish();
        const core::MotionPlan& plan = g.renderer.last_motion();
        drawn += static_cast<double>(plan.lighter ? g.scene.size() - plan.hidden : g.scene.size());
        light += static_cast<double>(plan.light);
        ++frames;
    }
    state.counters["drawn"] = drawn / frames;
    state.counters["light"] = light / frames;

    // The pictures, after the timed frames: each camera's moving frame against its still frame.
    double worst = 0, sum = 0, lighter = 0, plan_seconds = 0;
    core::MotionPlanner planner;
    planner.plan(g.scene, view_of(cams.back()));
    for (const core::Camera& cam : cams) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(&planner.plan(g.scene, view_of(cam)));
        plan_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        g.renderer.paint_moving(g.scene, view_of(cam));
        lighter += g.renderer.exact() ? 0 : 1;
        const QImage moving = picture();
        g.renderer.forget();
        g.renderer.paint(g.scene, view_of(cam));
        const double share = changed_share(moving, picture());
        worst = std::max(worst, share), sum += share;
    }
    state.counters["changed_share_max"] = worst;
    state.counters["changed_share_mean"] = sum / static_cast<double>(cams.size());
    state.counters["lighter"] = lighter;
    state.counters["plan_ms"] = plan_seconds * 1000 / static_cast<double>(cams.size());
}
BENCHMARK(BM_MovingFrame)->Arg(13)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingFrame)->Arg(1000)->Arg(10000)->Iterations(16)->Unit(benchmark::kMillisecond);

// Milliseconds from f to the frame after it, drawn and finished; *before_frame: those of f alone.
template <typename F>
double ms_to_frame(Grown& g, const core::FrameView& view, F f, double* before_frame = nullptr)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    if (before_frame)
        *before_frame += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    g.renderer.paint(g.scene, view);
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A delete of the selected element, its undo and its redo, each to its still frame, as the window
// compiles and draws them (delete_ms, undo_ms, redo_ms: the means; edit_compile_ms: the edit and
// its compilation before the frame, the mean of all three).
void BM_EditToFrame(benchmark::State& state)
{
    Grown& g = grown(static_cast<std::size_t>(state.range(0)));
    const core::FrameView view = view_of(g.camera);
    framebuffer().bind();
    g.renderer.forget();
    g.renderer.paint(g.scene, view);
    core::History history;
    double del = 0, undo = 0, redo = 0, n = 0, compile = 0;
    std::int32_t k = 0;
    for (auto _ : state) {
        g.scene.select_only(k = (k + 97) % static_cast<std::int32_t>(g.scene.size()));
        // Each edit is compiled before its frame, as the window does.
        auto edited = [&](auto edit) {
            return ms_to_frame(
                g, view,
                [&] {
                    edit();
                    g.renderer.compile(g.scene, 1);
                },
                &compile);
        };
        del += edited([&] { history.delete_active(g.scene); });
        undo += edited([&] { history.undo(g.scene); });
        redo += edited([&] { history.redo(g.scene); });
        // The element back and its frame, as the window shows it, for the next round.
        history.undo(g.scene);
        g.renderer.compile(g.scene, 1);
        g.renderer.paint(g.scene, view);
        glFinish();
        ++n;
    }
    state.counters["delete_ms"] = del / n;
    state.counters["undo_ms"] = undo / n;
    state.counters["redo_ms"] = redo / n;
    state.counters["edit_compile_ms"] = compile / (3 * n);
}
BENCHMARK(BM_EditToFrame)->Arg(5000)->Iterations(4)->Unit(benchmark::kMillisecond);

// The first moving frame of a turn after the still frame, its lighter forms not compiled yet
// (run it alone: other benchmarks of the size compile them).
void BM_FirstMovingFrame(benchmark::State& state)
{
    Grown& g = grown(static_cast<std::size_t>(state.range(0)));
    const std::vector<core::Camera> cams = turning_cameras(g.camera);
    framebuffer().bind();
    double first = 0;
    for (auto _ : state) {
        g.renderer.forget();
        g.renderer.paint(g.scene, view_of(cams[0]));
        glFinish();
        first = ms_to_frame(g, view_of(cams[1]), [] {});
    }
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_FirstMovingFrame)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A large scene from nothing to its first frame, as at start-up or when a scene is opened: every
// list compiled, then the still frame. compile_s: the compilation of the shared scene, once.
// Memory per element: list_bytes (display lists, Mesa's heap), points_bytes (surface points kept
// after a hundred picks at random clicks: the cache bounds them), light_bytes (the lighter forms
// compiled by the moving frames so far), mesh_bytes (the surfaces ray casts keep after those picks
// and a cast at every element: the cache bounds them), plan_bytes (what the moving frames' planning keeps
// between frames), kept_bytes (all of these) beside triangle_bytes (the welded triangles alone:
// a position and a normal a corner, three indices a triangle); peak_rss_MB: the run's so far.
void BM_CompileToFirstFrame(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Grown& g = grown(n);
    framebuffer().bind();
    for (auto _ : state) {
        g.renderer.release(g.scene);
        g.renderer.initialize(g.scene, 1);
        g.renderer.forget();
        g.renderer.paint(g.scene, view_of(g.camera));
        glFinish();
    }
    const std::size_t before_light = heap_in_use();
    for (const core::Camera& cam : turning_cameras(g.camera)) g.renderer.paint_moving(g.scene, view_of(cam));
    glFinish();
    const double light = static_cast<double>(heap_in_use()) - static_cast<double>(before_light);
    // The caches are the process's: what other scenes left in them goes first.
    core::drop_kept_points();
    core::drop_kept_meshes();
    const core::Sight sight(g.scene, view_of(g.camera));
    std::mt19937 rng(29);
    for (int picks = 0; picks < 100;) {
        if (const auto at = support::random_click(rng, false, g.scene, g.camera, kView, kView.vp_h, 3)) {
            benchmark::DoNotOptimize(core::find_point(g.scene, g.camera, kView, static_cast<std::int32_t>(at->X),
                                                      static_cast<std::int32_t>(at->Y), sight));
            ++picks;
        }
    }
    const double points = static_cast<double>(core::kept_point_bytes());
    for (const auto& e : g.scene) core::element_mesh(e);
    const double meshes = static_cast<double>(core::kept_mesh_bytes());
    double triangles = 0;
    for (const auto& e : g.scene) {
        const core::ExportMeshSize size = core::export_mesh_size(e);
        triangles += static_cast<double>(size.vertices * 2 * sizeof(core::TVec3f) + size.triangles * 3 * 4);
    }

    const double per = 1.0 / static_cast<double>(n);
    state.counters["compile_s"] = g.compile_seconds;
    state.counters["list_bytes"] = g.list_bytes * per;
    state.counters["points_bytes"] = points * per;
    state.counters["light_bytes"] = light * per;
    state.counters["light_lists"] = static_cast<double>(g.renderer.light_lists());
    state.counters["plan_bytes"] = static_cast<double>(g.renderer.planning_bytes()) * per;
    state.counters["mesh_bytes"] = meshes * per;
    state.counters["kept_bytes"] =
        (g.list_bytes + points + light + meshes + static_cast<double>(g.renderer.planning_bytes())) * per;
    state.counters["triangle_bytes"] = triangles * per;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_CompileToFirstFrame)
    ->Arg(13)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
