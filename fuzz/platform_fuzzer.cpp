// The platform's code-page conversions, the shell's 4096-unit text buffers
// built on them, and the imaging service reading an arbitrary buffer as an
// image and drawing it into a small surface. The first byte picks the part;
// the rest is its input.
#include "app/device_text.h"
#include "app/platform/imaging.h"
#include "app/platform/windows.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "platform invariant broken: %s\n", what);
    std::abort();
}

constexpr char16_t kCanary = 0xA5A5;

std::u16string ToWide(const std::string& bytes) {
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) Fail("bytes measured as no wide text");
    std::vector<char16_t> out(size_t(n) + 1, kCanary);
    if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), out.data(), n) != n)
        Fail("bytes converted to another length than measured");
    if (out[size_t(n)] != kCanary) Fail("wide conversion wrote past its buffer");
    if (n > 1) {
        std::vector<char16_t> small(size_t(n) - 1, kCanary);
        SetLastError(0);
        if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), small.data(), n - 1) != 0 ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            Fail("a short wide buffer not refused");
        if (std::any_of(small.begin(), small.end(), [](char16_t c) { return c != kCanary; }))
            Fail("a refused wide conversion wrote into the buffer");
    }
    return std::u16string(out.data(), size_t(n));
}

std::string ToBytes(const std::u16string& wide, bool* replaced) {
    if (wide.empty()) return {};
    BOOL used = TRUE;
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, &used);
    if (n <= 0) Fail("wide text measured as no bytes");
    std::string out(size_t(n) + 1, '\xA5');
    if (WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, &used) != n)
        Fail("wide text converted to another length than measured");
    if (out[size_t(n)] != '\xA5') Fail("byte conversion wrote past its buffer");
    if (n > 1) {
        std::string small(size_t(n) - 1, '\xA5');
        SetLastError(0);
        if (WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), small.data(), n - 1, nullptr, nullptr) !=
                0 ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            Fail("a short byte buffer not refused");
        if (small != std::string(size_t(n) - 1, '\xA5')) Fail("a refused byte conversion wrote into the buffer");
    }
    *replaced = used;
    out.resize(size_t(n));
    return out;
}

// Bytes in the device's code page: every byte sequence reads as some wide
// text that writes back as bytes reading as the same wide text.
void CodePageBytes(const std::string& bytes) {
    std::u16string wide = ToWide(bytes);
    bool replaced = false;
    std::string back = ToBytes(wide, &replaced);
    if (replaced) Fail("text read from the code page does not write back into it");
    if (ToWide(back) != wide) Fail("bytes -> wide -> bytes -> wide changed the text");

    // With its terminating zero, up to the first zero byte.
    std::string terminated = bytes.substr(0, bytes.find('\0'));
    std::u16string upToZero = ToWide(terminated);
    std::vector<char16_t> out(upToZero.size() + 2, kCanary);
    if (MultiByteToWideChar(CP_ACP, 0, terminated.c_str(), -1, out.data(), int(out.size())) !=
            int(upToZero.size()) + 1 ||
        out[upToZero.size()] != 0 || std::u16string(out.data(), upToZero.size()) != upToZero)
        Fail("a terminated conversion differs from the counted one");

    // The shell's reading of CurrentText into an edit field.
    std::u16string shown;
    bool fits = DeviceToWide(bytes, shown);
    if (fits != (upToZero.size() < size_t(kTextBufferUnits))) Fail("DeviceToWide refused a text that fits, or took one that does not");
    if (fits && shown != upToZero) Fail("DeviceToWide changed the text");
}

// Arbitrary wide text (lone surrogates included) to the code page.
void CodePageWide(const std::u16string& wide) {
    bool replaced = false;
    std::string bytes = ToBytes(wide, &replaced);
    // What the code page holds is stable from the first write on.
    bool again = false;
    if (ToBytes(ToWide(bytes), &again) != bytes || again) Fail("wide -> bytes is not stable");

    // The shell's store of an edit field into CurrentText.
    std::u16string upToZero = wide.substr(0, wide.find(u'\0'));
    bool ignored = false;
    std::string full = ToBytes(upToZero, &ignored);
    DeviceText device = WideToDevice(wide.data(), wide.size());
    if (device.bytes.size() > size_t(kTextBufferUnits - 1)) Fail("WideToDevice overfilled its buffer");
    if (device.cut != (full.size() > size_t(kTextBufferUnits - 1))) Fail("WideToDevice cut a text that fits, or not one that does not");
    if (!device.cut && device.bytes != full) Fail("WideToDevice changed a text that fits");
    if (device.cut && full.compare(0, device.bytes.size(), device.bytes) != 0) Fail("WideToDevice kept something other than a start");
}

HDC Surface() {
    // A 16 x 16 white 24-bit bitmap, selected into a memory context once.
    static HDC dc = [] {
        static std::vector<uint8_t> dib = [] {
            std::vector<uint8_t> b(40 + 16 * 48, 0xFF);
            const uint32_t header[] = {40, 16, 16};
            std::memcpy(b.data(), header, sizeof header);
            const uint16_t planesBits[] = {1, 24};
            std::memcpy(b.data() + 12, planesBits, sizeof planesBits);
            std::memset(b.data() + 16, 0, 24);  // no compression, sizes and palette implied
            return b;
        }();
        static const ResourceEntry entry{RT_BITMAP, MAKEINTRESOURCEW(1), dib.data(), DWORD(dib.size())};
        HINSTANCE instance = CreateModuleInstance(&entry, 1);
        HBITMAP canvas = LoadBitmapW(instance, MAKEINTRESOURCEW(1));
        HDC memory = CreateCompatibleDC(nullptr);
        if (!canvas || !memory || !SelectObject(memory, canvas)) Fail("no surface to draw on");
        return memory;
    }();
    return dc;
}

// Any buffer: no image and a failure, or an image with a size that draws.
void Imaging(const uint8_t* data, size_t size, uint8_t placement) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) Fail("component library");
    IImagingFactory* factory = nullptr;
    if (CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&factory)) != S_OK)
        Fail("no imaging factory");
    IImage* image = reinterpret_cast<IImage*>(uintptr_t(1));
    HRESULT result = factory->CreateImageFromBuffer(data, UINT(size), BufferDisposalFlagNone, &image);
    if (FAILED(result)) {
        if (image) Fail("a failed read handed out an image");
    } else {
        if (!image) Fail("a successful read handed out no image");
        SIZE dimension{};
        if (image->GetPhysicalDimension(&dimension) != S_OK || dimension.cx <= 0 || dimension.cy <= 0)
            Fail("an image without a size");
        // Inside, across an edge, or outside the surface.
        int x = (placement & 7) * 4 - 8, y = (placement >> 3 & 7) * 4 - 8;
        RECT to{x, y, x + 20, y + 12};
        HRESULT drawn = image->Draw(Surface(), &to, nullptr);
        if (drawn != S_OK && drawn != E_FAIL) Fail("Draw gave an unexpected result");
        image->Release();
    }
    factory->Release();
    CoUninitialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t* rest = data + 1;
    size_t restSize = size - 1;
    switch (data[0] % 3) {
        case 0:
            CodePageBytes(std::string(reinterpret_cast<const char*>(rest), restSize));
            break;
        case 1: {
            std::u16string wide(restSize / 2, u'\0');
            for (size_t i = 0; i < wide.size(); ++i) wide[i] = char16_t(rest[2 * i] | rest[2 * i + 1] << 8);
            if (!wide.empty()) CodePageWide(wide);
            break;
        }
        default:
            Imaging(rest + 1, restSize - 1, rest[0]);
            break;
    }
    return 0;
}
