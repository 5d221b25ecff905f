/*
 * Gives each test a clean simulated device and the helpers to look at what the program did on it.
 * SetUp points the program's folders into a scratch directory through environment variables and
 * resets the shell globals, the screen, the clipboard and the message box record; TearDown turns
 * script failures into test failures and removes the directory. The free functions convert text
 * between encodings, collect message boxes, and decode or compare pixels of a grabbed screen.
 */
#include "tests/support/phone_session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/resources/resource.h"
#include "app/shell_state.h"

namespace phonetest {

namespace fs = std::filesystem;

void PhoneTest::SetUp() {
    scratch.emplace("kvadriks-app");
    root = scratch->path.string();
    fs::create_directories(root + "/run");
    // Owner-only access, as the XDG rules ask of a runtime directory; replace discards whatever
    // the umask left.
    fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
    // The data folder and the single-instance lock stay inside this test.
    setenv("KVADRIKS_APPDATA", DataFolder().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    fs::create_directories(DataFolder());
    ProgramInstance = Instance();
    CurrentText.clear();
    CurrentLevel = ErrorCorrectionLevel::L;
    UseProfile("QVGA");
    testctl::ClearClipboard();
    testctl::HoldClipboard(false);
    testctl::RecordMessageBoxes(true);
    testctl::ClearMessageBoxes();
    testctl::ClearFailures();
}

void PhoneTest::TearDown() {
    // Reported before the list is cleared; clearing it keeps one test's failures from showing up
    // in the next.
    for (const std::string& failure : testctl::Failures()) ADD_FAILURE() << "script: " << failure;
    testctl::ClearFailures();
    testctl::SetPanel(false);
    scratch.reset();
}

std::string PhoneTest::WriteFile(const std::string& name, const std::string& bytes) const {
    std::string path = root + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

HINSTANCE Instance() {
    static HINSTANCE instance = CreateModuleInstance(g_programResources, g_programResourceCount);
    return instance;
}

void UseProfile(const char* profile) {
    // Set before the reset, so that a reset which reads the variable finds the new name.
    setenv("KVADRIKS_SCREEN", profile, 1);
    testctl::ResetScreen();
}

// The first call measures and the second converts. Length -1 makes both count the terminating NUL,
// so "ab" measures 3 and is cut back to 2. A failed measurement gives 0, for which a one-byte
// buffer is made and an empty string returned.
std::string ToDevice(const std::u16string& text) {
    int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

std::u16string FromDevice(const std::string& bytes) {
    int size = MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, nullptr, 0);
    std::u16string text(size_t(size > 0 ? size : 1), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, text.data(), size);
    text.resize(text.size() - 1);
    return text;
}

std::u16string FromUtf8(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::u16string wide(size_t(size > 0 ? size : 1), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

// The expectations are non-fatal, so the text of a box that breaks one is still returned.
std::vector<std::u16string> MessageTexts() {
    std::vector<std::u16string> texts;
    for (const testctl::MessageBoxRecord& box : testctl::MessageBoxes()) {
        EXPECT_TRUE(box.caption == u"エラー");
        EXPECT_EQ(box.type, MB_OK | MB_ICONERROR);
        EXPECT_NE(box.owner, nullptr);
        texts.push_back(box.text);
    }
    return texts;
}

namespace {
// Looks at the red channel alone, which is enough to tell black from white.
bool Dark(uint32_t argb) { return ((argb >> 16) & 0xFF) < 128; }
}  // namespace

std::optional<std::string> DecodeScreen(const testctl::ScreenImage& screen) {
    testsupport::GreyImage grey;
    grey.width = screen.width;
    grey.height = screen.height;
    grey.pixels.reserve(screen.pixels.size());
    for (uint32_t p : screen.pixels) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The weights add up to 100, so white stays 255 and black 0.
        grey.pixels.push_back(uint8_t((r * 30 + g * 59 + b * 11) / 100));
    }
    // Not pure: the symbol shares the screen with other content and has to be searched for.
    return testsupport::DecodeQr(grey, false);
}

int Mismatches(const testctl::ScreenImage& screen, int x, int y, const testsupport::GreyImage& image) {
    int wrong = 0;
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            int sx = x + column, sy = y + row;
            bool expectDark = image.pixels[size_t(row) * size_t(image.width) + size_t(column)] < 128;
            // Pixels that fall off the screen are skipped, not counted as wrong, so an image
            // placed wholly outside gives 0.
            if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
            if (Dark(screen.At(sx, sy)) != expectDark) ++wrong;
        }
    return wrong;
}

// The right and bottom edges are exclusive, and the top byte of a pixel is ignored. Unlike
// Mismatches this does not clip, so the rectangle has to lie on the screen.
int NonWhite(const testctl::ScreenImage& screen, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if ((screen.At(x, y) & 0xFFFFFF) != 0xFFFFFF) ++count;
    return count;
}

bool Exists(const std::string& path) { return fs::exists(path); }

// A missing file gives an empty string too; Exists tells the two apart.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace phonetest
