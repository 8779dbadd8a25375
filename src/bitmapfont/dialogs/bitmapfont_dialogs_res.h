// Resource ids of the bitmap font commands' dialogs. The resource compiler reads the #define
// lines.
#pragma once

// The metrics import's options and report.
#define IDD_METRICS_OPTIONS 191
#define IDC_METRICS_REPORT 1228
#define IDC_METRICS_WIDTHS 1235
#define IDC_METRICS_KERNING 1236
#define IDC_METRICS_TOLERANCE 1301

// Automatic kerning.
#define IDD_AUTO_KERNING 192
#define IDC_KERN_UNIT 1240
#define IDC_KERN_FACTOR_MODE 1241
#define IDC_KERN_MODE 1243
#define IDC_KERN_FACTOR 1609
#define IDC_KERN_UNIT_VALUE 1606
#define IDC_KERN_REMOVE_FIRST 1703
#define IDC_KERN_VALUE_A 1706
#define IDC_KERN_VALUE_B 1707
#define IDC_KERN_FILE 1708

// The preview's sample text.
#define IDD_PREVIEW_TEXT 402
#define IDC_PREVIEW_TEXT 1806
#define IDC_PREVIEW_OPEN 1232

// A project's missing font file.
#define IDD_LOCATE_FILE 414
#define IDC_LOCATE_PATH 1315
