// Runs a program built for libqrencode, on the distribution's library or on
// ours (through LD_LIBRARY_PATH), in a scratch folder of its own.
#pragma once

#include <string>
#include <vector>

#include "tests/support/qr_decode.h"
#include "tests/support/scratch_folder.h"

namespace compattest {

enum class Library { Distribution, Ours };

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

class Sandbox {
public:
    // Runs program with args in the folder, with input on standard input.
    RunResult Run(Library library, const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "") const;
    std::string Path(const std::string& name) const { return (folder.path / name).string(); }
    std::string Read(const std::string& name) const;

private:
    testsupport::ScratchFolder folder{"kvadriks-qrencode"};
    testsupport::ScratchFolder io{"kvadriks-qrencode-io"};
};

// Rows of modules as text ('#' or '*' dark, any other character light, each
// module cell columnsPerModule characters wide) back to an image.
testsupport::GreyImage ImageOfRows(const std::vector<std::string>& rows, char dark, int columnsPerModule);
std::vector<std::string> Lines(const std::string& text);

}  // namespace compattest
