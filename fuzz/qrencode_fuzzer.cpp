// libqrencode.so.4 on our encoder under arbitrary calls: every call gives a
// symbol of the version's width whose module bytes are only libqrencode's
// kinds, at least the version asked for, or NULL with EINVAL or ERANGE.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qrencode_compat/qrencode.h"

namespace {

// abort() is what makes the fuzzer stop and keep the failing input; nothing after a call runs, so
// callers need no return behind it.
[[noreturn]] void Fail(const char* what, int detail = 0) {
    std::fprintf(stderr, "invariant broken: %s %d\n", what, detail);
    std::abort();
}

// The low bit, dark or light, is masked off before the kinds are compared, so 0x02 and 0x03 both
// pass. The exception is 0x80, which is valid only as the dark 0x81.
bool KnownByte(unsigned char b) {
    switch (b & 0xFE) {
        case 0x00: case 0x02: case 0x80: case 0x84: case 0x88: case 0x90: case 0xA0: case 0xC0: return b != 0x80;
        default: return false;
    }
}

// A version of 0 or less means no lower bound is tested.
void Check(const QRcode* code, bool micro, int version) {
    if (!code) {
        // Relies on errno having been zeroed before the call: a NULL that sets no errno is caught
        // as 0.
        if (errno != EINVAL && errno != ERANGE) Fail("errno", errno);
        return;
    }
    const int width = micro ? 9 + 2 * code->version : 17 + 4 * code->version;
    // Width is tested before the loop below, which reads width * width bytes of data. Version 1
    // gives 21, or 11 for micro; version 40 gives 177.
    if (code->width != width || code->version < 1 || code->version > (micro ? 4 : 40)) Fail("width", code->width);
    if (version > 0 && code->version < version) Fail("version below the one asked", code->version);
    for (int i = 0; i < width * width; ++i)
        if (!KnownByte(code->data[i])) Fail("module byte", code->data[i]);
}

}  // namespace

// Bytes: the call, version (-1 to 40), level (0-4), hint and case, then the
// text; for inputs, pieces of (mode, length, bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // 42 remainders shifted down by one: byte 0 gives -1, 41 gives 40, 42 gives -1 again. Level 4
    // lies one past the four real levels, so refusals are exercised too.
    const int call = data[0] % 8, version = int(data[1] % 42) - 1, level = data[2] % 5;
    const auto hint = (data[3] & 1) ? QR_MODE_KANJI : QR_MODE_8;
    const int casesensitive = (data[3] >> 1) & 1;
    // The copy adds a terminating zero for the string calls, which stop at the first zero byte;
    // the data calls take all n bytes.
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const int n = int(text.size());
    errno = 0;
    switch (call) {
        case 0: {
            QRcode* code = QRcode_encodeString(text.c_str(), version, QRecLevel(level), hint, casesensitive);
            Check(code, false, version);
            QRcode_free(code);
            break;
        }
        case 1: {
            QRcode* code = QRcode_encodeData(n, bytes, version, QRecLevel(level));
            Check(code, false, version);
            QRcode_free(code);
            break;
        }
        case 2: {
            QRcode* code = QRcode_encodeStringMQR(text.c_str(), version, QRecLevel(level), hint, casesensitive);
            Check(code, true, version);
            QRcode_free(code);
            break;
        }
        case 3:
        case 4: {
            const bool micro = call == 4;
            QRinput* input = micro ? QRinput_newMQR(version, QRecLevel(level)) : QRinput_new2(version, QRecLevel(level));
            if (!input) {
                if (errno != EINVAL) Fail("new input", errno);
                break;
            }
            if (data[3] & 4) QRinput_setFNC1First(input);
            // data[2] serves twice: 7 gives level 2 above and 7 here.
            if (data[3] & 8) QRinput_setFNC1Second(input, data[2]);
            // Each round consumes at least its two header bytes, so the loop ends; a lone last
            // byte is ignored.
            for (int i = 0; i + 2 <= n;) {
                const auto mode = QRencodeMode(int(bytes[i] % 9) - 1);
                const int length = bytes[i + 1] % 64;
                i += 2;
                // Clips a piece to the bytes left: with n = 10 and i = 2, a length byte of 70
                // gives 70 % 64 = 6, and the next piece starts at 8.
                const int take = length < n - i ? length : n - i;
                // The header number runs up to 255 * 4000 = 1020000, past the largest ECI number,
                // 999999.
                if (mode == QR_MODE_ECI)
                    QRinput_appendECIheader(input, take > 0 ? bytes[i] * 4000u : 26u);
                else
                    QRinput_append(input, mode, take, bytes + i);
                i += take;
            }
            QRcode* code = QRcode_encodeInput(input);
            Check(code, micro, micro ? 0 : version);
            QRcode_free(code);
            QRinput_free(input);
            break;
        }
        case 5:
        case 6: {
            QRcode_List* list = call == 5
                                    ? QRcode_encodeStringStructured(text.c_str(), version, QRecLevel(level), hint, casesensitive)
                                    : QRcode_encodeDataStructured(n, bytes, version, QRecLevel(level));
            if (!list && errno != EINVAL && errno != ERANGE) Fail("structured errno", errno);
            if (QRcode_List_size(list) > 16) Fail("more than 16 symbols", QRcode_List_size(list));
            for (QRcode_List* e = list; e; e = e->next) {
                Check(e->code, false, version);
                // Stricter than Check, which accepts a larger version. With version -1 or 0 no
                // symbol can satisfy both, so those calls must give no symbols.
                if (e->code->version != version) Fail("structured version", e->code->version);
            }
            QRcode_List_free(list);
            break;
        }
        default: {
            // Arguments are forced into range here: versions -1 and 0 become 1, level 4 becomes 0.
            QRinput* input = QRinput_new2(version < 1 ? 1 : version, QRecLevel(level & 3));
            if (!input) break;
            QRinput_append(input, QR_MODE_8, n, bytes);
            QRinput_Struct* s = QRinput_splitQRinputToStruct(input);
            if (s) {
                QRcode_List* list = QRcode_encodeInputStructured(s);
                for (QRcode_List* e = list; e; e = e->next) Check(e->code, false, 0);
                QRcode_List_free(list);
                QRinput_Struct_free(s);
            } else if (errno != EINVAL && errno != ERANGE) {
                Fail("split errno", errno);
            }
            // The input is freed here whether or not the split succeeded, apart from the struct
            // made from it.
            QRinput_free(input);
            break;
        }
    }
    return 0;
}
