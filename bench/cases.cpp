/*
 * Loads a tab-separated table and the input file each row names into memory, in row order. A
 * missing file or a bad field ends the process with status 2, so a returned list is complete and
 * callers have no error to handle.
 */
#include "bench/cases.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bench {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench inputs: %s\n", what.c_str());
    std::exit(2);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<BenchCase> LoadCases(const std::string& dir) {
    std::istringstream table(ReadFile(dir + "/cases.tsv"));
    std::vector<BenchCase> cases;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, file, level, kind;
        if (!std::getline(fields, name, '\t') || !std::getline(fields, file, '\t') ||
            !std::getline(fields, level, '\t') || !std::getline(fields, kind, '\t'))
            Fail("bad line: " + line);
        // The position in this string becomes the enum value, Q giving 2, so it must keep the
        // enum's order.
        static const std::string kLevels = "LMQH";
        auto l = kLevels.find(level);
        // find also matches longer pieces and the empty string: "LM" is found at 0, so the length
        // is tested too.
        if (level.size() != 1 || l == std::string::npos) Fail("bad level in: " + line);
        InputKind k = kind == "bytes" ? InputKind::Bytes : kind == "kanji" ? InputKind::Kanji : InputKind::Text;
        if (kind != "text" && kind != "bytes" && kind != "kanji") Fail("bad kind in: " + line);
        cases.push_back({name, ReadFile(dir + "/" + file), static_cast<ErrorCorrectionLevel>(l), k});
    }
    return cases;
}

}  // namespace bench
