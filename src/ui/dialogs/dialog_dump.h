// Writes the program's dialogs, as they stand when opened, as a resource-description text of
// window, object and id-list resources, with one menu resource per combo box met.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"

// What one run collects across its dialogs.
struct DialogDumpState {
  std::vector<std::pair<std::string, int32_t>> names;  // "IDD_" defines of the resource header
  std::vector<std::string> comboItems;                 // the items of every combo box met
  std::vector<int32_t> comboStarts;                    // where each combo box's items begin
};

// "0", "IDOK", "IDCANCEL", the first name defined for the id, or "".
std::string DialogIdName(const DialogDumpState& state, int32_t id);
// Takes every "#define IDD_... <decimal>" line of a resource header; others are passed over.
void ReadDialogNames(std::istream& header, DialogDumpState& state);
// The window, object and id-list resources of one open dialog.
void DumpDialog(std::ostream& out, int32_t id, plat::Wnd& dialog, DialogDumpState& state);

// Opens every dialog the header names (an id repeated right after itself once) and writes the
// whole file. false when a file cannot be read or written.
bool DumpDialogResources(const std::string& headerPath, const std::string& outputPath);

// A dialog on a template that dumps itself when it opens and closes at once.
class CDialogDump : public plat::Dialog {
public:
  CDialogDump(uint32_t templateId, std::ostream& out, DialogDumpState& state, plat::Wnd* parent = nullptr)
      : Dialog(templateId, parent), out_(out), state_(state), id_(templateId) {}
  bool OnInitDialog() override;

private:
  std::ostream& out_;
  DialogDumpState& state_;
  uint32_t id_;
};
