/*
 * Turns an accelerator table into readable rows and shows them in a two-column list.
 * KeyboardMapRows walks the table once, spells the keys through AccelKeyText and looks for the
 * command's name in the menu, then in the string table, and at last makes one from the id. The
 * dialog takes finished rows by value and fills its list from them in OnInitDialog, so it shows a
 * snapshot and does not go back to the table or the menu.
 */
#include "platform/ui/keyboard_map.h"

#include <cctype>

#include "platform/core/string_table.h"
#include "platform/ui/frame.h"

namespace plat {

namespace {

std::string VirtualKeyName(uint32_t vk) {
  switch (vk) {
    case VK_BACK: return "Backspace";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    case VK_ADD: return "Num +";
    case VK_SUBTRACT: return "Num -";
    case VK_MULTIPLY: return "Num *";
    case VK_DIVIDE: return "Num /";
    case VK_OEM_PLUS: return "=";
    case VK_OEM_MINUS: return "-";
    case VK_OEM_COMMA: return ",";
    case VK_OEM_PERIOD: return ".";
    default: break;
  }
  // Appended rather than "F" + text: GCC 12's restrict check misreads the latter at -O3.
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return std::string("F").append(std::to_string(vk - VK_F1 + 1));
  // The ten keypad digits have consecutive codes, so the offset is the digit: VK_NUMPAD0 + 7 gives
  // "Num 7".
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return std::string("Num ").append(std::to_string(vk - VK_NUMPAD0));
  // For digits and letters the virtual key code is the ASCII code of the upper-case character, so
  // 0x4E gives "N".
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  return "Key " + std::to_string(vk);
}

// A menu item's text as a name: without the mnemonic's '&' and the shortcut after the tab.
std::string MenuName(std::string text) {
  // Without a tab, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\t'));
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the '&' and copies the character after it, so "&&" comes out as one '&'; an '&' at the
    // very end is copied as it is.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  while (out.size() > 3 && out.compare(out.size() - 3, 3, "...") == 0) out.resize(out.size() - 3);
  return out;
}

}  // namespace

std::string AccelKeyText(const AccelEntry& e) {
  std::string keys;
  if (e.flags & FCONTROL) keys += "Ctrl+";
  if (e.flags & FALT) keys += "Alt+";
  if (e.flags & FSHIFT) keys += "Shift+";
  // With FVIRTKEY the key is a virtual key code, otherwise a character code. The mask keeps the
  // argument of toupper within the 0 to 255 it is defined for.
  if (e.flags & FVIRTKEY)
    keys += VirtualKeyName(e.key);
  else
    keys += std::string(1, static_cast<char>(std::toupper(static_cast<int>(e.key & 0xFF))));
  return keys;
}

std::vector<KeyboardMapRow> KeyboardMapRows(const AccelTable& table, const Menu* menu) {
  std::vector<KeyboardMapRow> rows;
  for (const AccelEntry& e : table.Entries()) {
    KeyboardMapRow row;
    row.command = e.command;
    row.keys = AccelKeyText(e);
    if (Menu::Item* item = menu ? const_cast<Menu*>(menu)->FindItem(e.command) : nullptr) row.name = MenuName(item->text);
    if (row.name.empty())
      if (auto tip = LoadStringResource(e.command)) {
        // A string such as "Saves the file\nSave" holds the tooltip after the first newline, here
        // "Save". If nothing follows the newline, the name stays empty and the id is used below.
        const size_t nl = tip->find('\n');
        row.name = nl == std::string::npos ? *tip : tip->substr(nl + 1);
      }
    if (row.name.empty()) row.name = "Command " + std::to_string(e.command);
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {
constexpr DlgItemTemplate kKeyboardMapItems[] = {
    {CtlClass::listView, KeyboardMapDialog::kList, "", 7, 7, 226, 150,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 0, 0, {}},
    {CtlClass::button, IDOK, "Close", 183, 163, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, {}},
};
constexpr DialogTemplate kKeyboardMap = {0, "Keyboard Map", 0, 0, 240, 184,
                                         DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, "MS Shell Dlg", 8,
                                         kKeyboardMapItems};
}  // namespace

KeyboardMapDialog::KeyboardMapDialog(std::vector<KeyboardMapRow> rows, Wnd* parent)
    : Dialog(&kKeyboardMap, parent), rows_(std::move(rows)) {}

bool KeyboardMapDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  // The list must be bound to its control before columns and rows can go in.
  list_.SubclassDlgItem(kList, this);
  list_.InsertColumn(0, "Command", LVCFMT_LEFT, 220);
  list_.InsertColumn(1, "Keys", LVCFMT_LEFT, 110);
  for (size_t i = 0; i < rows_.size(); ++i) {
    // The keys go to the index InsertItem returned, as column 0 is the item itself and column 1
    // belongs to it.
    const int32_t at = list_.InsertItem(static_cast<int32_t>(i), rows_[i].name);
    list_.SetItemText(at, 1, rows_[i].keys);
  }
  return true;
}

}  // namespace plat
