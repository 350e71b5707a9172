// Benchmarks of the scene file: saving a scene to its text and opening the text to a scene in
// memory (no GL), each next to the JSON library's own dump and parse of the same text, in the
// same run, as the yardstick.
#include "io/scene_file.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>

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
        for (auto& e : s->doc.scene.elements) e->points.clear();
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

BENCHMARK(BM_SaveScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDump)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenScene)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
