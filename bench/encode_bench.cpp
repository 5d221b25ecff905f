// One run, every encoder, every input: the time of each and the ratio of ours
// to the fastest peer. Each peer's symbol is read back with zxing-cpp before
// it is timed. Run with --benchmark_repetitions=N for medians.
#include "cases.h"
#include "peers.h"
#include "support/qr_decode.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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
    for (auto _ : state) e->encode(*c, nullptr);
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

private:
    double Time(const BenchCase& c, const Encoder& e) const {
        auto it = times_.find("encode/" + c.name + "/" + e.name);
        return it == times_.end() ? 0 : it->second;  // microseconds, the unit every encode benchmark uses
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(cases);
    benchmark::Shutdown();
    return 0;
}
