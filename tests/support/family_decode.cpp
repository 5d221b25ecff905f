/*
 * Draws symbols as grey images and reads them back through zxing-cpp, so that a test can compare
 * the payload with what it encoded. RenderSymbol copies a finished encoder's modules into a matrix
 * and RenderMatrix turns that into pixels. The image then goes to DecodeMicroQr, which decodes in
 * this process, or in a batch to ReadWithWasm, which writes image files to a scratch folder, runs
 * a node script on them and parses its tab-separated answer with the small helpers at the top. A
 * failure to read comes back as nullopt.
 */
#include "tests/support/family_decode.h"

#include <ZXing/ReadBarcode.h>

#include <exception>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_folder.h"

namespace testsupport {

namespace {

// Two hex digits make one byte, so "4b51" gives 0x4B 0x51. A lone "-" stands for no bytes, and an
// odd last digit is dropped.
std::string FromHex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// getline yields nothing after a trailing tab, so an empty last column would lower the field count
// that ReadWithWasm checks; a "-" in that column keeps it.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, '\t')) fields.push_back(f);
    return fields;
}

int ToInt(const std::string& s) { return s == "-" ? -1 : std::stoi(s); }

}  // namespace

bool WasmReaderConfigured() {
#ifdef KVADRIKS_NODE
    return true;
#else
    return false;
#endif
}

std::optional<std::vector<std::vector<WasmSymbol>>> ReadWithWasm(const std::vector<GreyImage>& images,
                                                                 std::string* error) {
#if !defined(KVADRIKS_NODE) || !defined(KVADRIKS_ZXING_WASM_DIR)
    (void)images;
    if (error) *error = "node was not found when the build was configured";
    return std::nullopt;
#else
    namespace fs = std::filesystem;
    const fs::path script = fs::path(KVADRIKS_ZXING_WASM_DIR) / "read_symbols.mjs";
    // Tested before anything is written or run, so that a missing package gives a message naming
    // the install script rather than a failed node run.
    if (!fs::exists(fs::path(KVADRIKS_ZXING_WASM_DIR) / "node_modules" / "zxing-wasm")) {
        if (error) *error = "zxing-wasm is not installed: run scripts/install-zxing-wasm.sh";
        return std::nullopt;
    }
    // Has to outlive the node run, since the image files lie in its folder.
    const ScratchFolder scratch("kvadriks-wasm");
    const fs::path dir = scratch.path;
    std::string command = std::string("'") + KVADRIKS_NODE + "' '" + script.string() + "'";
    // Each stream closes at the end of its turn, so the files are complete before node starts. The
    // arguments follow the order of images, and the answers are matched to the images by that
    // order alone.
    for (size_t i = 0; i < images.size(); ++i) {
        const fs::path file = dir / (std::to_string(i) + ".pgm");
        std::ofstream out(file, std::ios::binary);
        out << "P5\n" << images[i].width << " " << images[i].height << "\n255\n";
        out.write(reinterpret_cast<const char*>(images[i].pixels.data()), std::streamsize(images[i].pixels.size()));
        command += " '" + file.string() + "'";
    }
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        const int rc = pclose(pipe);
        // A failed run may have printed part of an answer; dropping it lets the count check below
        // report the failure.
        if (rc != 0) output.clear();
    }

    std::vector<std::vector<WasmSymbol>> results;
    std::stringstream in(output);
    std::string line;
    // Symbol lines still due for the current image. If a header's second field is 2, the next two
    // lines go to results.back() and the one after them is read as a header again.
    int pending = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line);
        if (pending == 0) {
            if (f.size() != 2) break;
            results.emplace_back();
            pending = std::stoi(f[1]);
            continue;
        }
        if (f.size() != 8) break;
        results.back().push_back({f[0], f[1], f[2], ToInt(f[3]), ToInt(f[4]), f[5], FromHex(f[6]), FromHex(f[7])});
        --pending;
    }
    // A cut-off or malformed answer ends the loop with too few images or with symbols still due.
    if (results.size() != images.size() || pending != 0) {
        if (error) *error = "the reader did not answer for every image";
        return std::nullopt;
    }
    return results;
#endif
}

std::optional<std::string> DecodeMicroQr(const GreyImage& image, std::string* ecLevel) {
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::MicroQRCode);
    // Pure mode expects the symbol and its quiet zone alone, which is what RenderMatrix draws.
    hints.setIsPure(true);
    ZXing::Result result;
    try {
        result = ZXing::ReadBarcode(view, hints);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!result.isValid()) return std::nullopt;
    // Written only on success; after a failed read the caller's string is unchanged.
    if (ecLevel) *ecLevel = result.ecLevel();
    const auto& bytes = result.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// The quiet zone is counted in modules and scaled with the rest: 11 x 11 modules with quiet 2 and
// scale 4 give 60 x 60 pixels, and module (0, 0) covers pixels 8 to 11 both ways.
GreyImage RenderMatrix(const std::vector<bool>& dark, int width, int height, int quiet, int scale) {
    GreyImage image;
    image.width = (width + 2 * quiet) * scale;
    image.height = (height + 2 * quiet) * scale;
    image.pixels.assign(size_t(image.width) * size_t(image.height), 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dark[size_t(y) * width + x])
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.pixels[size_t((y + quiet) * scale + dy) * image.width + (x + quiet) * scale + dx] = 0;
    return image;
}

GreyImage RenderSymbol(const QrFamilyEncoder& encoder, int scale) {
    std::vector<bool> dark(size_t(encoder.Width()) * size_t(encoder.Height()));
    for (int y = 0; y < encoder.Height(); ++y)
        for (int x = 0; x < encoder.Width(); ++x) dark[size_t(y) * encoder.Width() + x] = encoder.IsDark(x, y);
    return RenderMatrix(dark, encoder.Width(), encoder.Height(), 2, scale);
}

std::vector<std::string> MatrixRows(const QrFamilyEncoder& encoder) {
    std::vector<std::string> rows;
    for (int y = 0; y < encoder.Height(); ++y) {
        std::string row;
        for (int x = 0; x < encoder.Width(); ++x) row += encoder.IsDark(x, y) ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

// Points into one literal where each letter is followed by a NUL, so level 2 gives offset 4, the
// string "Q". It holds only while the enum runs L, M, Q, H from 0.
const char* LevelName(ErrorCorrectionLevel level) { return &"L\0M\0Q\0H"[2 * int(level)]; }

}  // namespace testsupport
