#include "tests/cli/cli_run.h"

#include <dirent.h>
#include <fcntl.h>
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

WorkDir::WorkDir() {
    char base[] = "/tmp/kvadriks-cli-XXXXXX";
    path = mkdtemp(base);
    io = path + "-io";
    std::filesystem::create_directory(io);
}

WorkDir::~WorkDir() {
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(io);
}

std::vector<std::string> WorkDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void WorkDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
}

static std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WorkDir::Read(const std::string& name) const { return ReadFile(Path(name)); }

bool WorkDir::Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

RunResult WorkDir::Run(const std::string& program, const std::vector<std::string>& args, const std::string& input) const {
    std::ofstream(io + "/stdin", std::ios::binary) << input;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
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
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

std::optional<GreyImage> ReadPng(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_GRAY;
    GreyImage grey;
    grey.width = int(image.width);
    grey.height = int(image.height);
    grey.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.pixels.data(), 0, nullptr)) return std::nullopt;
    return grey;
}

namespace {

// Rows of cells (true = dark) to an image, one pixel per module; nothing when ragged.
std::optional<GreyImage> ToImage(const std::vector<std::vector<bool>>& rows) {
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

std::optional<GreyImage> ParseUtf8(const std::string& text) {
    std::vector<std::vector<bool>> rows;
    for (const auto& line : Lines(text)) {
        std::vector<bool> upper, lower;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                upper.push_back(false), lower.push_back(false), ++i;
                continue;
            }
            std::string cell = line.substr(i, 3);
            if (cell == "\u2580") upper.push_back(true), lower.push_back(false);
            else if (cell == "\u2584") upper.push_back(false), lower.push_back(true);
            else if (cell == "\u2588") upper.push_back(true), lower.push_back(true);
            else return std::nullopt;
            i += 3;
        }
        rows.push_back(upper);
        rows.push_back(lower);
    }
    return ToImage(rows);
}

std::optional<GreyImage> ParseAnsi(const std::string& text) {
    std::vector<std::vector<bool>> rows;
    for (const auto& line : Lines(text)) {
        std::vector<bool> upper, lower;
        bool fgDark = false, bgDark = false;
        for (size_t i = 0; i < line.size();) {
            if (line.compare(i, 2, "\x1b[") == 0) {
                size_t end = line.find('m', i);
                if (end == std::string::npos) return std::nullopt;
                std::string code = line.substr(i + 2, end - i - 2);
                int layer = 0, r = 0, g = 0, b = 0;
                if (code == "0") {
                } else if (std::sscanf(code.c_str(), "%d;2;%d;%d;%d", &layer, &r, &g, &b) == 4 &&
                           (layer == 38 || layer == 48)) {
                    bool dark = r * 299 + g * 587 + b * 114 < 128000;
                    (layer == 38 ? fgDark : bgDark) = dark;
                } else {
                    return std::nullopt;
                }
                i = end + 1;
            } else if (line.compare(i, 3, "\u2580") == 0) {
                upper.push_back(fgDark);
                lower.push_back(bgDark);
                i += 3;
            } else {
                return std::nullopt;
            }
        }
        rows.push_back(upper);
        rows.push_back(lower);
    }
    return ToImage(rows);
}

std::optional<GreyImage> ParseAscii(const std::string& text) {
    std::vector<std::vector<bool>> rows;
    for (const auto& line : Lines(text)) {
        if (line.size() % 2) return std::nullopt;
        std::vector<bool> row;
        for (size_t i = 0; i < line.size(); i += 2) {
            std::string cell = line.substr(i, 2);
            if (cell != "##" && cell != "  ") return std::nullopt;
            row.push_back(cell == "##");
        }
        rows.push_back(row);
    }
    return ToImage(rows);
}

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
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.begin() + size_t(y) * image.width, image.width,
                    padded.pixels.begin() + size_t(y + border) * padded.width + border);
    return padded;
}

}  // namespace clitest
