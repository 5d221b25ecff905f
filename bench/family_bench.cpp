// Micro QR and rMQR side by side with zint, the peer that makes both: one
// encode of a text at a level with the automatic size, per iteration.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <memory>
#include <string>

#include "encoder/qr_family.h"

namespace {

// Registers, during static initialization, one run of Ours and one of Zint for each entry of
// kCases, so both encode the same text, kind and level. An encode that fails marks its run as an
// error instead of passing as a time.
struct FamilyCase {
    const char* name;
    SymbolKind kind;
    ErrorCorrectionLevel level;
    std::string text;
};

const FamilyCase kCases[] = {
    {"micro_M2_digits", SymbolKind::MicroQr, ErrorCorrectionLevel::L, "0123456789"},
    {"micro_M4_label", SymbolKind::MicroQr, ErrorCorrectionLevel::M, "LOT 2026-12 A"},
    {"rmqr_R7_tag", SymbolKind::Rmqr, ErrorCorrectionLevel::M, "CABLE 0042-A"},
    {"rmqr_R17x139_digits", SymbolKind::Rmqr, ErrorCorrectionLevel::M, std::string(361, '7')},
    {"rmqr_mixed_H", SymbolKind::Rmqr, ErrorCorrectionLevel::H, "https://example.com/p/0123456789?id=K42"},
};

void Ours(benchmark::State& state, const FamilyCase& c) {
    // Built once outside the timed loop: the time covers SetText and Encode, not construction.
    auto e = std::make_unique<QrFamilyEncoder>();
    e->kind = c.kind;
    e->level = c.level;
    for (auto _ : state) {
        e->SetText(c.text);
        if (e->Encode() != FamilyStatus::Ok) state.SkipWithError("not encoded");
        benchmark::DoNotOptimize(e->Width());
    }
}

void Zint(benchmark::State& state, const FamilyCase& c) {
    // zint's levels: Micro QR 1-3 = L, M, Q; rMQR 2 = M, 4 = H.
    const int level = int(c.level) + 1;
    for (auto _ : state) {
        // zint writes its result into the symbol, so each encode gets a fresh one, and creating
        // and deleting it count in the time.
        zint_symbol* s = ZBarcode_Create();
        s->symbology = c.kind == SymbolKind::MicroQr ? BARCODE_MICROQR : BARCODE_RMQR;
        s->option_1 = level;
        // Codes below ZINT_ERROR are warnings with the symbol still made, so they pass.
        if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(c.text.data()), int(c.text.size())) >= ZINT_ERROR)
            state.SkipWithError("not encoded");
        benchmark::DoNotOptimize(s->width);
        ZBarcode_Delete(s);
    }
}

// Has to come after kCases: initializers within a file run in order, and the entries must exist
// before they are read. The lambdas hold references to them, valid later because the array is
// static.
[[maybe_unused]] const bool kRegistered = [] {
    for (const FamilyCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string("Family/") + c.name + "/kvadriks").c_str(),
                                     [&c](benchmark::State& s) { Ours(s, c); });
        benchmark::RegisterBenchmark((std::string("Family/") + c.name + "/zint").c_str(),
                                     [&c](benchmark::State& s) { Zint(s, c); });
    }
    return true;
}();

}  // namespace
