// Exports of the 1,000-element grown scene (about 1.7 million triangles), one row a format: the
// whole export into a file, our part alone (the drawn triangles built into the scene Assimp writes
// from), Assimp's part alone, the two parts timed in the same iterations, and the peak memory.
#include "io/export.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <ctime>
#include <fstream>
#include <string>

namespace {

using io::ExportFormat;

const core::Scene& grown_1000()
{
    static const core::Scene scene = [] {
        core::Scene s;
        support::grown_scene(s, 1000, 7);
        return s;
    }();
    return scene;
}

const char* extension(ExportFormat f)
{
    switch (f) {
        case ExportFormat::Glb: return "glb";
        case ExportFormat::Stl: return "stl";
        case ExportFormat::Obj: return "obj";
        case ExportFormat::Ply: return "ply";
    }
    return "";
}

std::unique_ptr<io::PreparedExport> prepare(const core::Scene& scene, ExportFormat f, benchmark::State& state)
{
    io::ExportResult result;
    auto prepared = io::prepare_export(scene, f, {}, result);
    if (!prepared)
        state.SkipWithError(result.reason.toStdString().c_str());
    return prepared;
}

// A size line of /proc/self/status in bytes: VmRSS now, VmHWM the high-water mark, which writing
// 5 to clear_refs starts afresh.
double status_bytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) * 1024;
    return 0;
}
bool reset_peak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// The whole export: triangles, Assimp, the file written safely; file_bytes counts the MTL too.
void BM_Export(benchmark::State& state, ExportFormat f)
{
    const core::Scene& scene = grown_1000();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.") + QString::fromLatin1(extension(f)));
    double peak = 0;
    for (auto _ : state) {
        const double before = status_bytes("VmRSS");
        const bool measured = reset_peak();
        const io::ExportResult result = io::export_scene(scene, path);
        if (!result.ok) {
            state.SkipWithError(result.reason.toStdString().c_str());
            return;
        }
        if (measured)
            peak = std::max(peak, status_bytes("VmHWM") - before);
    }
    double bytes = static_cast<double>(QFileInfo(path).size());
    if (f == ExportFormat::Obj)
        bytes += static_cast<double>(QFileInfo(io::materials_path(path)).size());
    state.counters["file_bytes"] = bytes;
    state.counters["peak_bytes"] = peak;
}

// Our part: every element's drawn triangles, built into Assimp's scene for the format.
void BM_ExportOurPart(benchmark::State& state, ExportFormat f)
{
    const core::Scene& scene = grown_1000();
    for (auto _ : state) {
        auto prepared = prepare(scene, f, state);
        benchmark::DoNotOptimize(prepared);
    }
}

// Assimp's part: the prepared scene written into memory.
void BM_ExportAssimpPart(benchmark::State& state, ExportFormat f)
{
    const auto prepared = prepare(grown_1000(), f, state);
    if (!prepared)
        return;
    state.counters["triangles"] = static_cast<double>(prepared->triangles());
    for (auto _ : state) {
        io::ExportFiles files;
        const io::ExportResult result = io::encode_export(*prepared, QStringLiteral("scene.mtl"), files);
        if (!result.ok)
            state.SkipWithError(result.reason.toStdString().c_str());
        benchmark::DoNotOptimize(files.main.data());
    }
}

// The thread's processor time in seconds: on a shared machine, what the export itself spent.
double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Both parts in the same iterations, in processor time: ours_per_assimp is ours over Assimp's.
void BM_ExportShare(benchmark::State& state, ExportFormat f)
{
    const core::Scene& scene = grown_1000();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        auto prepared = prepare(scene, f, state);
        if (!prepared)
            return;
        const double t1 = thread_seconds();
        io::ExportFiles files;
        io::encode_export(*prepared, QStringLiteral("scene.mtl"), files);
        ours += t1 - t0;
        theirs += thread_seconds() - t1;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours / n;
    state.counters["assimp_ms"] = 1e3 * theirs / n;
    state.counters["ours_per_assimp"] = ours / theirs;
}

// Seconds an iteration (Assimp's glTF writer grows its buffer to the exact size at every mesh, so
// its time grows with the square of the file): few iterations.
void formats(void (*bm)(benchmark::State&, ExportFormat), const char* name, int iterations)
{
    for (ExportFormat f : {ExportFormat::Glb, ExportFormat::Stl, ExportFormat::Obj, ExportFormat::Ply})
        benchmark::RegisterBenchmark((std::string(name) + "/" + extension(f)).c_str(), bm, f)
            ->Arg(1000)
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool registered = [] {
    formats(BM_Export, "BM_Export", 1);
    formats(BM_ExportOurPart, "BM_ExportOurPart", 3);
    formats(BM_ExportAssimpPart, "BM_ExportAssimpPart", 1);
    formats(BM_ExportShare, "BM_ExportShare", 2);
    return true;
}();

}  // namespace
