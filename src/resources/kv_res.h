// Resource ids of the program: dialogs, controls, menus, toolbars, pictures and strings. The
// resource compiler reads the #define lines; code includes this file for the same numbers.
#pragma once

// Main frame: its menu, toolbar, accelerators and title share one id.
#define IDR_MAINFRAME 120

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

// Commands of the application and the main frame.
#define ID_APP_OPTIONS 32771
#define ID_FILE_NEW_IMAGE 32891
#define ID_WINDOW_CLOSE_ALL 32900
#define ID_HELP_ABOUT_PROGRAM 32947

// Strings.
#define IDS_PROGRAM_TITLE 51566
