// Resource look-up in a module instance made from a resource table.
#include <gtest/gtest.h>

#include "app/platform/windows.h"
#include "tests/app/platform/test_resources.h"

namespace {

using testres::Bytes;

// Builds one string block of 16 slots, each a length word followed by its characters, with no
// closing zero. Missing strings become a lone zero word: {"", "x"} gives 0, 1, 'x' and 14 more
// zeros, 17 words in all.
Bytes StringBlock(std::vector<std::u16string> strings) {
    Bytes b;
    strings.resize(16);
    for (const std::u16string& s : strings) {
        testres::PutWord(b, uint16_t(s.size()));
        for (char16_t c : s) testres::PutWord(b, c);
    }
    return b;
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        // A string's number picks its block as id / 16 + 1 and its slot as id % 16. These four are
        // strings 0 to 3, and "seventeen" below is 17: block 2, slot 1.
        block1_ = StringBlock({u"", u"Квадрикс", u"", u"x"});
        block2_ = StringBlock({u"", u"seventeen"});
        marker_ = {1, 0};
        const ResourceEntry entries[] = {
            {RT_STRING, MAKEINTRESOURCEW(1), block1_.data(), DWORD(block1_.size())},
            {RT_STRING, MAKEINTRESOURCEW(2), block2_.data(), DWORD(block2_.size())},
            {u"CEUX", u"HI_RES_AWARE", marker_.data(), DWORD(marker_.size())},
        };
        instance_ = CreateModuleInstance(entries, 3);
        // The instance keeps a copy of the table, not of the bytes.
    }
    // These must live as long as the instance is used, because look-ups return pointers into them.
    Bytes block1_, block2_, marker_;
    HINSTANCE instance_ = nullptr;
};

TEST_F(Resources, FindsByNumberAndByNameWithoutCase) {
    HRSRC r = FindResourceW(instance_, u"hi_res_aware", u"ceux");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(instance_, r), 2u);
    // The address is compared, not the contents: locking a resource gives the caller's own bytes
    // and no copy.
    EXPECT_EQ(LockResource(LoadResource(instance_, r)), marker_.data());
    EXPECT_NE(FindResourceW(instance_, MAKEINTRESOURCEW(2), RT_STRING), nullptr);

    EXPECT_EQ(FindResourceW(instance_, MAKEINTRESOURCEW(3), RT_STRING), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    // No entry has this type at all, so the error names the type. Above, the type exists and only
    // the number is unknown.
    EXPECT_EQ(FindResourceW(instance_, MAKEINTRESOURCEW(1), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST_F(Resources, StringsByBlockAndIndex) {
    struct Case {
        UINT id;
        int max;
        int result;
        std::u16string text;
    };
    // Number 40 asks for block 40 / 16 + 1 = 3, which the table does not have; number 2 is a slot
    // of length zero in block 1. Both give 0.
    const Case cases[] = {
        {1, 32, 8, u"Квадрикс"},
        {1, 5, 4, u"Квад"},  // cut to fit with its zero
        {17, 32, 9, u"seventeen"},
        {3, 32, 1, u"x"},
        {2, 32, 0, u""},   // an empty slot is no string
        {40, 32, 0, u""},  // no such block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WCHAR buffer[32];
        // The mark shows that even a result of 0 writes a closing zero, since the text could not
        // compare as empty otherwise.
        buffer[0] = u'#';
        EXPECT_EQ(LoadStringW(instance_, c.id, buffer, c.max), c.result);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    // With a size of 0 the call stores a pointer to the string inside the resource instead of
    // copying it. Nothing ends the text there, so the returned length 8 has to bound it.
    LPCWSTR inPlace = nullptr;
    ASSERT_EQ(LoadStringW(instance_, 1, reinterpret_cast<LPWSTR>(&inPlace), 0), 8);
    EXPECT_EQ(std::u16string(inPlace, 8), u"Квадрикс");
}

TEST_F(Resources, UnusableTemplatesAndMenusFail) {
    const Bytes truncatedMenu = {0, 0, 0x10, 0};  // a popup whose text never ends
    const Bytes extendedDialog = {1, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    Bytes cutDialog = testres::Dialog(WS_POPUP, 0, 10, 10, u"Cut", {{0x80, 1, u"OK", 0, 0, 10, 10, WS_CHILD}});
    cutDialog.resize(cutDialog.size() - 6);  // the control's title never ends
    const ResourceEntry entries[] = {{RT_MENU, MAKEINTRESOURCEW(5), truncatedMenu.data(), DWORD(truncatedMenu.size())},
                                     {RT_DIALOG, MAKEINTRESOURCEW(7), cutDialog.data(), DWORD(cutDialog.size())}};
    HINSTANCE instance = CreateModuleInstance(entries, 2);
    // A dialog that cannot be made gives -1, which a caller can tell from IDOK and from the 0 of a
    // destroyed window.
    EXPECT_EQ(DialogBoxParamW(instance, MAKEINTRESOURCEW(7), nullptr, nullptr, 0), -1);
    EXPECT_EQ(LoadMenuW(instance, MAKEINTRESOURCEW(5)), nullptr);
    // Number 6 is not in the table, so this is a failed look-up, while number 5 is found and then
    // fails to parse. Both come back as null.
    EXPECT_EQ(LoadMenuW(instance, MAKEINTRESOURCEW(6)), nullptr);
    EXPECT_EQ(DialogBoxIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE*>(extendedDialog.data()), nullptr,
                                      nullptr, 0),
              -1);
    EXPECT_EQ(DialogBoxIndirectParamW(instance, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(LoadBitmapW(instance, MAKEINTRESOURCEW(1)), nullptr);
}

}  // namespace
