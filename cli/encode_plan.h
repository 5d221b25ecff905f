// The encode plan: what the options ask of the encoder, kept apart from what
// an Encode leaves behind. The encoder stores the version and mask it chose in
// the fields that asked for them, so every Encode of every path (one symbol,
// structured append, Micro QR and rMQR, batch) starts from the plan's
// requests, set again in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/text_encoding.h"
#include <kvadriks/qr_encoder.h>
#include <kvadriks/qr_family.h>

namespace cli {

// One way of writing one form of the text.
struct EncodeRequest {
    size_t form = 0;      // index into PreparedText::forms
    std::string bytes;    // the form's bytes as they go in (upper-cased for -i)
    int32_t eci = -1;     // ECI designator; -1: none
    Segmentation segmentation = Segmentation::Optimal;
    bool kanjiMode = true;
};

// Which symbols the plan is for: Micro QR carries no ECI.
enum class Carrier { Qr, MicroQr, Rmqr };

class EncodePlan {
public:
    // The requests for every form of the text, most preferred first. A Shift
    // JIS form that readers must be told about gets two: every double-byte
    // character in Kanji mode without an ECI (what Japanese phones read
    // best), then the fewest bits with ECI 20; with a byte beyond ASCII that
    // no Kanji character holds (half-width katakana) only the second.
    EncodePlan(const Options& options, const PreparedText& text, Carrier carrier);

    const std::vector<EncodeRequest>& Requests() const { return requests; }
    const Options& Settings() const { return options; }

    // Every setting the options and the request ask for: text, level, mask,
    // version and autoVersion, maxVersion, segmentation, ECI, Kanji mode, no
    // structured append header. Called before each Encode.
    void Apply(QrEncoder& encoder, const EncodeRequest& request) const;
    void Apply(QrFamilyEncoder& encoder, const EncodeRequest& request) const;

    // The request whose symbol is smallest by measure (a size, smaller is
    // better; negative: it failed), the earlier one on a tie; npos when all
    // failed. measure is called once for each request, in order, so that
    // afterwards the encoder holds the last request's attempt.
    template <class Measure>
    size_t Choose(Measure measure) const {
        size_t best = npos;
        int64_t bestSize = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            const int64_t size = measure(requests[i]);
            if (size >= 0 && (best == npos || size < bestSize)) best = i, bestSize = size;
        }
        return best;
    }

    static constexpr size_t npos = size_t(-1);

private:
    const Options& options;
    std::vector<EncodeRequest> requests;
};

// Whether the bytes hold a byte beyond ASCII that no double-byte character
// of Kanji mode takes in: such a byte lands in byte mode, where only ECI 20
// tells readers it is Shift JIS.
bool NeedsShiftJisEci(const std::string& bytes);

// The mask a finished symbol carries, from its format information.
int32_t SymbolMask(const QrEncoder& encoder);

}  // namespace cli
