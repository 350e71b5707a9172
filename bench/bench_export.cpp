// Exports of grown scenes of 1,000 and 10,000 elements, one row a format and size: the whole export
// into a file with its peak memory, beside the write of the same bytes from a prepared buffer (the
// floor any writer has), and the ratio of the two; and the window's way of running it on a worker.
#include "io/export.h"
#include "io/safe_write.h"
#include "scene_builder.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

namespace {

using io::ExportFormat;

const core::Scene& grown(std::size_t n)
{
    static std::map<std::size_t, core::Scene> scenes;
    core::Scene& s = scenes[n];
    if (s.empty())
        support::grown_scene(s, n, 7);
    return s;
}

const char* extension(ExportFormat f)
{
    switch (f) {
        case ExportFormat::Glb: return "glb";
        case ExportFormat::Stl: return "stl";
        case ExportFormat::Obj: return "obj";
        case ExportFormat::Ply: return "ply";
        case ExportFormat::ThreeMf: return "3mf";
    }
    return "";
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

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The whole export, and then the same bytes written from memory: export_s over buffer_s is the
// export's cost beside the floor. peak_bytes is the export's own, above what was resident before.
// The disk is shared: each side's fastest of the iterations, so that one slow sync does not decide.
void BM_Export(benchmark::State& state, ExportFormat f)
{
    const core::Scene& scene = grown(static_cast<std::size_t>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.") + QString::fromLatin1(extension(f)));
    double peak = 0, exported = INFINITY, buffered = INFINITY;
    for (auto _ : state) {
        const double before = status_bytes("VmRSS");
        const bool measured = reset_peak();
        const auto t0 = std::chrono::steady_clock::now();
        const io::ExportResult result = io::export_scene(scene, path);
        exported = std::min(exported, seconds_since(t0));
        if (!result.ok) {
            state.SkipWithError(result.reason.toStdString().c_str());
            return;
        }
        if (measured)
            peak = std::max(peak, status_bytes("VmHWM") - before);

        state.PauseTiming();
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            io::write_scene(scene, f, io::ExportUnit::Millimetre, buffer, QStringLiteral("scene.mtl"));
        }
        const auto t1 = std::chrono::steady_clock::now();
        io::write_file_safely(path + QStringLiteral(".bytes"), bytes);
        buffered = std::min(buffered, seconds_since(t1));
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["peak_bytes"] = peak;
    state.counters["export_s"] = exported;
    state.counters["buffer_s"] = buffered;
    state.counters["export_per_buffer"] = exported / buffered;
}

// The window's way (the same export on a worker thread, its progress through the promise) against
// the command line's (the call itself): window_per_call near 1 when the two cost the same.
void BM_ExportThroughAWorker(benchmark::State& state, ExportFormat f)
{
    const core::Scene& scene = grown(static_cast<std::size_t>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.") + QString::fromLatin1(extension(f)));
    double window = 0, call = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QFuture<io::ExportResult> future = QtConcurrent::run([&](QPromise<io::ExportResult>& promise) {
            promise.setProgressRange(0, 100);
            promise.addResult(io::export_scene(scene, path, io::ExportUnit::Millimetre, [&promise](double done) {
                promise.setProgressValue(static_cast<int>(done * 99));
                return !promise.isCanceled();
            }));
        });
        if (!future.result().ok)
            state.SkipWithError("the export failed");
        window += seconds_since(t0);
        state.PauseTiming();
        const auto t1 = std::chrono::steady_clock::now();
        io::export_scene(scene, path);
        call += seconds_since(t1);
        state.ResumeTiming();
    }
    state.counters["window_s"] = window / static_cast<double>(state.iterations());
    state.counters["window_per_call"] = window / call;
}

[[maybe_unused]] const bool registered = [] {
    for (ExportFormat f :
         {ExportFormat::Glb, ExportFormat::Stl, ExportFormat::Obj, ExportFormat::Ply, ExportFormat::ThreeMf})
        benchmark::RegisterBenchmark((std::string("BM_Export/") + extension(f)).c_str(), BM_Export, f)
            ->Arg(1000)
            ->Arg(10000)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    for (ExportFormat f : {ExportFormat::Glb, ExportFormat::Ply})
        benchmark::RegisterBenchmark((std::string("BM_ExportThroughAWorker/") + extension(f)).c_str(),
                                     BM_ExportThroughAWorker, f)
            ->Arg(1000)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
