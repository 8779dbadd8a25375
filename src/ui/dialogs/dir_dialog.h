// Picking a folder through the desktop's folder browser, optionally limited to a root folder
// and checked by a derived class, which may describe its verdict in a status line.
#pragma once

#include <cstdint>
#include <string>

namespace plat {
class Wnd;
}

class CDirDialog {
public:
  CDirDialog() = default;
  virtual ~CDirDialog() = default;

  // Opens the browser at initialFolder until a folder is chosen that lies inside rootFolder
  // (when given) and that IsSelectionValid accepts, which then goes to path; a refused folder
  // opens the browser again with the status text. false when the user cancels.
  bool DoBrowse(plat::Wnd* parent);

  // Every folder may be chosen here; a derived dialog checks and describes the folder.
  virtual bool IsSelectionValid(const std::string& folder, std::string& status);

  std::string caption;        // the browser's caption; empty: the browser's own
  std::string path;           // the chosen folder, after a successful browse
  std::string rootFolder;     // empty: anywhere
  std::string initialFolder;  // selected when the browser opens
  std::string title;          // empty: "Open"
  int32_t imageIndex = 0;
  int32_t statusText = 0;     // show the status line
};
