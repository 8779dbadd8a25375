// Standard controls on the toolkit's native widgets. Each reports to its parent with
// (control id, code) pairs: WM_COMMAND with the code in the high word of wParam, or WM_NOTIFY
// with an NMHDR. Changes the program makes itself send no selection notifications, as the
// program expects; text set into an edit field sends EN_CHANGE.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/ui/trackbar_model.h"
#include "platform/ui/wnd.h"

namespace plat {

class Picture;

inline constexpr int32_t LB_ERR = -1;
inline constexpr int32_t CB_ERR = -1;

// Static text, pictures and frames.
class Static : public Wnd {
public:
  bool Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id = IDC_STATIC);
  CtlClass NativeClass() const override { return CtlClass::staticText; }
  void SetWindowText(std::string_view text) override;
  // A picture static (SS_ICON, SS_BITMAP) shows the picture; null clears it.
  void SetIcon(const Picture* icon);
  const Picture* GetIcon() const { return icon_; }

private:
  const Picture* icon_ = nullptr;
};

// Push buttons, check boxes, radio buttons and group boxes.
class Button : public Wnd {
public:
  bool Create(std::string_view text, uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::button; }
  void SetWindowText(std::string_view text) override;
  // 0 clear, 1 checked, 2 indeterminate.
  int32_t GetCheck() const;
  void SetCheck(int32_t state);
  uint32_t GetButtonStyle() const { return style_ & BS_TYPEMASK; }
  // Changes push and default push buttons into each other, through BM_SETSTYLE, which a
  // button's own map may change.
  void SetButtonStyle(uint32_t style, bool redraw = true);
  // The pushed look, kept until it is set again (BM_SETSTATE), and BST_PUSHED while it shows.
  void SetState(bool pushed);
  uint32_t GetState() const;
  LRESULT DefWindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
  void SetIcon(const Picture* icon);
  // What a click does: checks an automatic box or radio, then BN_CLICKED.
  void Click();
  // The toolkit reports a click.
  void NativeClicked();

protected:
  void FocusChanged(bool gained) override;
};

class Edit : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::edit; }
  void SetWindowText(std::string_view text) override;
  std::string GetWindowText() const override;
  void LimitText(int32_t chars);  // 0: no limit
  int32_t GetLimitText() const { return limit_; }
  void SetSel(int32_t start, int32_t end, bool noScroll = false);  // (0, -1) selects all
  void GetSel(int32_t& start, int32_t& end) const;
  void ReplaceSel(std::string_view text);
  void SetReadOnly(bool readOnly = true);
  bool GetModify() const;
  void SetModify(bool modified = true);

protected:
  void FocusChanged(bool gained) override;

private:
  int32_t limit_ = 0;
};

// Owner-drawn items of list boxes and combo boxes (LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE,
// CBS_OWNERDRAWFIXED, CBS_OWNERDRAWVARIABLE): the owner measures each item (WM_MEASUREITEM) and
// draws it (WM_DRAWITEM) into a DC over the item's rectangle, the combo box's closed field as
// well (ODS_COMBOBOXEDIT). An owner that does not answer leaves it to the control's own
// MeasureItem and DrawItem.
inline constexpr uint32_t ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
inline constexpr uint32_t ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
inline constexpr uint32_t ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
  ODS_COMBOBOXEDIT = 0x1000;
struct MEASUREITEMSTRUCT {
  uint32_t CtlType = 0;
  uint32_t CtlID = 0;
  uint32_t itemID = 0;
  uint32_t itemWidth = 0;
  uint32_t itemHeight = 0;
  uintptr_t itemData = 0;
};
struct DRAWITEMSTRUCT {
  uint32_t CtlType = 0;
  uint32_t CtlID = 0;
  uint32_t itemID = 0;  // 0xFFFFFFFF: no item (an empty combo box's field)
  uint32_t itemAction = ODA_DRAWENTIRE;
  uint32_t itemState = 0;
  Wnd* hwndItem = nullptr;
  DC* hDC = nullptr;
  Rect rcItem;
  uintptr_t itemData = 0;
};
// Asks the control's owner, then the control itself; answers the item's height.
uint32_t OwnerMeasureItem(Wnd& control, MEASUREITEMSTRUCT& mis);
void OwnerDrawItem(Wnd& control, DRAWITEMSTRUCT& dis);

class ComboBox : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::comboBox; }
  void SetWindowText(std::string_view text) override;
  std::string GetWindowText() const override;
  // Sorted boxes place the string by case-insensitive order; answers its index.
  int32_t AddString(std::string_view text);
  int32_t InsertString(int32_t index, std::string_view text);  // -1 appends
  int32_t DeleteString(int32_t index);  // answers the remaining count, or CB_ERR
  void ResetContent();
  int32_t GetCount() const;
  int32_t GetCurSel() const;
  int32_t SetCurSel(int32_t index);  // -1 clears; answers CB_ERR for an index out of range
  std::string GetLBText(int32_t index) const;
  int32_t GetLBTextLen(int32_t index) const;
  // Case-insensitive prefix (FindString) or whole-text (FindStringExact) search after `start`,
  // wrapping; CB_ERR when none matches. A box with a search of its own replaces them, and
  // the data exchange then searches its way too.
  virtual int32_t FindString(int32_t start, std::string_view text) const;
  virtual int32_t FindStringExact(int32_t start, std::string_view text) const;
  virtual int32_t SelectString(int32_t start, std::string_view text);
  int32_t SetItemData(int32_t index, uintptr_t data);
  uintptr_t GetItemData(int32_t index) const;
  void ShowDropDown(bool show = true);
  bool GetDroppedState() const;
  void LimitText(int32_t chars);
  // The open list is at least this wide; never narrower than the box.
  void SetDroppedWidth(int32_t width);
  int32_t GetDroppedWidth() const;
  // Owner-drawn boxes whose owner does not draw.
  virtual void MeasureItem(MEASUREITEMSTRUCT* mis) { (void)mis; }
  virtual void DrawItem(DRAWITEMSTRUCT* dis) { (void)dis; }

protected:
  void FocusChanged(bool gained) override;
};

class ListBox : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::listBox; }
  int32_t AddString(std::string_view text);
  int32_t InsertString(int32_t index, std::string_view text);
  int32_t DeleteString(int32_t index);
  void ResetContent();
  int32_t GetCount() const;
  int32_t GetCurSel() const;
  int32_t SetCurSel(int32_t index);
  std::string GetText(int32_t index) const;
  int32_t GetTextLen(int32_t index) const;
  // The same searches as the combo box's, LB_ERR when none matches.
  virtual int32_t FindString(int32_t start, std::string_view text) const;
  virtual int32_t FindStringExact(int32_t start, std::string_view text) const;
  virtual int32_t SelectString(int32_t start, std::string_view text);
  int32_t SetItemData(int32_t index, uintptr_t data);
  uintptr_t GetItemData(int32_t index) const;
  // Multiple-selection boxes.
  int32_t GetSel(int32_t index) const;
  int32_t SetSel(int32_t index, bool select = true);  // -1: every item
  int32_t GetSelCount() const;
  std::vector<int32_t> GetSelItems() const;
  int32_t GetTopIndex() const;
  int32_t SetTopIndex(int32_t index);
  // Client rectangle of an item (empty when it is not there), and the item under a client
  // point (LB_ERR for none).
  Rect GetItemRect(int32_t index) const;
  int32_t ItemFromPoint(Point client) const;

  virtual void MeasureItem(MEASUREITEMSTRUCT* mis) { (void)mis; }
  virtual void DrawItem(DRAWITEMSTRUCT* dis) { (void)dis; }

protected:
  void FocusChanged(bool gained) override;
};

// A scroll bar control: the parent gets WM_HSCROLL or WM_VSCROLL with the scroll code and
// moves the thumb itself with SetScrollPos, except while the user drags it.
class ScrollBar : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::scrollBar; }
  bool SetScrollInfo(const ScrollInfo& info, bool redraw = true);
  ScrollInfo GetScrollInfo() const { return model_.Info(); }
  int32_t SetScrollPos(int32_t pos, bool redraw = true);  // answers the previous position
  int32_t GetScrollPos() const { return model_.Info().pos; }
  void SetScrollRange(int32_t min, int32_t max, bool redraw = true);
  bool IsVertical() const { return (style_ & SBS_VERT) != 0; }
  // What the user's action sends; also used by the toolkit side.
  void UserScroll(uint32_t code, int32_t trackPos = 0);

private:
  friend struct ScrollBarAccess;
  ScrollModel model_;
};

// The common trackbar on a native slider, over the trackbar model.
class SliderCtrl : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::trackbar; }
  TrackbarModel& Model() { return model_; }
  const TrackbarModel& Model() const { return model_; }
  void SetRange(int32_t min, int32_t max, bool redraw = false);
  void GetRange(int32_t& min, int32_t& max) const { min = model_.Min(); max = model_.Max(); }
  int32_t GetPos() const { return model_.Pos(); }
  void SetPos(int32_t pos);
  void SetTicFreq(int32_t freq);
  void SetLineSize(int32_t size) { model_.SetLineSize(size); }
  void SetPageSize(int32_t size) { model_.SetPageSize(size); }
  // A user action: moves by the model's rules and sends WM_HSCROLL or WM_VSCROLL.
  void UserAction(uint32_t code, int32_t trackPos = 0);

protected:
  // The model changed: the native slider follows (a slider the program paints repaints).
  virtual void Sync();

private:
  TrackbarModel model_;
};

// Items of trees are opaque handles; 0 is none. TVI_ROOT, TVI_FIRST and TVI_LAST as the
// program passes them.
using HTREEITEM = uintptr_t;
inline constexpr HTREEITEM TVI_ROOT = static_cast<HTREEITEM>(-0x10000);
inline constexpr HTREEITEM TVI_FIRST = static_cast<HTREEITEM>(-0x0FFFF);
inline constexpr HTREEITEM TVI_LAST = static_cast<HTREEITEM>(-0x0FFFE);
inline constexpr uint32_t TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3;

struct NMTREEVIEW {
  NMHDR hdr;
  uint32_t action = 0;
  HTREEITEM itemOld = 0;
  HTREEITEM itemNew = 0;
};

class TreeCtrl : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::treeView; }
  HTREEITEM InsertItem(std::string_view text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  bool DeleteItem(HTREEITEM item);
  bool DeleteAllItems();
  std::string GetItemText(HTREEITEM item) const;
  bool SetItemText(HTREEITEM item, std::string_view text);
  uintptr_t GetItemData(HTREEITEM item) const;
  bool SetItemData(HTREEITEM item, uintptr_t data);
  HTREEITEM GetRootItem() const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const;
  bool SelectItem(HTREEITEM item);  // sends TVN_SELCHANGED, as the tree does for a program's choice
  bool Expand(HTREEITEM item, uint32_t code);
  uint32_t GetCount() const;

private:
  friend struct TreeAccess;
  bool Valid(HTREEITEM item) const { return items_.count(item) != 0; }
  std::unordered_set<HTREEITEM> items_;
};

inline constexpr uint32_t LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
inline constexpr uint32_t LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
inline constexpr uint32_t LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2;
inline constexpr uint32_t LVS_EX_GRIDLINES = 0x1, LVS_EX_HEADERDRAGDROP = 0x10, LVS_EX_FULLROWSELECT = 0x20;
// A header item the user dragged to another place (after the move here).
inline constexpr int32_t HDN_ENDDRAG = -311;
inline constexpr uint32_t LVS_NOSORTHEADER = 0x8000;

struct NMLISTVIEW {
  NMHDR hdr;
  int32_t item = -1;
  int32_t subItem = 0;
  uint32_t newState = 0;
  uint32_t oldState = 0;
  uint32_t changed = 0;
  Point action;
  uintptr_t param = 0;
};

struct NMHEADER {
  NMHDR hdr;
  int32_t item = -1;
  int32_t button = 0;
  int32_t width = 0;  // the item's width after the change
};

class ListCtrl;

// The header of a report list (or a header standing alone).
class HeaderCtrl : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::header; }
  int32_t GetItemCount() const;
  int32_t InsertItem(int32_t index, std::string_view text, int32_t width, uint32_t format = LVCFMT_LEFT);
  bool DeleteItem(int32_t index);
  int32_t GetItemWidth(int32_t index) const;
  bool SetItemWidth(int32_t index, int32_t width);
  std::string GetItemText(int32_t index) const;
  // The item's rectangle in the header's client coordinates.
  Rect GetItemRect(int32_t index) const;
  // The display order: the item at each position, left to right. Setting it takes only an
  // arrangement of all the items.
  std::vector<int32_t> GetOrderArray() const;
  bool SetOrderArray(const std::vector<int32_t>& order);

private:
  friend class ListCtrl;
  ListCtrl* list_ = nullptr;
};

class ListCtrl : public Wnd {
public:
  ListCtrl();
  ~ListCtrl() override;
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::listView; }
  int32_t InsertColumn(int32_t index, std::string_view heading, uint32_t format = LVCFMT_LEFT, int32_t width = -1);
  bool DeleteColumn(int32_t index);
  int32_t GetColumnWidth(int32_t index) const;
  bool SetColumnWidth(int32_t index, int32_t width);
  int32_t InsertItem(int32_t index, std::string_view text);
  bool SetItemText(int32_t item, int32_t subItem, std::string_view text);
  std::string GetItemText(int32_t item, int32_t subItem) const;
  bool DeleteItem(int32_t item);
  bool DeleteAllItems();
  int32_t GetItemCount() const;
  bool SetItemData(int32_t item, uintptr_t data);
  uintptr_t GetItemData(int32_t item) const;
  uint32_t GetItemState(int32_t item, uint32_t mask) const;
  bool SetItemState(int32_t item, uint32_t state, uint32_t mask);
  int32_t GetNextItem(int32_t start, uint32_t flags) const;
  int32_t GetSelectedCount() const;
  bool EnsureVisible(int32_t item, bool partialOk = false);
  HeaderCtrl* GetHeaderCtrl();
  // Puts a header window of a derived class over the list's header (one not yet created);
  // it then stands for the header everywhere.
  bool SubclassHeader(HeaderCtrl& replacement);
  // Background of the list and of the items' texts.
  void SetBkColor(ColorRef c);
  ColorRef GetBkColor() const { return bkColor_; }
  void SetTextBkColor(ColorRef c);
  ColorRef GetTextBkColor() const { return textBkColor_; }
  // LVS_EX_ styles, kept for the program to read: rows always select whole here, and the
  // toolkit's list draws no grid lines.
  void SetExtendedStyle(uint32_t exStyle);
  uint32_t GetExtendedStyle() const { return exStyleLv_; }
  // The item's rectangle in the list's client coordinates (the whole row).
  Rect GetItemRect(int32_t item) const;
  // Header notifications that the list's own table does not take go on to its parent.
  bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
  friend struct ListCtrlAccess;
  std::unique_ptr<HeaderCtrl> header_;
  HeaderCtrl* headerWnd_ = nullptr;  // the header in use: header_ or its replacement
  std::vector<uint32_t> lastStates_;
  bool quiet_ = false;
  ColorRef bkColor_ = 0xFFFFFF;
  ColorRef textBkColor_ = 0xFFFFFF;
  uint32_t exStyleLv_ = 0;
};

struct TBBUTTON {
  int32_t bitmap = 0;     // index of the picture in the strip; -1 none
  uint32_t strip = 0;     // the strip's bitmap resource when not the bar's own (0)
  uint32_t command = 0;
  uint8_t state = TBSTATE_ENABLED;
  uint8_t style = TBSTYLE_BUTTON;
  std::string text;
};

// A row of buttons that send WM_COMMAND (id, BN_CLICKED) to the owner.
class ToolBarCtrl : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::toolbar; }
  // Vertical or horizontal row.
  void SetVertical(bool vertical);
  // Buttons of `cx` x `cy` pixels cut from a picture strip (the bitmap resource `bitmapId`).
  bool SetBitmap(uint32_t bitmapId, int32_t cx, int32_t cy);
  bool AddButtons(const std::vector<TBBUTTON>& buttons);
  // Before the button at `index`; at the end for an index past the last.
  bool InsertButton(int32_t index, const TBBUTTON& button);
  bool DeleteButton(int32_t index);
  int32_t GetButtonCount() const;
  int32_t CommandToIndex(uint32_t command) const;
  bool GetButton(int32_t index, TBBUTTON& out) const;
  bool EnableButton(uint32_t command, bool enable = true);
  bool CheckButton(uint32_t command, bool check = true);
  bool HideButton(uint32_t command, bool hide = true);
  bool IsButtonEnabled(uint32_t command) const;
  bool IsButtonChecked(uint32_t command) const;
  bool IsButtonHidden(uint32_t command) const;
  uint8_t GetState(uint32_t command) const;
  bool SetState(uint32_t command, uint8_t state);
  // Client rectangle of a button.
  Rect GetItemRect(int32_t index) const;
  // The button (or separator) under a client point, or -1.
  int32_t HitTest(Point client) const;
  // What a click on the button does.
  void PressCommand(uint32_t command);
  // Sets enabled and checked states from the owner's update handlers.
  void UpdateButtons(CmdTarget* target, bool disableIfNoHandler);
  // The size of each button with its border (0 x 0: the toolkit's own).
  void SetButtonSize(int32_t cx, int32_t cy);
  Size GetButtonSize() const { return {buttonCx_, buttonCy_}; }
  Size GetBitmapSize() const { return {cx_, cy_}; }
  uint32_t BitmapId() const { return bitmapId_; }
  // The strip that names the user's own button pictures, and those pictures (null: none),
  // shared by every toolbar; bars made before they are set show them from their next change.
  static constexpr uint32_t kUserImages = 0xFFFFFFFFu;
  static void SetUserImages(std::shared_ptr<const Picture> strip);
  static const Picture* UserImages();
  // The toolkit reports a click on the button at `index`.
  void NativeTriggered(int32_t index);

private:
  friend struct ToolBarAccess;
  void Rebuild();
  std::vector<TBBUTTON> buttons_;
  uint32_t bitmapId_ = 0;
  int32_t cx_ = 16, cy_ = 15;
  int32_t buttonCx_ = 0, buttonCy_ = 0;
};

// The command state of one button of a toolbar control: what the update handler sets goes to
// the button with the command.
class CToolCtrlCmdUI : public CmdUI {
public:
  CToolCtrlCmdUI(uint32_t id, ToolBarCtrl* bar, int32_t index = 0, int32_t count = 0)
      : CmdUI(id), other(bar), index(index), count(count) {}
  void Enable(bool on = true) override;
  // Pressed in above 0; counts as an answer of the handler, so the button is not greyed.
  void SetCheck(int state = 1) override;
  void SetText(const std::string& text) override { (void)text; }

  ToolBarCtrl* other;
  int32_t index;
  int32_t count;
};

class ProgressCtrl : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::progress; }
  void SetRange(int32_t lo, int32_t hi);
  int32_t SetPos(int32_t pos);
  int32_t GetPos() const { return pos_; }

private:
  int32_t lo_ = 0, hi_ = 100, pos_ = 0;
};

// What UDN_DELTAPOS carries: the position and the step about to be taken; a handler that
// answers non-zero refuses the step.
struct NMUPDOWN {
  NMHDR hdr;
  int32_t iPos = 0;
  int32_t iDelta = 0;
};

// The up-down (spin) control: two arrows that step a position through its range. A step asks
// the owner first (UDN_DELTAPOS), then moves, writes the position into the buddy window with
// UDS_SETBUDDYINT, and tells the owner with WM_VSCROLL (WM_HSCROLL with UDS_HORZ),
// SB_THUMBPOSITION and the position, then SB_ENDSCROLL. UDS_ARROWKEYS lets the buddy's up and
// down keys step it; UDS_WRAP wraps at the ends, which otherwise stop it.
class SpinButtonCtrl : public Wnd {
public:
  bool Create(uint32_t style, const Rect& rect, Wnd* parent, uint32_t id);
  CtlClass NativeClass() const override { return CtlClass::upDown; }
  void SetRange32(int32_t lo, int32_t hi);
  void GetRange32(int32_t& lo, int32_t& hi) const { lo = lo_, hi = hi_; }
  int32_t SetPos32(int32_t pos);  // answers the previous position
  int32_t GetPos32() const { return pos_; }
  Wnd* SetBuddy(Wnd* buddy);  // answers the previous one
  Wnd* GetBuddy() const;
  // The user's click on an arrow (+1 up or right, -1 down or left); also the toolkit side's.
  void UserStep(int32_t delta);

private:
  void ShowInBuddy();
  int32_t lo_ = 0, hi_ = 100, pos_ = 0;
  uint64_t buddy_ = 0;  // serial number of the buddy window
};

// Tooltips. TTN_NEEDTEXT asks for a tool's text in a WM_NOTIFY: the handler writes it into
// szText or points lpszText at it. With TTF_IDISHWND in uFlags the tool is a window, which
// idFrom then holds (a Wnd*); otherwise idFrom is the tool's id (a toolbar button's command).
inline constexpr uint32_t TTF_IDISHWND = 0x1, TTF_SUBCLASS = 0x10, TTF_TRACK = 0x20, TTF_ABSOLUTE = 0x80;
inline constexpr uint32_t TTS_ALWAYSTIP = 0x1, TTS_NOPREFIX = 0x2;
// Tooltip delay times.
inline constexpr uint32_t TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3;
struct NMTTDISPINFO {
  NMHDR hdr;
  const char* lpszText = nullptr;
  char szText[80] = {};
  uint32_t uFlags = 0;
  LPARAM lParam = 0;
};
// The text a handler gave (empty when none did).
std::string TipTextOf(const NMTTDISPINFO& info);
// Asks `owner` for a tool's text; `isWindow` when the tool is identified by its window.
std::string AskTipText(Wnd* owner, Wnd* from, uintptr_t id, bool isWindow);

// A tooltip window: tools are windows or rectangles of windows, whose tip shows when the mouse
// rests over them; a tool added without text asks the tooltip's owner each time (TTN_NEEDTEXT).
// A tracking tool (TTF_TRACK) shows only where and while the program says.
class ToolTipCtrl : public Wnd {
public:
  bool Create(Wnd* owner, uint32_t style = TTS_ALWAYSTIP);
  // `rect` in the tool window's client coordinates; null covers the whole window. An empty
  // `text` asks the owner.
  bool AddTool(Wnd* window, std::string_view text = {}, const Rect* rect = nullptr, uintptr_t id = 0,
               uint32_t flags = 0);
  void DelTool(Wnd* window, uintptr_t id = 0);
  void UpdateTipText(std::string_view text, Wnd* window, uintptr_t id = 0);
  void Activate(bool active) { active_ = active; }
  // How long the mouse rests before a tip shows (TTDT_INITIAL), how long it stays up
  // (TTDT_AUTOPOP) and the wait between two tools (TTDT_RESHOW), in milliseconds; -1 gives a
  // time back to the toolkit. TTDT_AUTOMATIC sets all three from one initial time (autopop ten
  // times it, reshow a fifth). Only the time a tip stays up is the control's own: the toolkit
  // waits as long before every tip.
  void SetDelayTime(uint32_t which, int32_t ms);
  int32_t GetDelayTime(uint32_t which) const;
  // A mouse message of a tool's window, which the window hands on: a press takes the tip down.
  void RelayEvent(const Msg& msg);
  // The tool's text now, from its own or from the owner.
  std::string GetToolText(Wnd* window, uintptr_t id = 0);
  // The tip of the tool under a client point of `window`, or nothing.
  std::optional<std::string> TipAt(Wnd* window, Point client);
  // Tracking tools.
  void TrackPosition(Point screen);
  void TrackActivate(bool show, Wnd* window = nullptr, uintptr_t id = 0);
  bool IsTrackShown() const;
  std::string TrackText() const;

private:
  struct Tool {
    uint64_t window;
    uintptr_t id;
    bool wholeWindow;
    Rect rect;
    std::string text;
    uint32_t flags;
  };
  Tool* Find(Wnd* window, uintptr_t id);
  std::vector<Tool> tools_;
  bool active_ = true;
  int32_t delays_[4] = {-1, -1, -1, -1};
  Point trackAt_;
  uint64_t trackWindow_ = 0;
  uintptr_t trackId_ = 0;
};

// Makes the control a template asks for, with its toolkit widget; the caller owns it.
std::unique_ptr<Wnd> CreateTemplateControl(const DlgItemTemplate& item, const Rect& pixels, Wnd* parent);

}  // namespace plat
