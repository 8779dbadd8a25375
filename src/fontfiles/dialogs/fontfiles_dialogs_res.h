// Resource ids of the outline editor export's dialogs. The resource compiler reads the #define
// lines.
#pragma once

// How outlines are obtained.
#define IDD_KV_EXPORT 356
#define IDC_KV_TRACE_MISSING 1093
#define IDC_KV_ALWAYS_TRACE 1250
#define IDC_KV_EXISTING_ONLY 1251
#define IDC_KV_TRACE_OPTIONS 1175
#define IDC_KV_DONT_ASK 1449
#define IDC_KV_DONT_ASK_NOTE 1458

// Which editor font receives the glyphs.
#define IDD_KV_TARGET 27437
#define IDC_KV_TARGET_LABEL 1196
#define IDC_KV_TARGET 1197

// The question that offers a KGX file when the editor cannot take the font. The program's
// message dialog fills it: its parts carry the ids of that dialog's parts.
#define IDD_KV_SAVE_KGX 27484
#define IDC_KV_MSG_ICON 1317
#define IDC_KV_MSG_TEXT 1413
#define IDC_KV_MSG_QUESTION 1526
#define IDC_KV_YES_FOR_ALL 6
