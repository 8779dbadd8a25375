// Window messages, notification codes, command ids, styles and key codes with the numbers the
// program was written against. The program stores and compares these numbers (private
// messages start at WM_USER, commands keep 57600 and up), so they are kept as they were.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/geometry.h"

namespace plat {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint16_t LOWORD(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t HIWORD(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(uint32_t lo, uint32_t hi) { return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16); }
constexpr LPARAM MAKELPARAM(uint32_t lo, uint32_t hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// A client point packed as the mouse messages carry it: signed 16-bit x low, y high.
constexpr LPARAM PointToLParam(Point p) {
  return MAKELPARAM(static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y));
}
constexpr Point PointFromLParam(LPARAM l) {
  return {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l))),
          static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l)))};
}

// Messages.
inline constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C, WM_SETCURSOR = 0x0020,
  WM_MOUSEACTIVATE = 0x0021, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_SETFONT = 0x0030,
  WM_GETFONT = 0x0031, WM_NOTIFY = 0x004E, WM_CONTEXTMENU = 0x007B, WM_NCDESTROY = 0x0082,
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
  WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F,
  WM_ENTERIDLE = 0x0121, WM_CTLCOLOR = 0x0019, WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133,
  WM_CTLCOLORLISTBOX = 0x0134, WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137,
  WM_CTLCOLORSTATIC = 0x0138,
  WM_MOUSEMOVE = 0x0200, WM_MOVING = 0x0216, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_PARENTNOTIFY = 0x0210,
  WM_MDIACTIVATE = 0x0222, WM_CAPTURECHANGED = 0x0215, WM_DROPFILES = 0x0233, WM_MOUSELEAVE = 0x02A3,
  WM_DDE_ACK = 0x03E4, WM_DDE_EXECUTE = 0x03E8,
  WM_USER = 0x0400, WM_APP = 0x8000,
  // A control's own copy of a message its parent did not take (the framework's reflection).
  WM_REFLECT_BASE = 0xBC00,
  // The framework's private messages.
  WM_SIZEPARENT = 0x0361, WM_SETMESSAGESTRING = 0x0362, WM_IDLEUPDATECMDUI = 0x0363,
  WM_INITIALUPDATE = 0x0364, WM_KICKIDLE = 0x036A;

// What a reflected WM_CTLCOLOR carries in lParam: the kind of control asking.
inline constexpr uint32_t CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4,
  CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;

// WM_SIZE kinds, WM_ACTIVATE states and ShowWindow commands.
inline constexpr uint32_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
inline constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
inline constexpr int32_t SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3,
  SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9;

// Mouse-message key flags.
inline constexpr uint32_t MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10;

// Virtual keys.
inline constexpr uint32_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
  VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
  VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
  VK_DELETE = 0x2E, VK_HELP = 0x2F, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE;

// Window styles.
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_TABSTOP = 0x00010000, WS_MAXIMIZEBOX = 0x00010000, WS_GROUP = 0x00020000,
  WS_MINIMIZEBOX = 0x00020000, WS_THICKFRAME = 0x00040000, WS_SYSMENU = 0x00080000, WS_HSCROLL = 0x00100000,
  WS_VSCROLL = 0x00200000, WS_DLGFRAME = 0x00400000, WS_BORDER = 0x00800000, WS_CAPTION = 0x00C00000,
  WS_MAXIMIZE = 0x01000000, WS_CLIPCHILDREN = 0x02000000, WS_CLIPSIBLINGS = 0x04000000,
  WS_DISABLED = 0x08000000, WS_VISIBLE = 0x10000000, WS_MINIMIZE = 0x20000000, WS_CHILD = 0x40000000,
  WS_POPUP = 0x80000000,
  WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr uint32_t WS_EX_DLGMODALFRAME = 0x0001, WS_EX_TOPMOST = 0x0008, WS_EX_ACCEPTFILES = 0x0010,
  WS_EX_TOOLWINDOW = 0x0080, WS_EX_WINDOWEDGE = 0x0100, WS_EX_CLIENTEDGE = 0x0200, WS_EX_STATICEDGE = 0x20000;
// Dialog styles.
inline constexpr uint32_t DS_MODALFRAME = 0x80, DS_SETFONT = 0x40, DS_CENTER = 0x0800, DS_CONTROL = 0x0400;

// Check state of a button: BM_GETCHECK answers it, BM_SETCHECK takes it in wParam.
inline constexpr uint32_t BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1;
// The pushed look (BM_SETSTATE wParam 1 or 0; BM_GETSTATE answers BST_PUSHED while pushed) and
// the push or default push style (BM_SETSTYLE wParam the style, lParam redraw).
inline constexpr uint32_t BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3, BM_SETSTYLE = 0x00F4;
inline constexpr uint32_t BST_PUSHED = 0x0004;

// Control styles.
inline constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4,
  BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB,
  BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20, BS_ICON = 0x40, BS_BITMAP = 0x80, BS_PUSHLIKE = 0x1000,
  BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000, BS_FLAT = 0x8000;
inline constexpr uint32_t ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8, ES_LOWERCASE = 0x10,
  ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_NOHIDESEL = 0x100, ES_READONLY = 0x800,
  ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
inline constexpr uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4, SS_GRAYRECT = 0x5,
  SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8, SS_WHITEFRAME = 0x9, SS_SIMPLE = 0xB,
  SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD, SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11,
  SS_ETCHEDFRAME = 0x12, SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
  SS_SUNKEN = 0x1000;
inline constexpr uint32_t CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
  CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200;
inline constexpr uint32_t LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_MULTIPLESEL = 0x8, LBS_OWNERDRAWFIXED = 0x10,
  LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40, LBS_NOINTEGRALHEIGHT = 0x100,
  LBS_EXTENDEDSEL = 0x800, LBS_STANDARD = 0xA00003;
inline constexpr uint32_t SBS_HORZ = 0x0, SBS_VERT = 0x1;
inline constexpr uint32_t TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_HORZ = 0x0, TBS_TOP = 0x4, TBS_BOTTOM = 0x0, TBS_BOTH = 0x8,
  TBS_NOTICKS = 0x10;
inline constexpr uint32_t UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8, UDS_AUTOBUDDY = 0x10,
  UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
inline constexpr uint32_t TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
  TVS_SHOWSELALWAYS = 0x20;
inline constexpr uint32_t LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
  LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_EDITLABELS = 0x200, LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr uint32_t TBSTYLE_BUTTON = 0x0, TBSTYLE_SEP = 0x1, TBSTYLE_CHECK = 0x2, TBSTYLE_GROUP = 0x4,
  TBSTYLE_FLAT = 0x800;
inline constexpr uint32_t TBSTATE_CHECKED = 0x1, TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8;

// Control notifications, sent to the parent with WM_COMMAND (code in the high word of wParam).
inline constexpr uint32_t BN_CLICKED = 0, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;
inline constexpr uint32_t EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400, EN_MAXTEXT = 0x501;
inline constexpr uint32_t CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
  CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
inline constexpr uint32_t LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;
inline constexpr uint32_t STN_CLICKED = 0, STN_DBLCLK = 1;

// WM_NOTIFY codes (negative numbers as the controls send them).
inline constexpr int32_t NM_CLICK = -2;
inline constexpr int32_t NM_DBLCLK = -3;
inline constexpr int32_t NM_RETURN = -4;
inline constexpr int32_t NM_RCLICK = -5;
inline constexpr int32_t NM_SETFOCUS = -7;
inline constexpr int32_t NM_KILLFOCUS = -8;
inline constexpr int32_t LVN_ITEMCHANGED = -101;
inline constexpr int32_t LVN_COLUMNCLICK = -108;
inline constexpr int32_t LVN_BEGINLABELEDIT = -105;
inline constexpr int32_t LVN_ENDLABELEDIT = -106;
inline constexpr int32_t LVN_KEYDOWN = -155;
inline constexpr int32_t HDN_ITEMCHANGED = -301;
inline constexpr int32_t HDN_ITEMCLICK = -302;
inline constexpr int32_t HDN_DIVIDERDBLCLICK = -305;
inline constexpr int32_t HDN_BEGINTRACK = -306;
inline constexpr int32_t HDN_ENDTRACK = -307;
inline constexpr int32_t TVN_SELCHANGED = -402;
inline constexpr int32_t TVN_ITEMEXPANDED = -406;
inline constexpr int32_t TVN_KEYDOWN = -412;
inline constexpr int32_t TBN_DROPDOWN = -710;
inline constexpr int32_t UDN_DELTAPOS = -722;
inline constexpr int32_t TTN_NEEDTEXT = -520, TTN_NEEDTEXTW = -530;

// Scroll codes of WM_HSCROLL and WM_VSCROLL (scroll bars and trackbars share them).
inline constexpr uint32_t SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
  SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
inline constexpr uint32_t TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5,
  TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;
inline constexpr uint32_t SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;

// Dialog results and control ids of the standard buttons.
inline constexpr int32_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
inline constexpr uint32_t IDC_STATIC = 0xFFFF;

// Message-box styles.
inline constexpr uint32_t MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02, MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04,
  MB_RETRYCANCEL = 0x05, MB_TYPEMASK = 0x0F, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;

// Commands of the framework that the program keeps.
inline constexpr uint32_t ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_CLOSE = 57602, ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604, ID_FILE_MRU_FILE1 = 57616, ID_FILE_MRU_LAST = 57631, ID_EDIT_CLEAR = 57632,
  ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637, ID_EDIT_SELECT_ALL = 57642,
  ID_EDIT_UNDO = 57643, ID_EDIT_REDO = 57644, ID_WINDOW_NEW = 57648, ID_WINDOW_ARRANGE = 57649,
  ID_WINDOW_CASCADE = 57650, ID_WINDOW_TILE_HORZ = 57651, ID_WINDOW_TILE_VERT = 57652, ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665, ID_HELP = 57670, ID_NEXT_PANE = 57680, ID_PREV_PANE = 57681,
  ID_SEPARATOR = 0, ID_INDICATOR_CAPS = 59137, ID_INDICATOR_NUM = 59138, ID_INDICATOR_SCRL = 59139,
  ID_VIEW_TOOLBAR = 59392, ID_VIEW_STATUS_BAR = 59393, AFX_IDW_PANE_FIRST = 59648,
  AFX_IDW_STATUS_BAR = 59393, AFX_IDW_TOOLBAR = 59392;

// Framework prompts for fields that do not parse.
inline constexpr uint32_t AFX_IDP_PARSE_INT = 0xF110, AFX_IDP_PARSE_REAL = 0xF111, AFX_IDP_PARSE_INT_RANGE = 0xF112,
  AFX_IDP_PARSE_REAL_RANGE = 0xF113, AFX_IDP_PARSE_STRING_SIZE = 0xF114, AFX_IDP_PARSE_RADIO_BUTTON = 0xF115,
  AFX_IDP_PARSE_BYTE = 0xF116, AFX_IDP_PARSE_UINT = 0xF117;

// A message number for a name, the same for the same name (letter case aside) for the
// process's life, from 0xC000 up; 0 for an empty name.
uint32_t RegisterWindowMessage(std::string_view name);

// Standard clipboard formats; registered names take numbers from 0xC000 up.
inline constexpr uint32_t CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8, CF_UNICODETEXT = 13, CF_HDROP = 15;

}  // namespace plat
