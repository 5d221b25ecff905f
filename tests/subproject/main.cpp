// Prints the text's symbol as rows of '#' and '.', or the error's line.
#include <kvadriks/kvadriks.h>

#include <cstdio>

// Without an argument the text is "Kvadriks"; arguments after the first are ignored. Only
// DataTooLong is turned into exit status 1.
int main(int argc, char** argv) {
    kvadriks::Options options;
    options.level = kvadriks::ErrorCorrectionLevel::Q;
    try {
        const kvadriks::Symbol symbol = kvadriks::EncodeText(argc > 1 ? argv[1] : "Kvadriks", options);
        std::printf("version %s, level Q, mask %d\n", symbol.VersionName().c_str(), int(symbol.Mask()));
        for (int32_t y = 0; y < symbol.Height(); ++y) {
            for (int32_t x = 0; x < symbol.Width(); ++x) std::putchar(symbol.IsDark(x, y) ? '#' : '.');
            std::putchar('\n');
        }
    } catch (const kvadriks::DataTooLong& e) {
        // Goes to standard error, so standard output stays empty: EncodeText throws before the
        // first row is printed.
        std::fprintf(stderr, "%s (%d bits of %d)\n", e.what(), int(e.BitsNeeded()), int(e.BitsAvailable()));
        return 1;
    }
    return 0;
}
