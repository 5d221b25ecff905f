// A fresh simulated phone for each test: its own data folder and lock
// folder, an empty clipboard, message boxes recorded, the QVGA screen with
// the panel down, the shell state as at start.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/platform/windows.h"
#include "tests/support/qr_decode.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_controller.h"

namespace phonetest {

class PhoneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;  // no script failures; the folders removed

    // Where the program keeps "\Kvadriks\MEMORY.txt", as a host path.
    std::string DataFolder() const { return root + "/appdata"; }
    // A file in the test's folder with these bytes; its host path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;

    std::optional<testsupport::ScratchFolder> scratch;
    std::string root;  // the scratch folder's path
};

// The program's module instance, made once from its resource table.
HINSTANCE Instance();
// Chooses the screen profile ("QVGA" or "VGA") for the next dialogs.
void UseProfile(const char* profile);

// Wide text in the device's code page, and back.
std::string ToDevice(const std::u16string& text);
std::u16string FromDevice(const std::string& bytes);
std::u16string FromUtf8(const std::string& text);

// Texts of the recorded message boxes, in order; each checked to be an
// error box with the caption "エラー" and one OK button.
std::vector<std::u16string> MessageTexts();

// The one QR symbol on the grabbed screen.
std::optional<std::string> DecodeScreen(const testctl::ScreenImage& screen);

// Pixels of the screen that differ from the 1-bit image placed at (x, y).
int Mismatches(const testctl::ScreenImage& screen, int x, int y, const testsupport::GreyImage& image);
// Pixels of the rectangle that are not white.
int NonWhite(const testctl::ScreenImage& screen, int left, int top, int right, int bottom);

// Whether a file exists at the host path; its bytes.
bool Exists(const std::string& path);
std::string ReadBytes(const std::string& path);

}  // namespace phonetest
