// Resource ids of the program: templates, menus, pictures, icon, strings,
// the menu commands and the controls.
#pragma once

#include <cstddef>

#include "app/platform/windows.h"

// Dialog templates.
#define IDD_ABOUT 103
#define IDD_MAIN 105
#define IDD_EDIT 106

// Menu-bar menus.
#define IDR_MAIN_MENU 143
#define IDR_EDIT_MENU 145

// Bitmaps and the icon group.
#define IDB_PLACEHOLDER 142
#define IDB_ABOUT 144
#define IDI_PROGRAM 136

// String table.
#define IDS_TITLE 1

// Main window commands (menu 143).
#define IDM_IMPORT_CLIPBOARD 32789
#define IDM_IMPORT_FILE 32790
#define IDM_ABOUT 32791
#define IDM_EXIT 32793
#define IDM_STORE_DEFAULT 32796
#define IDM_EDIT_CURRENT 32807
#define IDM_LEVEL_H 32832
#define IDM_LEVEL_Q 32833
#define IDM_LEVEL_M 32834
#define IDM_LEVEL_L 32835
#define IDM_SAVE_CURRENT 32837

// Edit window commands (menu 145).
#define IDM_SAVE 32799
#define IDM_CUT 32811
#define IDM_PASTE 32813
#define IDM_COPY 32814
#define IDM_UNDO 32819
#define IDM_TEMPLATE_DOCOMO 32825
#define IDM_TEMPLATE_SOFTBANK 32826

// Controls.
#define IDC_CLOSE 1000
#define IDC_EDIT 1003

// The resource table the program's module instance is made from.
extern const ResourceEntry g_programResources[];
extern const size_t g_programResourceCount;
