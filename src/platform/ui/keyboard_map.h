// The keyboard map: every key of a frame's accelerator table with the command it gives, named
// as the menu names it (else by its tooltip in the string table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace plat {

class AccelTable;
class Menu;
struct AccelEntry;

// "Ctrl+Shift+N", "Del", "F5".
std::string AccelKeyText(const AccelEntry& entry);

struct KeyboardMapRow {
  uint32_t command = 0;
  std::string name;
  std::string keys;
};
// In the table's order; a command without a menu item or a tooltip is "Command <id>".
std::vector<KeyboardMapRow> KeyboardMapRows(const AccelTable& table, const Menu* menu);

// Modal; a list of the rows (command, keys).
class KeyboardMapDialog : public Dialog {
public:
  static constexpr uint32_t kList = 1001;
  KeyboardMapDialog(std::vector<KeyboardMapRow> rows, Wnd* parent);
  bool OnInitDialog() override;
  const std::vector<KeyboardMapRow>& Rows() const { return rows_; }

private:
  std::vector<KeyboardMapRow> rows_;
  ListCtrl list_;
};

}  // namespace plat
