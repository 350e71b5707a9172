// Benchmarks of the scene file: saving a scene to its text and opening the text to a scene in
// memory (no GL), each next to the JSON library's own dump and parse of the same text, in the
// same run, as the yardstick; and the program started with a saved scene up to its first frame.
#include "io/scene_file.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
        for (auto& e : s->doc.scene) e.points.clear();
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

BENCHMARK(BM_SaveScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDump)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseHugeField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstFrame)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
