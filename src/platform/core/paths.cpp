/*
 * Works out the program's folders from the environment, the password database and /proc, and makes
 * the private ones on demand. The XDG functions only build path strings and create nothing.
 * PrivateTempFolder does create its folder, checks it with IsPrivateFolder and remembers it under
 * a mutex; UserRuntimeFolder falls back on it, and IsFileInPrivateTempFolder compares against it.
 */
#include "platform/core/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/core/file.h"

#ifndef LUMI_SOURCE_DATA_DIR
#define LUMI_SOURCE_DATA_DIR ""
#endif

namespace plat {

namespace {

std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return {};
}

// "/usr/x" gives "/usr", "/x" gives "/" and a bare "x" gives ".".
std::string Parent(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return {};
  return buf;
}

// A folder we may keep temporary files in: a real folder (not a link), ours, closed to others.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, not its target, so a link fails the folder test. Ownership is
  // settled before the mode is changed below.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::mutex gTempMutex;
std::string gTempFolder;

}  // namespace

std::string ProgramFile() {
  char buf[PATH_MAX];
  // readlink adds no closing NUL, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() { return Parent(ProgramFile()); }

std::string HomeFolder() {
  if (std::string h = AbsoluteEnv("HOME"); !h.empty()) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

namespace {
std::string XdgOr(const char* name, const char* belowHome) {
  std::string v = AbsoluteEnv(name);
  return v.empty() ? HomeFolder() + belowHome : v;
}
}  // namespace

std::string XdgConfigHome() { return XdgOr("XDG_CONFIG_HOME", "/.config"); }
std::string XdgDataHome() { return XdgOr("XDG_DATA_HOME", "/.local/share"); }
std::string XdgStateHome() { return XdgOr("XDG_STATE_HOME", "/.local/state"); }
std::string XdgCacheHome() { return XdgOr("XDG_CACHE_HOME", "/.cache"); }

std::string XdgRuntimeDir() { return AbsoluteEnv("XDG_RUNTIME_DIR"); }

std::string ProfilePath() { return XdgConfigHome() + "/Korvane/Lumitrac5.conf"; }

std::string SharedDataFolder() {
  // A program in /usr/bin looks in /usr/share/lumitrac.
  std::string installed = NormalizePathLexically(ProgramFolder() + "/../share/lumitrac");
  if (IsDirectory(installed)) return installed;
  return LUMI_SOURCE_DATA_DIR;
}

std::string UserDataFolder() { return XdgDataHome() + "/lumitrac"; }

std::string StateFolder() { return XdgStateHome() + "/lumitrac"; }

std::string PrivateTempFolder() {
  std::lock_guard<std::mutex> lock(gTempMutex);
  if (!gTempFolder.empty()) return gTempFolder;
  std::string base = AbsoluteEnv("TMPDIR");
  if (base.empty() || !IsDirectory(base)) base = "/tmp";
  std::string folder = base + "/lumitrac-" + std::to_string(::getuid());
  // A folder left by an earlier run is fine here; IsPrivateFolder decides whether it can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) folder.clear();
  if (folder.empty() || !IsPrivateFolder(folder)) {
    std::string tmpl = base + "/lumitrac-" + std::to_string(::getuid()) + "-XXXXXX";
    // mkdtemp fills in the X's within `tmpl` itself, so on success `tmpl` is the new folder's
    // name.
    folder = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  // IsFileInPrivateTempFolder compares resolved paths as strings, so links in TMPDIR must be
  // resolved here too. If no folder could be made, the remembered name stays empty and the next
  // call tries again.
  if (!folder.empty()) folder = RealPath(folder);
  gTempFolder = folder;
  return gTempFolder;
}

void ResetPrivateTempFolderForTest() {
  std::lock_guard<std::mutex> lock(gTempMutex);
  gTempFolder.clear();
}

std::string UserRuntimeFolder() {
  const std::string runtime = XdgRuntimeDir();
  if (!runtime.empty() && IsDirectory(runtime)) {
    const std::string folder = runtime + "/korvane";
    // errno is read only after mkdir has failed, so it is this call's own.
    if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && IsPrivateFolder(folder)) return folder;
  }
  return PrivateTempFolder();
}

bool IsFileInPrivateTempFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string folder = PrivateTempFolder();
  if (folder.empty()) return false;
  // Only the direct parent counts: a file in a subfolder is refused.
  std::string parent = RealPath(Parent(path));
  return !parent.empty() && parent == folder;
}

}  // namespace plat
