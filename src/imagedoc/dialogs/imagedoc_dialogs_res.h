// Resource ids of the image documents' dialogs.
#pragma once

#define IDD_NEW_IMAGE 27490
#define IDD_OPEN_IMAGE_SIZE 27491

// The colour-mode controls shared with Change Color Mode.
#define IDC_COLOR_MODE 1233
#define IDC_COLOR_DEPTH 1239
#define IDC_COLOR_DEPTH_LABEL 1228
#define IDC_COLOR_TABLE 1236
#define IDC_COLOR_TABLE_LABEL 1231
// Black-and-white conversion, in the dialogs that carry it.
#define IDC_COLOR_METHOD 1243
#define IDC_COLOR_QUALITY_SLIDER 1340
#define IDC_COLOR_QUALITY 1377
#define IDC_COLOR_QUALITY_LABEL 1395
#define IDC_COLOR_THRESHOLD_COLOR 1296
#define IDC_COLOR_THRESHOLD_PICKER 1298

#define IDC_NEW_SIZE_HEADING 1020
#define IDC_NEW_COLOR_HEADING 1021
#define IDC_NEW_WIDTH 1022
#define IDC_NEW_HEIGHT 1023
#define IDC_NEW_LINKED 1024
#define IDC_NEW_CLIPBOARD 1025

// The consoles and the export-problem question.
#define IDD_EXPORT_ERRORS 27433
#define IDD_CHECK_CONSOLE 27434
#define IDD_AUTO_CORRECT 27435
#define IDD_ERRORS_CONSOLE 27436
#define IDC_CONSOLE_SKIP 1209
#define IDC_CONSOLE_TEXT 1315
#define IDC_CONSOLE_ICON 1317

// The scanner's source chooser and the source's own dialog.
#define IDD_SELECT_SOURCE 27492
#define IDD_SCAN_SOURCE 27493
#define IDC_SCAN_SOURCES 1030
#define IDC_SCAN_SOURCE_NAME 1031
#define IDC_SCAN_MODE 1032
#define IDC_SCAN_RESOLUTION 1033
#define IDC_SCAN_STATUS 1034
