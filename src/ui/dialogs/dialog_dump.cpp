/*
 * Turns the dialogs named in a resource header into resource-description text. DumpDialogResources
 * reads the names, then runs each dialog modally; its OnInitDialog writes it out through
 * DumpDialog and ends it. The shared DialogDumpState gathers combo box items across all these
 * dialogs, because the menus are written after the last one. A menu's number follows from the
 * order in which the combo boxes were met, so that order must not change between the two steps.
 */
#include "ui/dialogs/dialog_dump.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/ui/controls.h"

using namespace plat;

namespace {

// Scales by 10/8 and shifts by 70/8, in integer arithmetic: 0 gives 8 and 100 gives 1070 / 8 =
// 133. The shift cancels out when two results are subtracted, here 125.
int32_t Convert(int32_t v) { return (v * 10 + 70) / 8; }

std::string Q(std::string_view text) {
  std::string out(1, '"');
  out.append(text);
  out += '"';
  return out;
}

// Line breaks as "\r", no ampersands (the target format marks no mnemonics), backslashes and
// quotes escaped; at most 2047 characters.
std::string Escaped(std::string_view text, bool keepAmpersands = false) {
  std::string out;
  // The limit counts characters before escaping, so the result can be longer: 2047 quotes become
  // 4094 characters.
  for (char c : text.substr(0, 2047)) {
    if (c == '\n' || c == '\r') out += "\\r";
    else if (c == '&' && !keepAmpersands) continue;
    else if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

// The values index kKindNames, so both lists must keep the same order.
enum Kind : int32_t {
  kStaticText, kIconControl, kPictureControl, kEditText, kPushButton, kCheckBox, kRadioButton, kListBox,
  kPopupButton, kSeparatorLine, kTextGroupBox
};
constexpr const char* kKindNames[] = {"StaticText", "IconControl",  "PictureControl", "EditText",
                                      "PushButton", "CheckBox",     "RadioButton",    "CFIListBox",
                                      "PopupButton", "SeparatorLine", "TextGroupBox "};

// GetWindowRect answers in screen coordinates; the dump needs them relative to the dialog's client
// area.
Rect ChildRect(Wnd& dialog, Wnd& child) {
  Rect r = child.GetWindowRect();
  dialog.ScreenToClient(r);
  return r;
}

}  // namespace

// The three fixed ids are answered before the table is searched, so a header name defined as 1 or
// 2 does not replace them.
std::string DialogIdName(const DialogDumpState& state, int32_t id) {
  if (id == 0) return "0";
  if (id == 1) return "IDOK";
  if (id == 2) return "IDCANCEL";
  for (const auto& [name, value] : state.names) {
    if (value == id) return name;
  }
  return {};
}

void ReadDialogNames(std::istream& header, DialogDumpState& state) {
  std::string line;
  while (std::getline(header, line)) {
    if (line.size() > 511) continue;
    std::istringstream words(line);
    std::string define, name, value;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (!(words >> define >> name >> value) || define != "#define" || name.rfind("IDD_", 0) != 0) continue;
    size_t used = 0;
    int32_t id = 0;
    // stoi throws both for text that is no number and for one out of range; either way the line is
    // skipped.
    try {
      id = std::stoi(value, &used, 10);
    } catch (const std::exception&) {
      continue;
    }
    // Rejects values with something after the digits: "0x81" stops at the x with 1 of 4 characters
    // used.
    if (used != value.size()) continue;
    state.names.emplace_back(name, id);
  }
}

void DumpDialog(std::ostream& out, int32_t id, Wnd& dialog, DialogDumpState& state) {
  const std::string name = DialogIdName(state, id);
  const Rect client = dialog.GetClientRect();
  // The corners are converted first and subtracted afterwards, so the shift in Convert drops out
  // of the size: a client width of 200 gives 258 - 8 = 250.
  const int32_t L = Convert(client.left), T = Convert(client.top), R = Convert(client.right), B = Convert(client.bottom);
  const int32_t W = R - L, H = B - T;
  // Cut before Escaped runs, so the cut cannot split an escape sequence.
  const std::string title = dialog.GetWindowText().substr(0, 511);

  // The bounds are written as top, left, bottom, right, with the window placed at 200, 200.
  out << "resource 'WIND'(" << name << "){\n"
      << "  {" << 200 << ", " << 200 << ", " << (H + 200) << ", " << (W + 200) << "},\n"
      << "  movableDBoxProc,\n  invisible,\n  noGoAway,\n  0,\n"
      << "  " << Q(Escaped(title)) << ",\n  noAutoCenter\n};\n\n";

  out << "Resource 'PPob' (" << name << "){{\n"
      << " ObjectData { DialogBox {" << name
      << ", modal, noCloseBox, hasTitleBar, noResize, noSizeBox, noZoom, hasShowNew, enabled, hasTarget, "
         "noGetSelectClick, noHideOnSuspend, hasDelaySelect, noEraseOnUpdate,\n"
      << "    " << W << ", " << H << ", " << W << ", " << H << ", " << W << ", " << H << ", 0, -1, -1}},\n"
      << " BeginSubs {},\n"
      << "    ObjectData {WindowThemeAttachment {any,execute,hasOwner,activeDialog,inactiveDialog,activeDialog,"
         "inactiveDialog}},\n";

  // OK and Cancel change places: the target format orders them the other way round.
  const std::vector<Wnd*> children = dialog.Children();
  // Both rectangles must be known before the first child is written, hence a pass of its own. With
  // only one of the two buttons present, nothing is swapped.
  const Wnd* ok = nullptr;
  const Wnd* cancel = nullptr;
  Rect okRect, cancelRect;
  for (Wnd* child : children) {
    if (child->GetDlgCtrlID() == 1) ok = child, okRect = ChildRect(dialog, *child);
    if (child->GetDlgCtrlID() == 2) cancel = child, cancelRect = ChildRect(dialog, *child);
  }
  const bool swap = ok && cancel;

  std::vector<int32_t> ids;
  for (Wnd* child : children) {
    Rect r = ChildRect(dialog, *child);
    if (swap && child == ok) r = cancelRect;
    else if (swap && child == cancel) r = okRect;
    const uint32_t style = child->GetStyle();
    const uint32_t low = style & 0xFF;
    int32_t childId = static_cast<int32_t>(child->GetDlgCtrlID());
    // 0xFFFF is the 16-bit form of -1, the usual id of static controls. As 0 it stays out of the
    // id list below.
    if (childId == 0xFFFF) childId = 0;
    int32_t left = Convert(r.left), top = Convert(r.top), right = Convert(r.right), bottom = Convert(r.bottom);
    Kind kind = kStaticText;
    switch (child->NativeClass()) {
      case CtlClass::staticText:
        if (low == SS_ICON) {
          kind = kIconControl;
        } else if (low == SS_ETCHEDHORZ) {
          kind = kSeparatorLine;
        } else if (low == SS_ETCHEDFRAME) {
          // The height is compared after conversion. The continue moves on to the next child, so a
          // frame of another height writes no object and adds no id.
          if (bottom - top != 2) continue;
          kind = kSeparatorLine;
          bottom = top + 3;
        }
        break;
      case CtlClass::edit:
        kind = kEditText;
        // The kinds with a fixed height keep their converted top, left and width; only the bottom
        // edge is replaced.
        bottom = top + 23;
        break;
      case CtlClass::button:
        // Codes 0 and 1 are push buttons, 4 and 9 radio buttons, 2, 3, 5 and 6 two- and
        // three-state check boxes. Other codes, such as 7 for a group box, keep kStaticText and
        // are written as plain text.
        if (low <= 1) kind = kPushButton, bottom = top + 20;
        else if (low == 4 || low == 9) kind = kRadioButton, bottom = top + 16;
        else if (low == 2 || low == 3 || low == 5 || low == 6) kind = kCheckBox, bottom = top + 16;
        break;
      case CtlClass::comboBox: {
        kind = kPopupButton;
        auto* combo = dynamic_cast<ComboBox*>(child);
        // Recorded before the items are added, and even when there are none, so each combo box has
        // exactly one start and the menu numbers stay in step.
        state.comboStarts.push_back(static_cast<int32_t>(state.comboItems.size()));
        for (int32_t i = 0, n = combo ? combo->GetCount() : 0; i < n; ++i) state.comboItems.push_back(combo->GetLBText(i));
        break;
      }
      case CtlClass::listBox: kind = kListBox; break;
      default: break;
    }
    if (childId != 0) ids.push_back(childId);
    const std::string text = Escaped(child->GetWindowText());

    out << "    ObjectData {" << kKindNames[kind] << " {" << childId << ", {" << (right - left) << ", " << (bottom - top)
        << "}, visible , " << (child->IsWindowEnabled() ? "enabled, " : "disabled, ")
        << "unbound, unbound, unbound, unbound, " << left << ", " << top << ", 0,\n"
        << "      defaultSuperView";
    switch (kind) {
      case kStaticText:
        // The class is tested too, because other controls end up as kStaticText and their low
        // style byte does not mean alignment.
        out << (low == SS_RIGHT && child->NativeClass() == CtlClass::staticText ? ", useAppRightFont, " : ", useAppFont, ")
            << Q(text) << "}},\n";
        break;
      case kIconControl: out << ", " << childId << ", " << 128 << ", cicn, noTracking, none}},\n"; break;
      case kEditText: {
        const auto* edit = dynamic_cast<const Edit*>(child);
        out << ", " << childId << ", regular, useAppFont, " << Q("") << ", " << (edit ? edit->GetLimitText() : 0)
            << ", hasBox, noWordWrap, noAutoScroll, noTextBuffering, noOutlineHilite, noInlineInput, noTextServices, "
               "noFilter}},\n";
        break;
      }
      case kPushButton:
        out << ", " << childId << ", 0, textOnly, " << (childId == 1 || childId == 2 ? "useSystemFont" : "useAppFont")
            << ", " << Q(text) << ", notDefault}},\n";
        break;
      case kCheckBox: out << ", " << childId << ", unchecked, useAppFont, " << Q(text) << "}},\n"; break;
      case kRadioButton: out << ", " << childId << ", off, useAppFont, " << Q(text) << "}},\n"; break;
      case kListBox:
        out << ", noHorizScroll, hasVertScroll, noGrowBox, hasFocusBox, " << childId << ", useSystemFont, textList, {}}},\n";
        break;
      case kPopupButton:
        // This combo box's start is already stored, so the first one gets 699 + 1 = 700, the
        // number DumpDialogResources gives its menu.
        out << ", " << childId
            << ", noExtended, noCondensed, noShadow, noOutline, noUnderline, noItalic, noBold, alignLeft, "
            << (699 + static_cast<int32_t>(state.comboStarts.size())) << " , 0, noResMenu, hasFixedWidth, useAppFont, "
            << Q(text) << ", 0, 1}},\n";
        break;
      default: out << "}},\n"; break;
    }
  }
  out << " EndSubs {}\n}};\n\n";
  out << "resource 'RidL' (" << name << ") {{\n";
  for (int32_t childId : ids) out << "  " << childId << ",\n";
  out << "}};\n\n";
}

bool CDialogDump::OnInitDialog() {
  // The base class runs first, so the dump shows the controls as its initialisation left them.
  Dialog::OnInitDialog();
  DumpDialog(out_, static_cast<int32_t>(id_), *this, state_);
  // Ends the modal loop, which lets DoModal return and the next dialog open.
  EndDialog(1);
  return true;
}

bool DumpDialogResources(const std::string& headerPath, const std::string& outputPath) {
  std::ifstream header(headerPath);
  // Tested before the output is opened, since opening that truncates it: an unreadable header
  // leaves an earlier output file intact.
  if (!header) return false;
  // Binary mode keeps the line ends as a bare "\n" on Windows as well.
  std::ofstream out(outputPath, std::ios::binary);
  if (!out) return false;
  out << "#include <Types.r>\n#define\tInclude_User_Template\n#define\tUser_Template_File " << Q("KVCustomTypes.r")
      << "\n#include <PowerPlant.r>\n#include " << Q("TraitsDefs.r") << "\n#include "
      << Q(std::filesystem::path(headerPath).filename().string()) << "\n\n#define IDOK 1\n#define IDCANCEL 2\n\n";
  DialogDumpState state;
  ReadDialogNames(header, state);
  int32_t last = 0;
  for (const auto& [name, id] : state.names) {
    // Only neighbours are compared: ids 101, 101, 102, 101 open 101, 102 and 101 again. As last
    // starts at 0, an id of 0 at the head of the list is passed over too.
    if (id == last) continue;
    last = id;
    CDialogDump dialog(static_cast<uint32_t>(id), out, state);
    dialog.DoModal();
  }
  for (size_t i = 0; i < state.comboStarts.size(); ++i) {
    const int32_t menu = 700 + static_cast<int32_t>(i);
    out << "resource 'MENU' (" << menu << ") {\n  " << menu << ",\n  0,\n  0x7FFFFFFF,\n  enabled,\n  " << Q("") << ", {\n";
    // A menu ends where the next one starts, the last at the end of the items. Starts 0, 3, 3 with
    // 5 items give menu 700 items 0 to 2, menu 701 none and menu 702 items 3 and 4.
    const size_t end = i + 1 < state.comboStarts.size() ? static_cast<size_t>(state.comboStarts[i + 1]) : state.comboItems.size();
    for (size_t k = static_cast<size_t>(state.comboStarts[i]); k < end; ++k)
      out << "   " << Q(Escaped(state.comboItems[k], true)) << ", noIcon, noKey, noMark, plain;\n";
    out << "  }\n};\n\n";
  }
  // Buffered text is written out first, so that a late write error still shows in the result.
  out.flush();
  return static_cast<bool>(out);
}
