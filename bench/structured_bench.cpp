// Structured append side by side with libqrencode: a whole sequence (the
// plan and every symbol) of the same text, version and level. Each sequence
// is read back part by part with zxing-cpp before it is timed.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <memory>
#include <string>

#include "encoder/structured_append.h"
#include "tests/encoder/qr_encoder_test_access.h"
#include "tests/support/qr_decode.h"

namespace {

// Times the split of one text into a sequence of linked QR symbols, by our encoder and by
// libqrencode. main registers three runs per entry of kCases: ours at the entry's version, ours
// with version 0, and libqrencode at the entry's version. Each run first makes the sequence once,
// decodes the symbols in order and compares the joined parts with the text; a mismatch ends it as
// an error before any timing.
struct Case {
    const char* name;
    std::string text;
    ErrorCorrectionLevel level;
    int32_t version;
};

// Repeats the pattern past n and cuts the rest: the 35 characters of the first case are laid down
// 10 times, 350 in all, and cut to 336. The pattern must not be empty, or the loop never ends.
std::string Cycle(const std::string& pattern, size_t n) {
    std::string s;
    while (s.size() < n) s += pattern;
    return s.substr(0, n);
}

const Case kCases[] = {
    {"letters-16x1L", Cycle("KVADRIKS QR CODE STRUCTURED APPEND ", 336), ErrorCorrectionLevel::L, 1},
    {"mixed-3000-10M", Cycle("Order 4711: 25 x M8 bolts, ship to Kyoto; ", 3000), ErrorCorrectionLevel::M, 10},
    {"bytes-20000-40M", Cycle("kvadriks://example.org/a?b=c&d=", 20000), ErrorCorrectionLevel::M, 40},
};

testsupport::GreyImage Render(const QrEncoder& e) {
    // The libqrencode check passes the same 4 and 2, so both sides are decoded from images drawn
    // alike.
    return testsupport::RenderModules(encodertest::DarkMatrix(e), 4, 2);
}

// version 0: ours chooses; the symbols of the sequence are encoded one by one.
void BM_Ours(benchmark::State& state, const Case* c, int32_t version) {
    auto encoder = std::make_unique<QrEncoder>();
    encoder->level = c->level;
    encoder->segmentation = Segmentation::Optimal;
    StructuredAppend plan;
    if (plan.Plan(*encoder, c->text, version) != AppendStatus::Ok) {
        state.SkipWithError("no plan");
        return;
    }
    std::string joined;
    for (int32_t i = 0; i < plan.Count(); ++i) {
        // The one encoder holds one symbol at a time, so each is rendered and decoded before the
        // next replaces it.
        plan.EncodeSymbol(*encoder, i);
        // A symbol that cannot be decoded puts "?" in place of its part, which the comparison
        // below then catches.
        joined += testsupport::DecodeQr(Render(*encoder)).value_or("?");
    }
    if (joined != c->text) {
        state.SkipWithError("the parts do not read back as the text");
        return;
    }
    state.SetLabel(std::to_string(plan.Count()) + " x version " + std::to_string(plan.Version()));
    for (auto _ : state) {
        // Planning is repeated in each iteration because it belongs to the measured work; the
        // encoder itself is reused.
        plan.Plan(*encoder, c->text, version);
        for (int32_t i = 0; i < plan.Count(); ++i) plan.EncodeSymbol(*encoder, i);
        benchmark::DoNotOptimize(encoder->Modules());
    }
}

void BM_Libqrencode(benchmark::State& state, const Case* c) {
    const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    // Picked by position, so the table must keep the order L, M, Q, H of our enum.
    const QRecLevel level = levels[int(c->level)];
    // The text goes in as a C string and would end at a NUL. The version must be a real one, not
    // 0, so libqrencode has no auto run.
    QRcode_List* list = QRcode_encodeStringStructured(c->text.c_str(), c->version, level, QR_MODE_8, 1);
    if (!list) {
        state.SkipWithError("libqrencode cannot split it");
        return;
    }
    std::string joined;
    int count = 0;
    for (QRcode_List* p = list; p; p = p->next, ++count) {
        const QRcode* q = p->code;
        std::vector<std::vector<bool>> dark(size_t(q->width), std::vector<bool>(size_t(q->width)));
        // Modules lie row by row, one byte each; bit 0 is the colour and the other bits are flags
        // to mask off.
        for (int y = 0; y < q->width; ++y)
            for (int x = 0; x < q->width; ++x) dark[size_t(y)][size_t(x)] = q->data[y * q->width + x] & 1;
        joined += testsupport::DecodeQr(testsupport::RenderModules(dark, 4, 2)).value_or("?");
    }
    // Freed before the comparison, so the error return leaves nothing behind.
    QRcode_List_free(list);
    if (joined != c->text) {
        state.SkipWithError("the parts do not read back as the text");
        return;
    }
    state.SetLabel(std::to_string(count) + " x version " + std::to_string(c->version));
    for (auto _ : state) {
        list = QRcode_encodeStringStructured(c->text.c_str(), c->version, level, QR_MODE_8, 1);
        benchmark::DoNotOptimize(list);
        // Freeing the list is inside the timed loop, as each call allocates a new one.
        QRcode_List_free(list);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        const std::string name = std::string("structured/") + c.name;
        // The benchmark keeps the pointer to the entry until it runs; kCases is static, so it
        // stays valid.
        benchmark::RegisterBenchmark((name + "/kvadriks").c_str(), BM_Ours, &c, c.version)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/kvadriks-auto").c_str(), BM_Ours, &c, 0)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/libqrencode").c_str(), BM_Libqrencode, &c)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake and nothing
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
