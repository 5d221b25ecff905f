// Encode allocates nothing: every allocation function of this binary is replaced by a counting one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "encoder/qr_encoder.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Encode, AllocatesNothing) {
    struct Case {
        const char* what;
        std::string text;
        ErrorCorrectionLevel level;
    };
    std::string mixed;
    while (mixed.size() < 2000) mixed += "Kvadriks 0123456789 ABC \x93\xFA\x96\x7B ";
    const Case cases[] = {
        {"version 40 digits", std::string(7089, '7'), ErrorCorrectionLevel::L},
        {"version 38 mixed", mixed, ErrorCorrectionLevel::M},
    };
    for (const Case& c : cases) {
        auto e = std::make_unique<QrEncoder>();
        e->SetText(c.text);
        e->level = c.level;
        const long before = allocations.load();
        e->Encode();
        const long after = allocations.load();
        EXPECT_GE(e->version, 38) << c.what;
        EXPECT_EQ(after - before, 0) << c.what;
    }
}

TEST(Encode, CountingReallyCounts) {
    const long before = allocations.load();
    auto p = std::make_unique<std::string>(100, 'x');
    EXPECT_GT(allocations.load(), before);
}

}  // namespace
