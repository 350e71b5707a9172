// Benchmarks of the scene file: saving a scene to its text and opening the text to a scene in
// memory (no GL), each next to the JSON library's own dump and parse of the same text, in the
// same run, as the yardstick; and the program started with a saved scene up to its first frame.
#include "bare_draw.h"
#include "gl/gl_view.h"
#include "io/scene_file.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QOpenGLFramebufferObject>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

extern char** environ;

namespace {

// One grown scene per size for the whole run, with its text.
struct Saved {
    io::SceneDocument doc;
    std::string text;
};

const Saved& saved(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<Saved>> cache;
    auto& s = cache[n];
    if (!s) {
        s = std::make_unique<Saved>();
        s->doc.camera.shift_z = s->doc.perspective_z = support::grown_scene(s->doc.scene, n, 7);
        core::drop_kept_points();
        s->text = io::write_scene(s->doc);
    }
    return *s;
}

void BM_SaveScene(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(io::write_scene(s.doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

void BM_JsonDump(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    const auto json = nlohmann::ordered_json::parse(s.text);
    for (auto _ : state) benchmark::DoNotOptimize(json.dump());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

void BM_OpenScene(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        io::ReadResult r = io::read_scene(s.text);
        if (!r.document) {
            state.SkipWithError("the saved text did not open");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

void BM_JsonParse(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(s.text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}

// A file at the size limit whose element kind is one string of almost 64 MiB: how long its refusal
// takes, and how long the message is.
void BM_RefuseHugeField(benchmark::State& state)
{
    const std::string head = R"({"format": "demo-gl-scene", "version": 1, "elements": [{"kind": ")";
    const std::string tail = R"("}]})";
    std::string text = head + std::string(io::kMaxFileBytes - head.size() - tail.size(), 'x') + tail;
    std::size_t message_bytes = 0;
    for (auto _ : state) {
        const io::ReadResult r = io::read_scene(text);
        if (r.document) {
            state.SkipWithError("the text was accepted");
            break;
        }
        message_bytes = r.error.message("scene.json").size();
    }
    state.counters["message_bytes"] = static_cast<double>(message_bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The floor of an open, in one run: the text read to a scene (read_ms), our tessellation of every
// element into one array of placed quads (tessellate_ms), that array uploaded in bulk into one
// vertex buffer (upload_ms) and one frame drawn from it (frame_ms); parts_ms their sum.
struct OpenParts {
    double read = 0, tessellate = 0, upload = 0, frame = 0;
    double sum() const { return read + tessellate + upload + frame; }
};

OpenParts open_parts(const Saved& s)
{
    const core::Viewport vp{0, 0, 446, 315};
    QOpenGLFramebufferObject fbo(vp.vp_w, vp.vp_h, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    OpenParts parts;
    auto t = std::chrono::steady_clock::now();
    io::ReadResult r = io::read_scene(s.text);
    if (!r.document)
        return {};
    parts.read = bench::ms_since(t);
    bench::Gather g;
    g.add(r.document->scene);
    parts.tessellate = bench::ms_since(t);
    {
        const bench::BareDraw bare(g);
        parts.upload = bench::ms_since(t);
        const core::Camera cam = r.document->camera;
        bare.frame({.vp = vp,
                    .proj = core::make_projection(vp, cam.shift_z),
                    .cam = cam,
                    .surface_w = vp.vp_w,
                    .surface_h = vp.vp_h},
                   r.document->scene);
        parts.frame = bench::ms_since(t);
    }
    fbo.release();
    return parts;
}

void parts_counters(benchmark::State& state, const OpenParts& parts)
{
    state.counters["read_ms"] = parts.read;
    state.counters["tessellate_ms"] = parts.tessellate;
    state.counters["upload_ms"] = parts.upload;
    state.counters["frame_ms"] = parts.frame;
    state.counters["parts_ms"] = parts.sum();
}

// VmHWM of a running process, in KiB (0 once it is gone).
long resident_peak_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Wall time from starting the program with a saved scene to the first frame of that scene (it
// quits right after drawing it), and the most memory it held on the way; beside it its floor, the
// parts BM_OpenParts measures (parts_ms), and over_parts, the open's time over theirs.
void BM_OpenToFirstFrame(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    const std::string path = "/tmp/demo-gl-bench-" + std::to_string(::getpid()) + ".demogl.json";
    std::ofstream(path, std::ios::binary) << s.text;
    setenv("DEMO_QUIT_AFTER_FIRST_FRAME", "1", 1);
    long peak_kb = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pid_t pid;
        char* argv[] = {const_cast<char*>(DEMO_GL_PATH), const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid, DEMO_GL_PATH, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start demo_gl");
            break;
        }
        // The child's own high-water mark, read while it runs: its rusage would also count this
        // process's resident memory, which the spawn shares until the program is loaded.
        int status = 0;
        long child_kb = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            child_kb = std::max(child_kb, resident_peak_kb(pid));
            usleep(2000);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("demo_gl did not draw the scene");
            break;
        }
        peak_kb = std::max(peak_kb, child_kb);
    }
    unsetenv("DEMO_QUIT_AFTER_FIRST_FRAME");
    std::remove(path.c_str());
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024;
    // Its floor, measured after it: what this process holds would count in the started program's peak.
    const auto open_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const OpenParts parts = open_parts(s);
    parts_counters(state, parts);
    state.counters["over_parts"] = open_ms / static_cast<double>(state.iterations()) / parts.sum();
}

void BM_OpenParts(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    OpenParts parts;
    for (auto _ : state) parts = open_parts(s);
    parts_counters(state, parts);
}

BENCHMARK(BM_SaveScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDump)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseHugeField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstFrame)
    ->Arg(13)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenParts)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
