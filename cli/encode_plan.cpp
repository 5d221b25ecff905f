#include "cli/encode_plan.h"

#include "cli/encode.h"
#include <kvadriks/kvadriks.h>

namespace cli {

bool NeedsShiftJisEci(const std::string& bytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i + 1 < bytes.size() && kvadriks::KanjiCode(b[i], b[i + 1]) >= 0)
            ++i;
        else if (b[i] >= 0x80)
            return true;
    }
    return false;
}

EncodePlan::EncodePlan(const Options& options, const PreparedText& text, Carrier carrier) : options(options) {
    // Micro QR has no greedy rule of its own: it always takes the fewest bits.
    const Segmentation asked = options.greedy && carrier == Carrier::Qr ? Segmentation::Greedy : Segmentation::Optimal;
    for (size_t i = 0; i < text.forms.size(); ++i) {
        const TextForm& form = text.forms[i];
        const std::string bytes = options.ignoreCase ? UpperCase(form.bytes, form.shiftJis) : form.bytes;
        auto add = [&](int32_t eci, Segmentation segmentation) {
            if (eci >= 0 && carrier == Carrier::MicroQr) return;
            requests.push_back(EncodeRequest{i, bytes, eci, segmentation, form.kanjiMode});
        };
        if (!form.declareShiftJis || form.eci >= 0 || options.utf8) {
            add(form.eci, asked);
        } else if (NeedsShiftJisEci(bytes)) {
            add(kEciShiftJis, asked);
        } else {
            // Readers take Kanji mode as Shift JIS but guess the set of byte
            // mode: without the ECI every double-byte character stays in Kanji
            // mode (the greedy rule keeps them there anyway); with it, the
            // fewest bits. The first wins a tie.
            add(-1, asked == Segmentation::Greedy ? Segmentation::Greedy : Segmentation::OptimalKanji);
            if (asked != Segmentation::Greedy) add(kEciShiftJis, Segmentation::Optimal);
        }
    }
}

void EncodePlan::Apply(QrEncoder& encoder, const EncodeRequest& request) const {
    encoder.SetText(request.bytes);
    encoder.level = options.level;
    encoder.moduleSize = options.moduleSize;
    encoder.mask = options.mask;
    // -v is the smallest version, as in qrencode; with --strict-version the
    // only one. The callers raise a smaller symbol to it.
    const bool fixed = options.version != 0 && options.strictVersion;
    encoder.autoVersion = !fixed;
    encoder.version = fixed ? options.version : 1;
    encoder.maxVersion = options.maxVersion;
    encoder.byteModeOnly = options.utf8;
    encoder.segmentation = request.segmentation;
    encoder.eciDesignator = request.eci;
    encoder.kanjiMode = request.kanjiMode;
    encoder.appendCount = 0;
    encoder.appendIndex = 0;
    encoder.appendParity = 0;
}

void EncodePlan::Apply(QrFamilyEncoder& encoder, const EncodeRequest& request) const {
    encoder.kind = options.micro ? SymbolKind::MicroQr : SymbolKind::Rmqr;
    encoder.level = options.level;
    encoder.mask = options.micro ? options.mask : -1;
    encoder.byteModeOnly = options.utf8;
    encoder.rmqrHeight = options.rmqrHeight;
    encoder.rmqrWidth = options.rmqrWidth;
    // -v as in QR Code: the smallest Micro QR version, exactly with
    // --strict-version; for rMQR the size (1 = R7x43 ... 32 = R17x139).
    const bool fixed = options.version != 0 && (options.strictVersion || options.rmqr);
    encoder.version = fixed ? options.version : 0;
    encoder.kanjiMode = request.kanjiMode;
    encoder.eciDesignator = request.eci;
    encoder.segmentation = request.segmentation;
    encoder.SetText(request.bytes);
}

int32_t SymbolMask(const QrEncoder& encoder) { return kvadriks::FormatMask(encoder); }

}  // namespace cli
