// The two menu bars: their bytes read back as a listing, and the menus the
// platform loads from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/resources/program_module.h"
#include "tests/app/resources/resource_reader.h"

namespace {

struct MenuCase {
    const char* name;
    uint16_t id;
    const char* listing;
    // Items per level as the loaded menu must count them: the top level,
    // each popup, and the sub-popup at subPosition of the first popup.
    std::vector<int> popupItems;
    int subPosition;
    int subItems;
    std::vector<UINT> commands;
};

const MenuCase kMenus[] = {
    {"main", IDR_MAIN_MENU,
     R"(Опции >
  32790 Со&здать из файла
  32789 С&оздать из буфера обмена
  -
  32807 &Изменить текущий
  32837 &Сохранить текущий
  32796 &По умолчанию
  -
  Коррекция ошибок >
    32832 &Максимальная
    32833 &Высокая
    32834 &Средняя
    32835 &Низкая
  -
  32793 В&ыход
Справка >
  32791 &О программе
)",
     {10, 1}, 7, 4,
     {32790, 32789, 32807, 32837, 32796, 32832, 32833, 32834, 32835, 32793}},
    {"edit", IDR_EDIT_MENU,
     R"(Опции >
  32799 &Сохранить
  -
  32825 Ш&аблон DoCoMo
  32826 &Шаблон Softbank
Изменить >
  32819 &Отменить
  32811 &Вырезать
  32814 &Копировать
  32813 В&ставить
)",
     {4, 4}, -1, 0, {32799, 32825, 32826}},
};

TEST(MenuResources, ListTheItemsInOrder) {
    for (const MenuCase& c : kMenus) {
        SCOPED_TRACE(c.name);
        auto [data, size] = ResourceBytes(MAKEINTRESOURCEW(c.id), RT_MENU);
        ASSERT_NE(data, nullptr);
        auto listing = resreader::MenuListing(data, size);
        ASSERT_TRUE(listing.has_value()) << "end flags wrong or stray bytes";
        EXPECT_EQ(*listing, c.listing);
    }
}

TEST(MenuResources, LoadIntoOneButtonPerPopupWithNothingCheckedOrGrayed) {
    for (const MenuCase& c : kMenus) {
        SCOPED_TRACE(c.name);
        HMENU bar = LoadMenuW(ProgramModule(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(c.popupItems.size()));
        for (size_t i = 0; i < c.popupItems.size(); ++i) {
            EXPECT_NE(GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION) & MF_POPUP, 0u);
            HMENU popup = GetSubMenu(bar, static_cast<int>(i));
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(GetMenuItemCount(popup), c.popupItems[i]);
        }
        if (c.subPosition >= 0) {
            HMENU levels = GetSubMenu(GetSubMenu(bar, 0), c.subPosition);
            ASSERT_NE(levels, nullptr);
            EXPECT_EQ(GetMenuItemCount(levels), c.subItems);
        }
        // The first popup's menu reaches its own commands by id, those of
        // its sub-popup included, as the enabling and check marks need.
        HMENU first = GetSubMenu(bar, 0);
        for (UINT id : c.commands) {
            UINT state = GetMenuState(first, id, MF_BYCOMMAND);
            ASSERT_NE(state, static_cast<UINT>(-1)) << id;
            EXPECT_EQ(state & (MF_GRAYED | MF_CHECKED), 0u) << id;
        }
        DestroyMenu(bar);
    }
}

}  // namespace
