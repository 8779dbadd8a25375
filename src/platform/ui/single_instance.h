// One running program per user: a second start hands its files to the running one over a local
// socket in the user's runtime folder (mode 0700) and ends. The running one opens each file the
// way the shell's open command does: "[open("path")]" as WM_DDE_EXECUTE (text in lParam) to the
// main window through the application's message chain. (That command cannot carry a path with
// a double quote in it; a program that must open such paths passes its own opener.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The bytes a second start sends: u32 count, then for each path u32 length and the path's
// bytes, little-endian. At most 1024 paths of at most 64 KiB each.
std::string EncodeForwardedPaths(const std::vector<std::string>& paths);
// A whole message gives `complete` and its paths; a good but unfinished start gives neither
// flag; bytes that can never become a message (too many paths, a long, empty or NUL-holding
// path, bytes after the last path) give `bad`.
struct ForwardedPaths {
  bool complete = false;
  bool bad = false;
  std::vector<std::string> paths;
};
ForwardedPaths DecodeForwardedPaths(std::string_view bytes);

class SingleInstance {
public:
  explicit SingleInstance(std::string name = "lumitrac");
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Hands the paths (made absolute) to a running instance; true when it took them and this
  // start should end. False when none runs or it did not answer in time. Blocks, so it runs
  // before the program's loop (or on a thread of its own).
  bool ForwardToRunning(const std::vector<std::string>& paths, int32_t timeoutMs = 3000);
  // Becomes the running instance (a socket left by a crashed one is replaced). Forwarded paths
  // go to `open` on the UI thread when given, else as the shell's open command to the main
  // window; without a main window they wait in Pending().
  bool Listen(std::function<void(const std::string& path)> open = {});
  bool IsListening() const;
  std::vector<std::string> TakePending();
  std::string SocketPath() const { return path_; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

}  // namespace plat
