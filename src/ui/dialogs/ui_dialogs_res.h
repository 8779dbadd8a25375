// Resource ids of the dialogs of this library. The resource compiler reads the #define lines;
// the program's own id header includes this one, so both use the same numbers.
#pragma once

// Message dialog and its variant with a check box under the question.
#define IDD_MESSAGE 555
#define IDD_MESSAGE_CHECK 1482
#define IDC_MSG_ICON 1317
#define IDC_MSG_TEXT 1413
#define IDC_MSG_QUESTION 1526
#define IDC_MSG_CHECK1 1759
#define IDC_MSG_CHECK2 1760
#define IDC_YES_FOR_ALL 6

// Message pictures.
#define IDI_ATTENTION 315
#define IDI_INFORMATION 426
#define IDI_QUESTION 427
#define IDI_STOP 428

// Cursors of a drag between windows: over a window that takes the drop, and over one that
// does not.
#define IDC_DRAG_ACCEPT 20001
#define IDC_DRAG_REFUSE 20002

// The sliders of the parameter dialogs: the track and the thumb.
#define IDB_SLIDER_TRACK 375
#define IDB_SLIDER_THUMB 376

// The eyedropper beside a colour control: its drag cursor and its icons.
#define IDC_EYEDROPPER 161
#define IDI_EYEDROPPER 416
#define IDI_EYEDROPPER_DISABLED 415

// Check box cells, two by two of 13x13: unchecked and checked, enabled above and disabled below.
#define IDB_CHECK_CELLS 20010

// The rotate-measuring button: its drag cursor and its icons (disabled, normal).
#define IDC_LEVEL 422
#define IDI_LEVEL_DISABLED 420
#define IDI_LEVEL 421

// The preview's cursors: plain, showing the source (Alt) and comparing (Ctrl).
#define IDC_PREVIEW_HAND 284
#define IDC_PREVIEW_SOURCE 148
#define IDC_PREVIEW_COMPARE 151

// The controls of the dialogs: the numeric edit's popup button, the font combo's font-type
// icons, a list header's divider cursors (a hidden column's divider splits), the splitter
// bar's cursors and the link's hand.
#define IDB_NUMERIC_POPUP 374
#define IDB_FONT_TYPES 200
#define IDC_HEADER_DIVIDER 131
#define IDC_HEADER_DIVIDER_SPLIT 132
#define IDC_SPLIT_COLUMNS 310
#define IDC_SPLIT_ROWS 5140
#define IDC_LINK_HAND 485
