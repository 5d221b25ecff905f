// One encode of each input named on the command line (all inputs when none),
// for instruction counts under valgrind --tool=callgrind: collect only inside
// QrEncoder::Encode with --toggle-collect='QrEncoder::Encode()'. With
// --optimal the fewest-bits segmentation, otherwise the greedy one.
#include "bench/cases.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#ifndef KVADRIKS_BENCH_INPUTS
#define KVADRIKS_BENCH_INPUTS "bench/inputs"
#endif

int main(int argc, char** argv) {
    const std::vector<bench::BenchCase> cases = bench::LoadCases(KVADRIKS_BENCH_INPUTS);
    int status = 0;
    bool any = false;
    bool optimal = false;
    int names = 0;
    for (int i = 1; i < argc; ++i) std::strcmp(argv[i], "--optimal") == 0 ? optimal = true : ++names;
    for (const auto& c : cases) {
        bool wanted = names == 0;
        for (int i = 1; i < argc; ++i) wanted = wanted || c.name == argv[i];
        if (!wanted) continue;
        any = true;
        auto encoder = std::make_unique<QrEncoder>();
        encoder->SetText(c.text);
        encoder->level = c.level;
        encoder->byteModeOnly = c.kind == bench::InputKind::Bytes;
        encoder->segmentation = optimal ? Segmentation::Optimal : Segmentation::Greedy;
        try {
            encoder->Encode();
            std::printf("%-14s version %d mask %d\n", c.name.c_str(), encoder->version, encoder->mask);
        } catch (const std::exception&) {
            std::printf("%-14s does not encode\n", c.name.c_str());
            status = 1;
        }
    }
    if (!any) {
        std::fprintf(stderr, "no such input\n");
        return 2;
    }
    return status;
}
