// Soak: a million encodes the way the shell does them (a fresh encoder per
// trial, a text, a level, a module size, Encode, the bitmap in memory, the
// encoder destroyed), over short and long texts and the two failures. Memory
// must stay level: the heap in use and the resident size are sampled every
// tenth of the run and must not grow after the warm-up. Under
// LeakSanitizer the run also ends with no leak.
//   kvadriks-soak [encodes]        (default 1000000)
#include "encoder/qr_encoder.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KVADRIKS_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVADRIKS_SOAK_ASAN 1
#endif
#endif

namespace {

struct Text {
    std::string bytes;
    int weight;  // how often it comes, out of the sum of weights
};

std::string Repeat(const std::string& s, size_t length) {
    std::string out;
    while (out.size() < length) out += s;
    out.resize(length);
    return out;
}

// What a phone user encodes, mostly short, now and then the largest symbols
// and the two failures.
std::vector<Text> Texts() {
    const std::string kanji = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67";
    return {
        {"https://example.jp/kvadriks?id=1234567890", 30},
        {"MECARD:N:\x8E\x52\x93\x63,\x91\xBE\x98\x59;TEL:0312345678;EMAIL:taro@example.jp;;", 25},
        {"MEMORY:\r\nNAME1:\x8E\x52\x93\x63\r\nTEL1:09012345678\r\nMAIL1:taro@example.jp\r\n", 15},
        {Repeat(kanji, 160), 10},
        {Repeat("ABC123abc" + kanji + "0123456789012XYZ", 500), 8},
        {Repeat("1234567890", 7089), 2},             // 40-L, full
        {Repeat("the quick brown fox ", 2953), 2},   // 40-L bytes, full
        {Repeat("9", 7090), 3},                      // too long: EVyQRVerSizeOver
        {std::string(20000, 'x'), 2},                // longer than the input buffer
        {"abc\x81\x7F" "def", 3},                    // bad trail byte: EVyQRKanjiCode
    };
}

int64_t HeapInUse() {
#if defined(KVADRIKS_SOAK_ASAN)
    return -1;  // the sanitizer's allocator keeps its own books
#else
    return int64_t(mallinfo2().uordblks);
#endif
}

int64_t ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t encodes = argc > 1 ? std::atoll(argv[1]) : 1000000;
    if (encodes < 10) {
        std::fprintf(stderr, "usage: kvadriks-soak [encodes >= 10]\n");
        return 2;
    }
    const std::vector<Text> texts = Texts();
    std::vector<size_t> schedule;  // one round of texts by weight
    for (size_t i = 0; i < texts.size(); ++i)
        for (int w = 0; w < texts[i].weight; ++w) schedule.push_back(i);

    // stdout's buffer and the stream's locale exist before the first sample.
    std::printf("soak: %lld encodes, resident %lld KiB\n", (long long)encodes, (long long)ResidentKiB());
    int64_t ok = 0, tooLong = 0, badKanji = 0, bitmapBytes = 0;
    const int64_t warmUp = encodes / 10;
    [[maybe_unused]] int64_t heapAfterWarmUp = 0, residentAfterWarmUp = 0, heapMax = 0, residentMax = 0;
    uint32_t spread = 12345;
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < encodes; ++i) {
        spread = spread * 1103515245u + 12345u;
        const Text& t = texts[schedule[(spread >> 8) % schedule.size()]];
        auto encoder = std::make_unique<QrEncoder>();
        encoder->autoVersion = true;
        encoder->SetText(t.bytes);
        encoder->moduleSize = 1 + int32_t(i % 12);
        encoder->level = ErrorCorrectionLevel(i / 12 % 4);
        try {
            encoder->Encode();
            BitmapBuffer bmp = encoder->GetBitmap();
            if (i % 5 == 0) bmp = encoder->GetBitmap();  // a second build replaces the first
            bitmapBytes += bmp.size;
            ++ok;
        } catch (const EVyQRVerSizeOver&) {
            ++tooLong;
        } catch (const EVyQRKanjiCode&) {
            ++badKanji;
        }
        encoder.reset();

        if ((i + 1) % (encodes / 10) == 0) {
            int64_t heap = HeapInUse(), resident = ResidentKiB();
            if (i + 1 == warmUp) {
                heapAfterWarmUp = heapMax = heap;
                residentAfterWarmUp = residentMax = resident;
            } else {
                heapMax = std::max(heapMax, heap);
                residentMax = std::max(residentMax, resident);
            }
            std::printf("%9lld encodes  heap in use %lld B  resident %lld KiB\n", (long long)(i + 1),
                        (long long)heap, (long long)resident);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld encodes in %.1f s (%.0f/s): %lld symbols (%lld bitmap bytes), %lld too long, %lld bad double-byte\n",
                (long long)encodes, seconds, double(encodes) / seconds, (long long)ok, (long long)bitmapBytes,
                (long long)tooLong, (long long)badKanji);

    bool steady = true;
#if !defined(KVADRIKS_SOAK_ASAN)
    // After the warm-up the heap holds nothing that an encode left behind.
    // The allocator's per-thread cache counts as in use and moves by a few
    // hundred bytes; one leaked bitmap per encode would be hundreds of MB.
    if (heapMax - heapAfterWarmUp > 16384) {
        std::printf("heap grew by %lld B after the warm-up\n", (long long)(heapMax - heapAfterWarmUp));
        steady = false;
    }
    // Resident pages may move a little with the allocator's trimming; a leak
    // of even one bitmap per thousand encodes would be far above this.
    if (residentMax - residentAfterWarmUp > 2048) {
        std::printf("resident size grew by %lld KiB after the warm-up\n",
                    (long long)(residentMax - residentAfterWarmUp));
        steady = false;
    }
#endif
    if (ok == 0 || tooLong == 0 || badKanji == 0) {
        std::printf("the run did not meet every outcome\n");
        steady = false;
    }
    std::printf(steady ? "memory steady\n" : "FAILED\n");
    return steady ? 0 : 1;
}
