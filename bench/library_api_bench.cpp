// The library API's cost over the encoder beneath it: kvadriks::EncodeText
// against a reused QrEncoder with the same settings, on the benchmark's
// inputs; "allocs" is the allocations of one call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/cases.h"
#include "encoder/kvadriks.h"
#include "tests/support/allocation_counter.h"

namespace {

kvadriks::Options OptionsOf(const bench::BenchCase& c) {
    kvadriks::Options o;
    o.level = c.level;
    o.segmentation = kvadriks::Segmentation::Greedy;  // what the encoder does by default
    o.byteModeOnly = c.kind == bench::InputKind::Bytes;
    return o;
}

void Encoder(benchmark::State& state, const bench::BenchCase& c) {
    auto e = std::make_unique<QrEncoder>();
    e->level = c.level;
    e->byteModeOnly = c.kind == bench::InputKind::Bytes;
    const int64_t before = testsupport::AllocationCount();
    for (auto _ : state) {
        e->SetText(c.text);
        e->mask = -1;
        e->Encode();
        benchmark::DoNotOptimize(e->Modules());
    }
    state.counters["allocs"] = double(testsupport::AllocationCount() - before) / double(state.iterations());
}

void Api(benchmark::State& state, const bench::BenchCase& c) {
    const kvadriks::Options o = OptionsOf(c);
    benchmark::DoNotOptimize(kvadriks::EncodeText(c.text, o));  // the thread's encoder made
    const int64_t before = testsupport::AllocationCount();
    for (auto _ : state) {
        const kvadriks::Symbol s = kvadriks::EncodeText(c.text, o);
        benchmark::DoNotOptimize(s.Row(0));
    }
    state.counters["allocs"] = double(testsupport::AllocationCount() - before) / double(state.iterations());
}

[[maybe_unused]] const bool kRegistered = [] {
    static const std::vector<bench::BenchCase> cases = bench::LoadCases(KVADRIKS_BENCH_INPUTS);
    for (const bench::BenchCase& c : cases) {
        benchmark::RegisterBenchmark(("LibraryApi/" + c.name + "/QrEncoder").c_str(),
                                     [&c](benchmark::State& s) { Encoder(s, c); });
        benchmark::RegisterBenchmark(("LibraryApi/" + c.name + "/EncodeText").c_str(),
                                     [&c](benchmark::State& s) { Api(s, c); });
    }
    return true;
}();

}  // namespace
