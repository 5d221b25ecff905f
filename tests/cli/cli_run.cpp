/*
 * Starts programs in a scratch folder, collects their exit status and output, and turns the
 * pictures or text they produce into pixel images. Tests put files in a WorkDir, run a program
 * there, then hand the bytes to ReadBack, which decodes BMP, PNG and text forms in process and
 * calls back into WorkDir::Run to render SVG and EPS with outside tools. The standard streams go
 * through files in a second folder, so they do not show up among the program's own files. The text
 * parsers share one path: split into lines, build rows of dark flags, and let ToImage reject
 * ragged ones.
 */
#include "tests/cli/cli_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <png.h>

namespace clitest {

using testsupport::GreyImage;

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to this source file.
const std::string kEncode = KVADRIKS_ENCODE;
const std::string kAsQrencode = KVADRIKS_AS_QRENCODE;
const std::string kQrencode = QRENCODE;
const std::string kRsvg = RSVG_CONVERT;
const std::string kGhostscript = GHOSTSCRIPT;
const std::string kZbarimg = ZBARIMG;

// path and io are set in the body because the two folder members are declared after them and so
// are not yet constructed when path and io are initialised.
WorkDir::WorkDir() {
    path = folder.path;
    io = ioFolder.path;
}

WorkDir::~WorkDir() = default;

std::vector<std::string> WorkDir::Names() const { return folder.Names(); }

void WorkDir::Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // a program started next can read them.
    std::ofstream(Path(name), std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string; use Exists to tell a missing file from an
// empty one.
static std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// execv's arguments: the program, args, a null pointer.
static std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    // The pointers refer to the caller's strings without copying, so program and args must outlive
    // the array. The const_cast only satisfies execv's signature.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::string WorkDir::Read(const std::string& name) const { return ReadFile(Path(name)); }

bool WorkDir::Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

// Files rather than pipes carry the streams, so a program that writes a lot before reading its
// input cannot deadlock with the parent. The argument array and file names are built before the
// fork. execv does no PATH search and runs after chdir, so a relative program path is resolved
// against this folder.
RunResult WorkDir::Run(const std::string& program, const std::vector<std::string>& args, const std::string& input) const {
    std::ofstream(io + "/stdin", std::ios::binary) << input;
    std::vector<char*> argv = Argv(program, args);
    const std::string in = io + "/stdin", out = io + "/stdout", err = io + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int fdIn = open(in.c_str(), O_RDONLY);
        int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0 || chdir(path.c_str()) != 0) _exit(127);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        // The streams are opened and the folder entered before this, while the original rights
        // still hold. Groups go first and the user last, because after setuid the process could no
        // longer change its groups.
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->second) != 0 || setuid(user->first) != 0)) _exit(127);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    RunResult result;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, not the maximum over earlier ones. A failed fork
    // or death by a signal leaves status at -1.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.peakKilobytes = usage.ru_maxrss;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

namespace {

// The PNG's pixels in a libpng format, transparency over white as on paper.
bool ReadPngPixels(const std::string& bytes, uint32_t format, int& width, int& height, std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // Must follow the begin call, which fills in the file's own format, and precede
    // PNG_IMAGE_SIZE, which depends on it: 29 x 29 pixels take 841 bytes in grey but 3364 in RGBA.
    image.format = format;
    const png_color white{255, 255, 255};
    width = int(image.width);
    height = int(image.height);
    pixels.resize(PNG_IMAGE_SIZE(image));
    // White is blended in only when the requested format has no alpha channel, so RGBA output
    // keeps its transparency. The stride 0 means tightly packed rows.
    return png_image_finish_read(&image, &white, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

std::optional<GreyImage> ReadPng(const std::string& bytes) {
    GreyImage grey;
    if (!ReadPngPixels(bytes, PNG_FORMAT_GRAY, grey.width, grey.height, grey.pixels)) return std::nullopt;
    return grey;
}

std::optional<RgbaImage> ReadPngRgba(const std::string& bytes) {
    RgbaImage rgba;
    if (!ReadPngPixels(bytes, PNG_FORMAT_RGBA, rgba.width, rgba.height, rgba.pixels)) return std::nullopt;
    return rgba;
}

// The child gets a pseudo-terminal for its standard streams, then error output is diverted to a
// file so that out holds only the terminal's side. With default settings the terminal turns each
// newline into carriage return and newline.
RunResult WorkDir::RunInTerminal(const std::string& program, const std::vector<std::string>& args, int columns,
                                 const std::vector<std::string>& env) const {
    std::vector<char*> argv = Argv(program, args);
    const std::string err = io + "/stderr";
    winsize size{};
    size.ws_row = 60;
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdErr < 0 || chdir(path.c_str()) != 0) _exit(127);
        dup2(fdErr, 2);
        // An inherited COLUMNS could override the window size under test. It is removed before env
        // is applied, so a test can still set it on purpose.
        unsetenv("COLUMNS");
        for (const auto& variable : env) putenv(const_cast<char*>(variable.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    if (pid < 0) return result;
    char buffer[4096];
    // Drains the terminal before waiting; a child blocked on a full terminal buffer would never
    // exit. On Linux the read fails once the child's side is closed, which ends the loop like an
    // end of file.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) result.out.append(buffer, size_t(n));
    close(terminal);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.err = ReadFile(err);
    return result;
}

// Leaves render.svg and render.png in the folder, where Names will list them; RenderEps reuses the
// same render.png.
std::optional<RgbaImage> RenderSvg(const WorkDir& dir, const std::string& svg, int width) {
    dir.Write("render.svg", svg);
    const std::string side = std::to_string(width);
    RunResult r = dir.Run(kRsvg, {"-w", side, "-h", side, "-o", "render.png", "render.svg"});
    if (r.status != 0) return std::nullopt;
    return ReadPngRgba(dir.Read("render.png"));
}

std::optional<RgbaImage> RenderEps(const WorkDir& dir, const std::string& eps, int dpi) {
    dir.Write("render.eps", eps);
    // EPSCrop makes the page the bounding box, so a box 72 points wide gives 72 pixels at 72 dpi
    // and 144 at 144 dpi.
    RunResult r = dir.Run(kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-dEPSCrop",
                                         "-r" + std::to_string(dpi), "-sOutputFile=render.png", "render.eps"});
    if (r.status != 0) return std::nullopt;
    return ReadPngRgba(dir.Read("render.png"));
}

namespace {

// The weights add up to 1000, so white stays 255 and black 0; pure red becomes 76. Alpha is
// ignored, which suits the opaque pictures Ghostscript's png16m device writes.
GreyImage ToGrey(const RgbaImage& rgba) {
    GreyImage grey;
    grey.width = rgba.width;
    grey.height = rgba.height;
    for (size_t i = 0; i + 3 < rgba.pixels.size(); i += 4)
        grey.pixels.push_back(uint8_t((rgba.pixels[i] * 299 + rgba.pixels[i + 1] * 587 + rgba.pixels[i + 2] * 114) / 1000));
    return grey;
}

}  // namespace

std::optional<GreyImage> ReadBack(const WorkDir& dir, Reader reader, const std::string& bytes) {
    switch (reader) {
        case Reader::Bmp: return testsupport::ReadBmp1(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        case Reader::Png:
            // The 8-byte signature, chunk length, chunk type, width and height fill bytes 0 to 23,
            // so the depth is byte 24 and the colour type byte 25. A decodable PNG of another
            // depth is refused.
            if (bytes.size() < 26 || bytes[24] != 1) return std::nullopt;  // IHDR bit depth 1
            return ReadPng(bytes);
        case Reader::Png32:
            if (bytes.size() < 26 || bytes[24] != 8 || bytes[25] != 6) return std::nullopt;  // 8-bit RGBA
            return ReadPng(bytes);
        case Reader::Svg: {
            // The size is in points: at 72 dots per inch a point is a pixel.
            dir.Write("in.svg", bytes);
            RunResult r = dir.Run(kRsvg, {"--dpi-x", "72", "--dpi-y", "72", "-o", "rendered.png", "in.svg"});
            if (r.status != 0) return std::nullopt;
            return ReadPng(dir.Read("rendered.png"));
        }
        case Reader::Eps: {
            auto rgba = RenderEps(dir, bytes);
            if (!rgba) return std::nullopt;
            return ToGrey(*rgba);
        }
        case Reader::Xpm: return ParseXpm(bytes);
        case Reader::Utf8: return ParseUtf8(bytes, false);
        case Reader::Utf8Inverted: return ParseUtf8(bytes, true);
        case Reader::Ansi: return ParseAnsi(bytes);
        case Reader::Ascii: return ParseAscii(bytes);
        case Reader::AsciiInverted: return ParseAscii(bytes, true);
    }
    return std::nullopt;
}

namespace {

// Rows of cells (true = dark) to an image, one pixel per module; nothing when ragged.
std::optional<GreyImage> ToImage(const std::vector<std::vector<bool>>& rows) {
    // Text without lines ends here as unreadable. A blank line among filled ones counts as a row
    // of width 0 and is refused as ragged.
    if (rows.empty()) return std::nullopt;
    GreyImage image;
    image.width = int(rows[0].size());
    image.height = int(rows.size());
    for (const auto& row : rows) {
        if (int(row.size()) != image.width) return std::nullopt;
        for (bool dark : row) image.pixels.push_back(dark ? 0 : 255);
    }
    return image;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Each line yields two pixel rows, so 15 lines give 30 rows even for a symbol of 29. With inkDark
// false, an upper half block becomes light above dark, and a space becomes two dark modules.
std::optional<GreyImage> ParseUtf8(const std::string& text, bool inkDark) {
    std::vector<std::vector<bool>> rows;
    for (const auto& line : Lines(text)) {
        std::vector<bool> upper, lower;
        for (size_t i = 0; i < line.size();) {
            bool up, low;
            if (line.compare(i, 2, "\x1b[") == 0) {
                const size_t end = line.find('m', i);
                if (end == std::string::npos) return std::nullopt;
                i = end + 1;
                continue;
            }
            if (line[i] == ' ') {
                up = low = false, ++i;
            } else {
                // A half block takes three bytes in UTF-8; a truncated one gives a shorter string
                // that matches none of the cases.
                const std::string cell = line.substr(i, 3);
                if (cell == "\u2580") up = true, low = false;
                else if (cell == "\u2584") up = false, low = true;
                else if (cell == "\u2588") up = low = true;
                else return std::nullopt;
                i += 3;
            }
            upper.push_back(up == inkDark);
            lower.push_back(low == inkDark);
        }
        rows.push_back(upper);
        rows.push_back(lower);
    }
    return ToImage(rows);
}

std::optional<GreyImage> ParseAnsi(const std::string& text) {
    std::vector<std::vector<bool>> rows;
    for (const auto& line : Lines(text)) {
        std::vector<bool> row;
        // Reset for each line, so a line must set its own background before its first module;
        // spaces without one are refused.
        int dark = -1;  // the background in effect; -1 none yet
        for (size_t i = 0; i < line.size();) {
            if (line.compare(i, 2, "\x1b[") == 0) {
                const size_t end = line.find('m', i);
                if (end == std::string::npos) return std::nullopt;
                // For an escape at 0 ending in m at 4, this takes the two characters from 2, such
                // as 40.
                const std::string code = line.substr(i + 2, end - i - 2);
                if (code == "40" || code == "48;5;16") dark = 1;
                else if (code == "47" || code == "48;5;231") dark = 0;
                else if (code == "0") dark = -1;
                else return std::nullopt;
                i = end + 1;
            } else if (line.compare(i, 2, "  ") == 0 && dark >= 0) {
                row.push_back(dark == 1);
                i += 2;
            } else {
                return std::nullopt;
            }
        }
        rows.push_back(row);
    }
    return ToImage(rows);
}

std::optional<GreyImage> ParseAscii(const std::string& text, bool inverted) {
    std::vector<std::vector<bool>> rows;
    for (const auto& line : Lines(text)) {
        if (line.size() % 2) return std::nullopt;
        std::vector<bool> row;
        for (size_t i = 0; i < line.size(); i += 2) {
            std::string cell = line.substr(i, 2);
            if (cell != "##" && cell != "  ") return std::nullopt;
            // Without inversion "##" is dark; with it, "##" is light and the two spaces are dark.
            row.push_back((cell == "##") != inverted);
        }
        rows.push_back(row);
    }
    return ToImage(rows);
}

std::optional<GreyImage> ParseXpm(const std::string& text) {
    std::vector<std::vector<bool>> rows;
    bool pixels = false;
    int width = 0, height = 0, colours = 0, chars = 0;
    for (const auto& line : Lines(text)) {
        // Only lines that begin with a quote carry data, which passes over the C declaration
        // around them; text after the closing quote is ignored.
        if (line.empty() || line[0] != '"') continue;
        const size_t end = line.find('"', 1);
        if (end == std::string::npos) return std::nullopt;
        const std::string body = line.substr(1, end - 1);
        if (!width) {
            if (std::sscanf(body.c_str(), "%d %d %d %d", &width, &height, &colours, &chars) != 4 || colours != 2 ||
                chars != 1)
                return std::nullopt;
        } else if (!pixels && colours-- > 0) {
            pixels = colours == 0;
        } else {
            std::vector<bool> row;
            for (char c : body) {
                if (c != 'F' && c != 'B') return std::nullopt;
                row.push_back(c == 'F');
            }
            rows.push_back(row);
        }
    }
    // Checks the row count and first row against the header; ToImage then holds the other rows to
    // that width.
    if (int(rows.size()) != height || rows.empty() || int(rows[0].size()) != width) return std::nullopt;
    return ToImage(rows);
}

// The two minima are independent: dark pixels at x 5, y 2 and x 3, y 7 give {2, 3}. An image
// without dark pixels gives its height and width.
std::pair<int, int> FirstDark(const GreyImage& image) {
    int top = image.height, left = image.width;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.pixels[size_t(y) * image.width + x] < 128) top = std::min(top, y), left = std::min(left, x);
    return {top, left};
}

GreyImage Pad(const GreyImage& image, int border) {
    GreyImage padded;
    padded.width = image.width + 2 * border;
    padded.height = image.height + 2 * border;
    padded.pixels.assign(size_t(padded.width) * padded.height, 255);
    // With width 21 and border 4 the result is 29 wide, and source row 0 starts at index 4 * 29 +
    // 4 = 120.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.begin() + size_t(y) * image.width, image.width,
                    padded.pixels.begin() + size_t(y + border) * padded.width + border);
    return padded;
}

}  // namespace clitest
