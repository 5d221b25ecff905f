// Runs the built kvadriks-encode in a folder of its own and reads its results
// back as images for the decoder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/qr_decode.h"
#include "tests/support/scratch_folder.h"

namespace clitest {

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the program's largest resident set
};

// A fresh working folder, removed at the end.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> Names() const;  // sorted
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

    // Runs program with args in this folder, input on standard input.
    RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") const;
    // Runs program with its standard output on a terminal of that many
    // columns (0: one that reports no size), with the variables of env
    // ("NAME=value") added; out is what the terminal showed.
    RunResult RunInTerminal(const std::string& program, const std::vector<std::string>& args, int columns,
                            const std::vector<std::string>& env = {}) const;

    std::string path;
    // When set (and the tests run as root), the program runs as this user and group.
    std::optional<std::pair<unsigned, unsigned>> user;

private:
    std::string io;  // where the standard streams go, outside path
    testsupport::ScratchFolder folder{"kvadriks-cli"}, ioFolder{"kvadriks-cli-io"};
};

// The programs the tests run, found when the build was configured.
extern const std::string kEncode;     // kvadriks-encode
extern const std::string kAsQrencode; // kvadriks-encode through a link named qrencode
extern const std::string kQrencode;   // qrencode
extern const std::string kRsvg;       // rsvg-convert, to render SVG
extern const std::string kGhostscript;  // gs, to render EPS
extern const std::string kZbarimg;      // zbarimg, the second reader

// How an output is read back into pixels.
enum class Reader { Bmp, Png, Png32, Svg, Eps, Xpm, Utf8, Utf8Inverted, Ansi, Ascii, AsciiInverted };

// An output's bytes back as a grey image: SVG rendered at 72 dots per inch
// (a point a pixel) by rsvg-convert, EPS likewise by Ghostscript, the text
// types one pixel per module. Nothing when unreadable.
std::optional<testsupport::GreyImage> ReadBack(const WorkDir& dir, Reader reader, const std::string& bytes);

// 8-bit RGBA pixels, for comparing colours and opacity.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const RgbaImage&) const = default;
};
std::optional<RgbaImage> ReadPngRgba(const std::string& bytes);
// SVG rendered at width x width pixels; EPS at dpi.
std::optional<RgbaImage> RenderSvg(const WorkDir& dir, const std::string& svg, int width);
std::optional<RgbaImage> RenderEps(const WorkDir& dir, const std::string& eps, int dpi = 72);

// Image readers: grey pixels, 0 black.
std::optional<testsupport::GreyImage> ReadPng(const std::string& bytes);
// Text forms back to a grey image of one pixel per module.
// Half blocks; inkDark: the ink is the dark modules (UTF8i), else the light
// ones (UTF8). Colour escapes around the blocks are skipped.
std::optional<testsupport::GreyImage> ParseUtf8(const std::string& text, bool inkDark);
// ANSI and ANSI256: two spaces per module on a black or white background.
std::optional<testsupport::GreyImage> ParseAnsi(const std::string& text);
// "##" and two spaces; inverted: "##" is a light module (ASCIIi).
std::optional<testsupport::GreyImage> ParseAscii(const std::string& text, bool inverted = false);
// X PixMap of two colours, "F" the dark one.
std::optional<testsupport::GreyImage> ParseXpm(const std::string& text);
// Offset of the first dark pixel from the top and from the left.
std::pair<int, int> FirstDark(const testsupport::GreyImage& image);
// Pads an image with a light border, for decoding symbols drawn with a small margin.
testsupport::GreyImage Pad(const testsupport::GreyImage& image, int border);

}  // namespace clitest
