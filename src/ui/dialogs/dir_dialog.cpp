/*
 * Runs the folder browser in a loop until the user cancels, a path cannot be resolved, or a choice
 * passes both IsSelectionValid and the root test. A refused folder becomes the next starting
 * folder, and its status text joins the heading if statusText is set.
 */
#include "ui/dialogs/dir_dialog.h"

#include <filesystem>
#include <system_error>

#include "platform/ui/common_dialogs.h"

namespace fs = std::filesystem;

namespace {

// The folder as the browser names it: trailing blanks and one trailing separator dropped,
// the root kept.
std::string BrowserFolder(std::string folder) {
  while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t' || folder.back() == '\n' ||
                             folder.back() == '\r'))
    folder.pop_back();
  // "/home/" becomes "/home", while "/" alone is kept by the size test.
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// Compares whole path names, not characters: /database is not inside /data. The root counts as
// inside itself.
bool Inside(const fs::path& folder, const fs::path& root) {
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // the empty name a trailing separator leaves
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

}  // namespace

bool CDirDialog::IsSelectionValid(const std::string&, std::string&) { return true; }

bool CDirDialog::DoBrowse(plat::Wnd* parent) {
  std::error_code error;
  fs::path root;
  if (!rootFolder.empty()) {
    root = fs::canonical(rootFolder, error);
    // A root that is missing or no directory ends the call before any browser opens.
    if (error || !fs::is_directory(root, error)) return false;
  }
  std::string initial = BrowserFolder(initialFolder);
  if (initial.empty() && !root.empty()) initial = root.string();
  const std::string heading = title.empty() ? "Open" : title;
  std::string status;
  for (;;) {
    std::string shown = caption.empty() ? heading : caption + " - " + heading;
    if (statusText && !status.empty()) shown += "\n" + status;
    const std::optional<std::string> chosen = plat::Dialogs().BrowseForFolder(shown, initial, parent);
    if (!chosen) return false;
    const fs::path folder = fs::weakly_canonical(fs::absolute(*chosen, error), error);
    if (error || folder.empty()) return false;
    status.clear();
    bool valid = IsSelectionValid(folder.string(), status);
    // Runs after IsSelectionValid and replaces its status text; a folder already refused there
    // keeps that text.
    if (valid && !root.empty() && !Inside(folder, root)) {
      valid = false;
      status = "Choose a folder inside " + root.string() + ".";
    }
    if (valid) {
      path = folder.string();
      return true;
    }
    initial = folder.string();
  }
}
