// One run, every encoder, every input: the time of each and the ratio of ours
// to the fastest peer. Each peer's symbol is read back with zxing-cpp before
// it is timed. Then the paint search of the screen (twelve trial encodes with
// in-memory bitmaps, module size 12 down to 1, and the final one, on the
// 240 x 268 area) against one libqrencode encode, and GetBitmap of a
// version-40 symbol at module size 12 against a memset of as many bytes.
// Run with --benchmark_repetitions=N for medians.
#include "bench/cases.h"
#include "bench/peers.h"
#include "image/screen_fit.h"
#include "tests/support/qr_decode.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>


#ifndef KVADRIKS_BENCH_INPUTS
#define KVADRIKS_BENCH_INPUTS "bench/inputs"
#endif

namespace {

using bench::BenchCase;
using bench::Encoder;

void BM_Encode(benchmark::State& state, const BenchCase* c, const Encoder* e) {
    bench::ModuleMatrix matrix;
    try {
        e->encode(*c, &matrix);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    auto decoded = matrix.empty() ? std::nullopt : testsupport::DecodeQr(testsupport::RenderModules(matrix, 4, 2));
    if (!decoded || *decoded != c->text) {
        state.SkipWithError("symbol does not read back as the input");
        return;
    }
    state.SetLabel("version " + std::to_string((int(matrix.size()) - 17) / 4));
    for (auto _ : state) e->encode(*c, nullptr);
}

constexpr int32_t kAreaWidth = 240;
constexpr int32_t kAreaHeight = 268;
constexpr int32_t kLimit = kAreaWidth < kAreaHeight ? kAreaWidth : kAreaHeight;

// A fresh encoder for one trial or the drawing, as the screen makes it.
std::unique_ptr<QrEncoder> SymbolEncoder(const BenchCase& c, int32_t moduleSize) {
    auto encoder = std::make_unique<QrEncoder>();
    encoder->autoVersion = true;
    encoder->SetText(c.text);
    encoder->moduleSize = moduleSize;
    encoder->level = c.level;
    encoder->byteModeOnly = c.kind == bench::InputKind::Bytes;
    encoder->Encode();
    return encoder;
}

// The module-size search and the final build, step by step as the screen runs
// them; returns the size used.
int32_t PaintSearch(const BenchCase& c) {
    int32_t size = 12;
    for (;; --size) {
        std::unique_ptr<QrEncoder> trial = SymbolEncoder(c, size);
        trial->GetBitmap();
        if (trial->GetImageGeometry().imageWidth <= kLimit || size == 1) break;
    }
    std::unique_ptr<QrEncoder> drawing = SymbolEncoder(c, size);
    BitmapBuffer bitmap = drawing->GetBitmap();
    benchmark::DoNotOptimize(bitmap.data);
    return size;
}

void BM_Paint(benchmark::State& state, const BenchCase* c) {
    try {
        state.SetLabel("module size " + std::to_string(PaintSearch(*c)));
    } catch (const std::exception&) {
        state.SkipWithError("does not encode");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(PaintSearch(*c));
}

// The screen's own search, as the paint runs it.
void BM_PaintFindModuleSize(benchmark::State& state, const BenchCase* c) {
    auto run = [c] {
        ModuleSizeChoice choice = FindModuleSize(c->text, c->level, kLimit);
        std::unique_ptr<QrEncoder> drawing = CreateSymbolEncoder(c->text, c->level, choice.moduleSize);
        BitmapBuffer bitmap = drawing->GetBitmap();
        benchmark::DoNotOptimize(bitmap.data);
    };
    try {
        run();
    } catch (const std::exception&) {
        state.SkipWithError("does not encode");
        return;
    }
    for (auto _ : state) run();
}

// The version-40 symbol of the first case that has one, at module size 12.
const BenchCase* Version40(const std::vector<BenchCase>& cases) {
    for (const auto& c : cases) {
        try {
            if (SymbolEncoder(c, 12)->version == 40) return &c;
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

void BM_GetBitmap(benchmark::State& state, const BenchCase* c) {
    std::unique_ptr<QrEncoder> encoder = SymbolEncoder(*c, 12);
    for (auto _ : state) {
        BitmapBuffer bitmap = encoder->GetBitmap();
        benchmark::DoNotOptimize(bitmap.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * encoder->GetImageGeometry().imageSize);
}

void BM_Memset(benchmark::State& state, const BenchCase* c) {
    std::unique_ptr<QrEncoder> encoder = SymbolEncoder(*c, 12);
    encoder->GetBitmap();
    const size_t size = size_t(encoder->GetImageGeometry().imageSize);
    std::vector<uint8_t> buffer(size);
    for (auto _ : state) {
        std::memset(buffer.data(), 0xFF, size);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Collects the median (or the single run) of each encode benchmark and prints
// the side-by-side table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single) times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void PrintTable(const std::vector<BenchCase>& cases) const {
        const auto& encoders = bench::Encoders();
        std::printf("\n%-14s", "input");
        for (const auto& e : encoders) std::printf(" %14s", e.name);
        std::printf(" %10s\n", "ours/best");
        for (const auto& c : cases) {
            std::printf("%-14s", c.name.c_str());
            double ours = Time(c, encoders[0]), best = 0;
            for (const auto& e : encoders) {
                double t = Time(c, e);
                if (t > 0) std::printf(" %11.1f us", t);
                else std::printf(" %14s", "-");
                if (&e != &encoders[0] && t > 0 && (best == 0 || t < best)) best = t;
            }
            if (ours > 0 && best > 0) std::printf(" %10.3f\n", ours / best);
            else std::printf(" %10s\n", "-");
        }
    }

    // The paint search of each input against one libqrencode encode of it.
    void PrintPaint(const std::vector<BenchCase>& cases) const {
        std::printf("\n%-14s %14s %14s %10s\n", "paint search", "kvadriks", "libqrencode", "ratio");
        for (const auto& c : cases) {
            const double paint = Get("paint/" + c.name);
            const double peer = Get("encode/" + c.name + "/libqrencode");
            if (paint <= 0) continue;
            std::printf("%-14s %11.1f us", c.name.c_str(), paint);
            if (peer > 0) std::printf(" %11.1f us %10.3f\n", peer, paint / peer);
            else std::printf(" %14s %10s\n", "-", "-");
        }
    }

    void PrintBitmap() const {
        const double build = Get("bitmap/v40-size12/GetBitmap");
        const double floor = Get("bitmap/v40-size12/memset");
        if (build <= 0 || floor <= 0) return;
        std::printf("\nGetBitmap, version 40, module size 12: %.1f us; memset of its bytes: %.1f us; ratio %.2f\n",
                    build, floor, build / floor);
    }

private:
    double Time(const BenchCase& c, const Encoder& e) const { return Get("encode/" + c.name + "/" + e.name); }
    double Get(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;  // microseconds, the unit every benchmark here uses
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<BenchCase> cases = bench::LoadCases(KVADRIKS_BENCH_INPUTS);
    for (const auto& c : cases)
        for (const auto& e : bench::Encoders())
            if (e.supports(c))
                benchmark::RegisterBenchmark(("encode/" + c.name + "/" + e.name).c_str(), BM_Encode, &c, &e)
                    ->Unit(benchmark::kMicrosecond);
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark(("paint/" + c.name).c_str(), BM_Paint, &c)->Unit(benchmark::kMicrosecond);
        if (c.kind != bench::InputKind::Bytes)  // the screen has no byte-only setting
            benchmark::RegisterBenchmark(("paint/" + c.name + "/FindModuleSize").c_str(), BM_PaintFindModuleSize, &c)
                ->Unit(benchmark::kMicrosecond);
    }
    if (const BenchCase* big = Version40(cases)) {
        benchmark::RegisterBenchmark("bitmap/v40-size12/GetBitmap", BM_GetBitmap, big)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("bitmap/v40-size12/memset", BM_Memset, big)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(cases);
    reporter.PrintPaint(cases);
    reporter.PrintBitmap();
    benchmark::Shutdown();
    return 0;
}
