// One run, every encoder, every input: the time of each, the ratio of ours
// to the fastest peer, the allocations of one encode, and what the
// fewest-bits segmentation adds to an encode. Each peer's symbol
// is read back with zxing-cpp before it is timed. Then the screen's paint on
// the 240 x 268 area (one encode, the size by arithmetic, one bitmap; and
// the former search of a trial encode and bitmap per module size) against
// one libqrencode encode; each version-40 encode against the floor of eight
// reads of the 177 x 177 matrix; and GetBitmap of a version-40 symbol at
// module size 12 against a memset of as many bytes.
// Run with --benchmark_repetitions=N for medians.
#include "bench/cases.h"
#include "bench/peers.h"
#include "image/screen_fit.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/qr_decode.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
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
    const int64_t before = testsupport::AllocationCount();
    for (auto _ : state) e->encode(*c, nullptr);
    state.counters["allocs"] = double(testsupport::AllocationCount() - before) / double(state.iterations());
}

constexpr int32_t kAreaWidth = 240;
constexpr int32_t kAreaHeight = 268;
constexpr int32_t kLimit = kAreaWidth < kAreaHeight ? kAreaWidth : kAreaHeight;

// The screen's search as it first ran: a fresh encoder and an in-memory
// bitmap for each size from 12 down until one fits, then a last encoder for
// the drawing; returns the size used.
int32_t PaintByTrials(const BenchCase& c) {
    int32_t size = 12;
    for (;; --size) {
        std::unique_ptr<QrEncoder> trial = CreateSymbolEncoder(c.text, c.level, size);
        trial->GetBitmap();
        if (trial->GetImageGeometry().imageWidth <= kLimit || size == 1) break;
    }
    std::unique_ptr<QrEncoder> drawing = CreateSymbolEncoder(c.text, c.level, size);
    BitmapBuffer bitmap = drawing->GetBitmap();
    benchmark::DoNotOptimize(bitmap.data);
    return size;
}

// The paint as the screen runs it now: one encode, the size from the
// symbol's width, one bitmap.
int32_t PaintFitted(const BenchCase& c) {
    FittedSymbol symbol = FitSymbol(c.text, c.level, kLimit);
    BitmapBuffer bitmap = symbol.encoder->GetBitmap();
    benchmark::DoNotOptimize(bitmap.data);
    return symbol.choice.moduleSize;
}

void BM_Paint(benchmark::State& state, const BenchCase* c, int32_t (*paint)(const BenchCase&)) {
    try {
        state.SetLabel("module size " + std::to_string(paint(*c)));
    } catch (const std::exception&) {
        state.SkipWithError("does not encode");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(paint(*c));
}

// A fresh encoder as the peers' benchmark makes it, for the bitmap and floor runs.
std::unique_ptr<QrEncoder> SymbolEncoder(const BenchCase& c, int32_t moduleSize) {
    auto encoder = std::make_unique<QrEncoder>();
    encoder->SetText(c.text);
    encoder->moduleSize = moduleSize;
    encoder->level = c.level;
    encoder->byteModeOnly = c.kind == bench::InputKind::Bytes;
    encoder->Encode();
    return encoder;
}

// The inputs whose symbol is version 40.
std::vector<const BenchCase*> Version40(const std::vector<BenchCase>& cases) {
    std::vector<const BenchCase*> found;
    for (const auto& c : cases) {
        try {
            if (SymbolEncoder(c, 12)->version == 40) found.push_back(&c);
        } catch (const std::exception&) {
        }
    }
    return found;
}

void BM_GetBitmap(benchmark::State& state, const BenchCase* c) {
    std::unique_ptr<QrEncoder> encoder = SymbolEncoder(*c, 12);
    for (auto _ : state) {
        BitmapBuffer bitmap = encoder->GetBitmap();
        benchmark::DoNotOptimize(bitmap.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * encoder->GetImageGeometry().imageSize);
}

// The floor a version-40 encode is held to: eight reads of the whole
// 177 x 177 matrix, one for each mask candidate, each counting dark modules.
void BM_MatrixFloor(benchmark::State& state, const BenchCase* c) {
    std::unique_ptr<QrEncoder> encoder = SymbolEncoder(*c, 1);
    const uint8_t* modules = encoder->Modules();
    constexpr int32_t kBytes = QrEncoder::kStride * QrEncoder::kStride;
    for (auto _ : state) {
        for (int32_t pass = 0; pass < 8; ++pass) {
            int32_t dark = 0;
            for (int32_t i = 0; i < kBytes; ++i) dark += (modules[i] >> 1) & 1;
            benchmark::DoNotOptimize(dark);
            benchmark::ClobberMemory();  // every pass reads the matrix again
        }
    }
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
            if (!median && !single) continue;
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            auto allocs = run.counters.find("allocs");
            if (allocs != run.counters.end()) allocs_[run.run_name.function_name] = allocs->second;
        }
    }

    void PrintTable(const std::vector<BenchCase>& cases) const {
        const auto& encoders = bench::Encoders();
        std::printf("\n%-14s", "input");
        for (const auto& e : encoders) std::printf(" %14s", e.name);
        std::printf(" %10s %7s\n", "ours/best", "allocs");
        for (const auto& c : cases) {
            std::printf("%-14s", c.name.c_str());
            double ours = Time(c, encoders[0]), best = 0;
            for (const auto& e : encoders) {
                double t = Time(c, e);
                if (t > 0) std::printf(" %11.1f us", t);
                else std::printf(" %14s", "-");
                if (!IsOurs(e) && t > 0 && (best == 0 || t < best)) best = t;
            }
            if (ours > 0 && best > 0) std::printf(" %10.3f", ours / best);
            else std::printf(" %10s", "-");
            auto allocs = allocs_.find("encode/" + c.name + "/" + encoders[0].name);
            if (allocs != allocs_.end()) std::printf(" %7.2f\n", allocs->second);
            else std::printf(" %7s\n", "-");
        }
    }

    // What the fewest-bits segmentation adds to an encode of each input.
    void PrintSegmentation(const std::vector<BenchCase>& cases) const {
        std::printf("\n%-14s %14s %14s %10s\n", "segmentation", "greedy", "fewest bits", "added");
        for (const auto& c : cases) {
            const double greedy = Get("encode/" + c.name + "/kvadriks");
            const double optimal = Get("encode/" + c.name + "/kvadriks-opt");
            if (greedy <= 0 || optimal <= 0) continue;
            std::printf("%-14s %11.1f us %11.1f us %9.1f%%\n", c.name.c_str(), greedy, optimal,
                        100 * (optimal / greedy - 1));
        }
    }

    // The paint of each input, now and by trials, against one libqrencode encode of it.
    void PrintPaint(const std::vector<BenchCase>& cases) const {
        std::printf("\n%-14s %14s %14s %14s %10s %10s\n", "paint", "fitted", "by trials", "libqrencode", "fitted/qr",
                    "trials/qr");
        for (const auto& c : cases) {
            const double fitted = Get("paint/" + c.name);
            const double trials = Get("paint/" + c.name + "/by-trials");
            const double peer = Get("encode/" + c.name + "/libqrencode");
            if (fitted <= 0 || trials <= 0 || peer <= 0) continue;
            std::printf("%-14s %11.1f us %11.1f us %11.1f us %10.3f %10.3f\n", c.name.c_str(), fitted, trials, peer,
                        fitted / peer, trials / peer);
        }
    }

    // Each version-40 encode of ours against eight reads of the matrix.
    void PrintFloor(const std::vector<const BenchCase*>& version40) const {
        const double floor = Get("floor/eight-matrix-reads");
        if (floor <= 0) return;
        std::printf("\nfloor: eight reads of the 177 x 177 matrix: %.1f us\n", floor);
        for (const BenchCase* c : version40) {
            const double ours = Get("encode/" + c->name + "/kvadriks");
            if (ours > 0) std::printf("%-14s %11.1f us %8.2f x the floor\n", c->name.c_str(), ours, ours / floor);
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
    static bool IsOurs(const Encoder& e) { return std::strncmp(e.name, "kvadriks", 8) == 0; }
    double Time(const BenchCase& c, const Encoder& e) const { return Get("encode/" + c.name + "/" + e.name); }
    double Get(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;  // microseconds, the unit every benchmark here uses
    }
    std::map<std::string, double> times_;
    std::map<std::string, double> allocs_;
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
        benchmark::RegisterBenchmark(("paint/" + c.name).c_str(), BM_Paint, &c, PaintFitted)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("paint/" + c.name + "/by-trials").c_str(), BM_Paint, &c, PaintByTrials)
            ->Unit(benchmark::kMicrosecond);
    }
    const std::vector<const BenchCase*> version40 = Version40(cases);
    if (!version40.empty()) {
        const BenchCase* big = version40.front();
        benchmark::RegisterBenchmark("floor/eight-matrix-reads", BM_MatrixFloor, big)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("bitmap/v40-size12/GetBitmap", BM_GetBitmap, big)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("bitmap/v40-size12/memset", BM_Memset, big)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(cases);
    reporter.PrintSegmentation(cases);
    reporter.PrintPaint(cases);
    reporter.PrintFloor(version40);
    reporter.PrintBitmap();
    benchmark::Shutdown();
    return 0;
}
