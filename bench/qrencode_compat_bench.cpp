// libqrencode.so.4 on our encoder against the distribution's libqrencode, in
// one run: the same calls through the same C interface, each library loaded
// on its own (dlopen), every symbol checked to read back before it is timed.
// The last table gives ours over theirs for each call.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <qrencode.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/qr_decode.h"

namespace {

// The calls measured, from one library.
struct Api {
    // Becomes the second half of each benchmark's name, and main looks the times up by the
    // suffixes "/libqrencode" and "/ours", so these names must match there.
    const char* name;
    QRcode* (*encodeString)(const char*, int, QRecLevel, QRencodeMode, int);
    QRcode* (*encodeInput)(QRinput*);
    QRinput* (*inputNew2)(int, QRecLevel);
    int (*append)(QRinput*, QRencodeMode, int, const unsigned char*);
    void (*inputFree)(QRinput*);
    void (*free)(QRcode*);
};

// F is deduced from the Api field, so the cast takes its signature from that declaration and
// nothing checks it against the library. A missing symbol ends the process, so an Api that Load
// returns holds no null pointer.
template <class F>
void Resolve(void* library, const char* symbol, F& f) {
    f = reinterpret_cast<F>(dlsym(library, symbol));
    if (!f) {
        std::fprintf(stderr, "%s: %s\n", symbol, dlerror());
        std::exit(2);
    }
}

Api Load(const char* name, const char* path) {
    // Both libraries export the same names: RTLD_LOCAL keeps each one's symbols out of the other's
    // lookups, and dlsym on the handle picks the right one. RTLD_NOW binds everything here, so no
    // lazy binding falls into a timed call. The handle stays open because the pointers are used
    // until exit.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s: %s\n", path, dlerror());
        std::exit(2);
    }
    Api api{name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    Resolve(library, "QRcode_encodeString", api.encodeString);
    Resolve(library, "QRcode_encodeInput", api.encodeInput);
    Resolve(library, "QRinput_new2", api.inputNew2);
    Resolve(library, "QRinput_append", api.append);
    Resolve(library, "QRinput_free", api.inputFree);
    Resolve(library, "QRcode_free", api.free);
    return api;
}

std::string Input(const std::string& name) {
    std::ifstream in(std::string(KVADRIKS_BENCH_INPUTS) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Piece {
    QRencodeMode mode;
    std::string data;
};

struct Call {
    const char* name;
    std::string text;  // QRcode_encodeString when no pieces
    QRecLevel level;
    std::vector<Piece> pieces;  // QRcode_encodeInput
};

std::vector<Call> Calls() {
    std::string mixed = Input("c_mixed500.txt"), text2953;
    while (text2953.size() < 2953) text2953 += mixed;
    // The loop appends whole copies and may overshoot: a 500-byte file would give 3000 bytes, cut
    // here to the 2953 that a 40-L symbol holds in byte mode.
    text2953.resize(2953);
    return {
        {"url", Input("a_url.txt"), QR_ECLEVEL_M, {}},
        {"mecard", Input("b_mecard.txt"), QR_ECLEVEL_M, {}},
        {"text2953", text2953, QR_ECLEVEL_L, {}},
        {"input_mixed", "", QR_ECLEVEL_Q,
         {{QR_MODE_NUM, "4006381333931"},
          {QR_MODE_AN, "ACME WIDGETS LTD/ORDER:2024-0117"},
          {QR_MODE_8, "shipped from dock b7, tracking follows"},
          {QR_MODE_NUM, "100123456784"},
          {QR_MODE_KANJI, "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67"}}},
    };
}

QRcode* Encode(const Api& api, const Call& call) {
    // Version 0 lets the library pick the smallest that fits, and the final 1 keeps letter case.
    if (call.pieces.empty()) return api.encodeString(call.text.c_str(), 0, call.level, QR_MODE_KANJI, 1);
    QRinput* input = api.inputNew2(0, call.level);
    // Lengths are in bytes, so the first piece of input_mixed passes 13.
    for (const Piece& p : call.pieces)
        api.append(input, p.mode, int(p.data.size()), reinterpret_cast<const unsigned char*>(p.data.data()));
    QRcode* code = api.encodeInput(input);
    // Encoding leaves the input with the caller, so it is freed here whether or not a symbol came
    // back. The returned symbol must go to the same library's free.
    api.inputFree(input);
    return code;
}

// The text a reader should return: the string, or the pieces joined.
std::string Expected(const Call& call) {
    if (call.pieces.empty()) return call.text;
    std::string all;
    for (const Piece& p : call.pieces) all += p.data;
    return all;
}

bool ReadsBack(const Api& api, const Call& call, int* version) {
    QRcode* code = Encode(api, call);
    if (!code) return false;
    // The modules are copied out row by row, so the symbol can be freed before decoding. Only bit
    // 0 of a module byte is its colour; the others describe its role. At width 21, x 3 of row 2 is
    // byte 45.
    std::vector<std::vector<bool>> dark(size_t(code->width), std::vector<bool>(size_t(code->width)));
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) dark[size_t(y)][size_t(x)] = code->data[y * code->width + x] & 1;
    *version = code->version;
    api.free(code);
    const auto bytes = testsupport::DecodeQr(testsupport::RenderModules(dark));
    return bytes && *bytes == Expected(call);
}

// The read-back runs before the loop, outside the timing.
void Measure(benchmark::State& state, const Api& api, const Call& call) {
    int version = 0;
    if (!ReadsBack(api, call, &version)) {
        state.SkipWithError("the symbol does not read back");
        return;
    }
    for (auto _ : state) {
        QRcode* code = Encode(api, call);
        benchmark::DoNotOptimize(code);
        // Freed inside the loop so that memory stays level; the time therefore covers encode and
        // free.
        api.free(code);
    }
    state.counters["version"] = version;
}

// Keeps each run's time by name, for the ratios after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Later runs overwrite earlier ones under the same name. With repetitions the median is
    // reported after the single runs, so it is what remains.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    static const Api libraries[] = {Load("libqrencode", KVADRIKS_DISTRIBUTION_QRENCODE),
                                    Load("ours", KVADRIKS_OUR_QRENCODE)};
    static const std::vector<Call> calls = Calls();
    for (const Call& call : calls)
        for (const Api& api : libraries)
            benchmark::RegisterBenchmark((std::string(call.name) + "/" + api.name).c_str(), Measure, api, call);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-12s %14s %14s %8s\n", "call", "libqrencode", "ours", "ratio");
    for (const Call& call : calls) {
        const auto theirs = reporter.times.find(std::string(call.name) + "/libqrencode");
        const auto ours = reporter.times.find(std::string(call.name) + "/ours");
        // A call left out by a benchmark filter has no times and gets no row.
        if (theirs == reporter.times.end() || ours == reporter.times.end()) continue;
        // Times are in nanoseconds, the default unit: 20000 against our 5000 prints 20.00 us, 5.00
        // us and 0.2500, so below 1 means ours is faster.
        std::printf("%-12s %11.2f us %11.2f us %8.4f\n", call.name, theirs->second / 1000, ours->second / 1000,
                    ours->second / theirs->second);
    }
    return 0;
}
