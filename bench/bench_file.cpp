// Benchmarks of the scene file: saving a scene to its text and opening the text to a scene in
// memory (no GL), each next to the JSON library's own dump and parse of the same text, in the
// same run, as the yardstick; and the program started with a saved scene up to its first frame.
#include "core/placed_stream.h"
#include "gl/gl_view.h"
#include "io/scene_file.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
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

// Wall time from starting the program with a saved scene to the first frame of that scene (it
// quits right after drawing it), and the most memory it held on the way.
void BM_OpenToFirstFrame(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    const std::string path = "/tmp/demo-gl-bench-" + std::to_string(::getpid()) + ".demogl.json";
    std::ofstream(path, std::ios::binary) << s.text;
    setenv("DEMO_QUIT_AFTER_FIRST_FRAME", "1", 1);
    long peak_kb = 0;
    for (auto _ : state) {
        pid_t pid;
        char* argv[] = {const_cast<char*>(DEMO_GL_PATH), const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid, DEMO_GL_PATH, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start demo_gl");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("demo_gl did not draw the scene");
            break;
        }
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
    }
    unsetenv("DEMO_QUIT_AFTER_FIRST_FRAME");
    std::remove(path.c_str());
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024;
}

// Every quad and polygon of the elements in scene coordinates with its lit normals, as one array.
class Gather final : public core::PlacedStream {
public:
    Gather() : core::PlacedStream(true) {}
    std::vector<float> vertices, normals;

private:
    void primitive(core::Primitive mode, const std::vector<core::TVec3f>& corners,
                   const std::vector<core::TVec3f>& normals_given) override
    {
        if (mode != core::Primitive::Quads)
            return;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const core::TVec3d n = lit_normal(normals_given[k]);
            vertices.insert(vertices.end(), {corners[k].x, corners[k].y, corners[k].z});
            normals.insert(normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
        }
    }
};

double ms_since(std::chrono::steady_clock::time_point& t)
{
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - t).count();
    t = now;
    return ms;
}

// The floor of an open, in one run: the text read to a scene (read_ms), our tessellation of every
// element into one array of placed quads (tessellate_ms), that array uploaded in bulk into one
// vertex buffer (upload_ms) and one frame drawn from it (frame_ms); parts_ms their sum, beside
// which BM_OpenToFirstFrame stands.
void BM_OpenParts(benchmark::State& state)
{
    const Saved& s = saved(static_cast<std::size_t>(state.range(0)));
    const core::Viewport vp{0, 0, 446, 315};
    QOpenGLFramebufferObject fbo(vp.vp_w, vp.vp_h, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    double read = 0, tessellate = 0, upload = 0, frame = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        io::ReadResult r = io::read_scene(s.text);
        if (!r.document) {
            state.SkipWithError("the saved text did not open");
            break;
        }
        read += ms_since(t);
        Gather g;
        std::vector<core::TSurfacePoint> points;
        for (auto& e : r.document->scene) core::emit_element(g, e, points);
        tessellate += ms_since(t);
        GLuint buffers[2];
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(float)), g.vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.normals.size() * sizeof(float)), g.normals.data(),
                     GL_STATIC_DRAW);
        glFinish();
        upload += ms_since(t);
        const core::Camera cam = r.document->camera;
        const core::FrameView view{.vp = vp,
                                   .proj = core::make_projection(vp, cam.shift_z),
                                   .cam = cam,
                                   .surface_w = vp.vp_w,
                                   .surface_h = vp.vp_h};
        gl::draw_elements(view, r.document->scene, {});
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(g.vertices.size() / 3));
        glFinish();
        frame += ms_since(t);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(2, buffers);
    }
    fbo.release();
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = read / n;
    state.counters["tessellate_ms"] = tessellate / n;
    state.counters["upload_ms"] = upload / n;
    state.counters["frame_ms"] = frame / n;
    state.counters["parts_ms"] = (read + tessellate + upload + frame) / n;
}

BENCHMARK(BM_SaveScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDump)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseHugeField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstFrame)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// After the open: what this process holds would count in the started program's peak.
BENCHMARK(BM_OpenParts)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
