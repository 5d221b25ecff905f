// Runs the built kvadriks-encode in a folder of its own and reads its results
// back as images for the decoder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/qr_decode.h"
#include "tests/support/scratch_folder.h"

namespace clitest {

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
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

    std::string path;

private:
    std::string io;  // where the standard streams go, outside path
    testsupport::ScratchFolder folder{"kvadriks-cli"}, ioFolder{"kvadriks-cli-io"};
};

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
