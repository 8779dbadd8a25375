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

// The image views' own ids (bars, cursors, commands, context menus 318 and 319).
#include "editor/editor_res.h"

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

// Bars of the main frame and their resources.
#define ID_STANDARD_TOOLBAR 32876
#define ID_OPERATIONS_TOOLBAR 32877
#define ID_TOOLS_TOOLBAR 32878
#define ID_MAIN_STATUS_BAR 32880
#define ID_WORKFLOW_BAR 385
#define IDD_WORKFLOW_BAR 385
#define IDR_TOOLS_TOOLBAR 145
#define IDR_OPERATIONS_TOOLBAR 294
#define IDR_TOOLBARS_MENU 308
#define IDB_WORKFLOW_NEW 822
#define IDB_WORKFLOW_OPEN 388
#define IDB_WORKFLOW_SEPARATE 820
#define IDB_WORKFLOW_PLACE 821

// Panels, windows and help.
#define ID_VIEW_BRUSHES_PANEL 32873
#define ID_VIEW_PALETTE_PANEL 32874
#define ID_VIEW_INFO_PANEL 32875
#define ID_VIEW_TOOL_OPTIONS_PANEL 32879
#define ID_TOOLS_CUSTOMIZE 32996
#define ID_WINDOWS_DIALOG 32997
#define ID_HELP_ABOUT_LUMITRAC 32947
#define ID_HELP_ABOUT_PRODUCTS 32866
#define ID_HELP_KEYBOARD_MAP 33053
#define IDD_WINDOWS 27600
#define IDC_WINDOWS_LIST 1000

// The splash and products pictures and the splash's texts.
#define IDB_SPLASH 354
#define IDB_PRODUCTS 355
#define IDS_SPLASH_VERSION 56682
#define IDS_SPLASH_BUILD 56174

// The progress dialog.
#define IDD_STATUS 27439
#define IDC_STATUS_STOP 1300
#define IDC_STATUS_PERCENT 1301
#define IDC_STATUS_TEXT 1302
#define IDC_STATUS_BAR 1303

// Status-bar panes of font windows.
#define IDS_PANE_FONT_1 22022
#define IDS_PANE_FONT_2 22023
#define IDS_PANE_FONT_3 22036

// Strings.
#define IDS_IMAGE_FRAME_CAPTION 245
#define IDS_CANNOT_READ_FILE 51542
#define IDS_PROGRAM_TITLE 51566
#define IDS_ALL_READABLE_FILES 51578
#define IDS_COLOR_FONT_NOTICE 51733

// The Brushes panel.
#define IDD_BRUSHES 27430
#define IDC_BRUSH_REMOVE 1222
#define IDC_BRUSH_ADD 1235
#define IDC_BRUSH_ACCEPT 1236
#define IDC_BRUSH_SPACER 1237
#define IDC_BRUSH_CHART 1238
#define IDC_BRUSH_DIAMETER_SLIDER 1264
#define IDC_BRUSH_HARDNESS_SLIDER 1265
#define IDC_BRUSH_EXPAND 1309
#define IDC_BRUSH_SEPARATOR_TOP 1310
#define IDC_BRUSH_SEPARATOR_BOTTOM 1311
#define IDC_BRUSH_SAMPLE 1312
#define IDC_BRUSH_RUNNING 1313
#define IDC_BRUSH_DIAMETER 1315
#define IDC_BRUSH_HARDNESS 1316
#define IDC_BRUSH_ROUNDNESS 1318
#define IDC_BRUSH_ANGLE 1319
#define IDB_BRUSH_ADD 360
#define IDB_BRUSH_REMOVE 362
#define IDB_BRUSH_COLLAPSED 604
#define IDB_BRUSH_EXPANDED 605
#define IDB_BRUSH_ACCEPT 809

// The Palette panel.
#define IDD_PALETTE 27428
#define IDC_PALETTE_NAME 1203
#define IDC_PALETTE_VIEW 1215
#define IDC_PALETTE_SWATCH_BUTTON 1221
#define IDC_PALETTE_BUTTON 1222
#define IDB_PALETTE_SWATCHES 786
#define IDB_PALETTE_CHOOSER 787

// The Info panel.
#define IDD_COLOR_INFO 27429
#define IDC_INFO_COLOR_ICON 1204
#define IDC_INFO_RED_MARK 1205
#define IDC_INFO_GREEN_MARK 1206
#define IDC_INFO_BLUE_MARK 1207
#define IDC_INFO_POSITION_ICON 1208
#define IDC_INFO_Y_MARK 1209
#define IDC_INFO_X_MARK 1210
#define IDC_INFO_SIZE_ICON 1211
#define IDC_INFO_W_MARK 1212
#define IDC_INFO_H_MARK 1213
#define IDC_INFO_ALPHA_ICON 1214
#define IDC_INFO_ALPHA_MARK 1215
#define IDC_INFO_RED 1216
#define IDC_INFO_GREEN 1217
#define IDC_INFO_BLUE 1218
#define IDC_INFO_X 1219
#define IDC_INFO_Y 1220
#define IDC_INFO_W 1221
#define IDC_INFO_H 1222
#define IDC_INFO_ALPHA 1223
#define IDC_INFO_DARK_ICON 1224
#define IDC_INFO_DARK_MARK 1225
#define IDC_INFO_DARKNESS 1226
