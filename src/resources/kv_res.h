// Resource ids of the program: dialogs, controls, menus, toolbars, pictures and strings. The
// resource compiler reads the #define lines; code includes this file for the same numbers.
#pragma once

// Main frame: its menu, toolbar, accelerators and title share one id.
#define IDR_MAINFRAME 120

// The ids of the library dialogs the program shows (the message dialog and its pictures).
#include "ui/dialogs/ui_dialogs_res.h"

// The save-or-discard question of a changed document.
#define IDD_SAVE_CLOSE 528
#define IDC_SC_STATEMENT 1183
#define IDC_SC_NAME 1481
#define IDC_SC_QUESTION 1526
#define IDC_SC_SAVE 1900

// About.
#define IDD_ABOUT 100
#define IDC_ABOUT_LIST 1009
#define IDC_ABOUT_GO 1010
#define IDC_ABOUT_EMPTY 1101
#define IDC_ABOUT_VERSION 1102
#define IDC_ABOUT_NOTICE 1103
#define IDC_ABOUT_CONTACT 1104

// Context menus of the image views.
#define IDR_IMAGE_SELECTION_MENU 318
#define IDR_IMAGE_CONTEXT_MENU 319

// Swatch strips of the built-in palettes.
#define IDB_PALETTE_DEFAULT 153
#define IDB_PALETTE_BLACK_WHITE 236
#define IDB_PALETTE_GRAYSCALE 240

// Commands of the application and the main frame.
#define ID_APP_OPTIONS 32771
#define ID_FILE_REVERT 32888
#define ID_FILE_IMPORT 32893
#define ID_TWAIN_SELECT_SOURCE 32894
#define ID_TWAIN_ACQUIRE 32895
#define ID_FILE_NEW_IMAGE 32891
#define ID_WINDOW_CLOSE_ALL 32900

// Bars of the main frame.
#define ID_STANDARD_TOOLBAR 32876
#define ID_MAIN_STATUS_BAR 32880

// Strings.
#define IDS_IMAGE_FRAME_CAPTION 245
#define IDS_CANNOT_READ_FILE 51542
#define IDS_PROGRAM_TITLE 51566
#define IDS_ALL_READABLE_FILES 51578
#define IDS_COLOR_FONT_NOTICE 51733
