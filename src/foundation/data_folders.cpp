/*
 * Works out where the program's data lies and lists files there. Four folders start from defaults,
 * may be replaced by entries of the application profile, and are kept from the first request until
 * a reset. ListFolder reads one directory into a sorted vector, and both the one-level file
 * listing and the recursive walker build on it. The walker keeps parallel stacks of patterns,
 * positions and entries, one level per open folder, so that each call resumes where the last one
 * stopped.
 */
#include "foundation/data_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/text_utils.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"

// A program at /opt/x/bin/app with subfolder "fonts" gives /opt/x/bin/fonts/. When the program
// path has no slash, it is returned as it is and the subfolder is ignored.
void GetAppFolderPath(const char* subfolder, std::string& out) {
  std::string program = plat::ProgramFile();
  size_t slash = program.rfind('/');
  if (slash == std::string::npos) {
    out = program;
    return;
  }
  out = program.substr(0, slash + 1);
  if (subfolder) {
    out += subfolder;
    out += '/';
  }
}

void GetAppFolderPathInto(const char* subfolder, int32_t bufferSize, char* buffer) {
  std::string path;
  GetAppFolderPath(subfolder, path);
  // The path is copied whole or not at all: ten characters need a bufferSize of 11. Otherwise the
  // buffer keeps its old contents, and nothing reports it.
  if (buffer && bufferSize > 0 && path.size() + 1 <= static_cast<size_t>(bufferSize))
    std::memcpy(buffer, path.c_str(), path.size() + 1);
}

namespace {

std::string WithSlash(std::string path) {
  // An empty path stays empty, since a slash added to it would name the root folder.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

DATAFOLDERS DefaultDataFolders() {
  DATAFOLDERS d;
  d.applicationPathPC = WithSlash(plat::SharedDataFolder());
  d.applicationPathUser = WithSlash(plat::UserDataFolder());
  d.sharedPathUser = plat::XdgDataHome() + "/Korvane/Shared/";
  // A program in /usr/bin gets a folder under /usr/share.
  d.sharedPathPC = plat::NormalizePathLexically(plat::ProgramFolder() + "/../share/korvane") + "/";
  return d;
}

DATAFOLDERS ReadDataFolders() {
  DATAFOLDERS d = DefaultDataFolders();
  if (const plat::Profile* profile = plat::AppProfile()) {
    auto take = [&](const char* entry, std::string& field) {
      // A missing or empty entry leaves the default in place.
      if (std::optional<std::string> v = profile->GetString("Options", entry); v && !v->empty())
        field = WithSlash(*v);
    };
    take("ApplicationPathPC", d.applicationPathPC);
    take("ApplicationPathUser", d.applicationPathUser);
    take("SharedPathUser", d.sharedPathUser);
    take("SharedPathPC", d.sharedPathPC);
    // When the user's application folder does not exist, both application paths go back to their
    // defaults together; the shared ones keep their profile values.
    if (!DirectoryExists(d.applicationPathUser)) {
      DATAFOLDERS defaults = DefaultDataFolders();
      d.applicationPathPC = defaults.applicationPathPC;
      d.applicationPathUser = defaults.applicationPathUser;
    }
  }
  return d;
}

std::optional<DATAFOLDERS>& DataFolderState() {
  static std::optional<DATAFOLDERS> state;
  return state;
}

}  // namespace

DATAFOLDERS& DataFolders() {
  std::optional<DATAFOLDERS>& state = DataFolderState();
  if (!state) state = ReadDataFolders();
  return *state;
}

// References obtained from DataFolders() are invalid after this; its next call reads the profile
// again.
void ResetDataFolders() { DataFolderState().reset(); }

std::vector<std::string> DataFoldersForReading() {
  const DATAFOLDERS& d = DataFolders();
  return {d.sharedPathUser, d.applicationPathUser, d.sharedPathPC, d.applicationPathPC};
}

// The exact reverse of the reading order, so a caller that stops at its first match there and one
// that lets later finds replace earlier ones here prefer the same folder.
std::vector<std::string> DataFoldersForScanning() {
  const DATAFOLDERS& d = DataFolders();
  return {d.applicationPathPC, d.sharedPathPC, d.applicationPathUser, d.sharedPathUser};
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> files;
  // The folder itself comes first, then its direct subfolders, linked ones included; nothing
  // deeper is searched.
  std::vector<std::string> folders{folder};
  for (const FOLDERENTRY& e : ListFolder(folder, "*", true))
    if (e.isFolder) folders.push_back(folder + "/" + e.name);
  for (const std::string& f : folders)
    for (const FOLDERENTRY& e : ListFolder(f, pattern, true))
      if (!e.isFolder) files.push_back(f + "/" + e.name);
  return files;
}

std::vector<FOLDERENTRY> ListFolder(const std::string& folder, const std::string& pattern, bool foldCase) {
  std::vector<FOLDERENTRY> entries;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return entries;
  const int flags = foldCase ? FNM_CASEFOLD : 0;
  while (dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    // Both would match "*", and the walker would then enter the same folder again without end.
    if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
    if (::fnmatch(pattern.c_str(), name, flags) != 0) continue;
    struct stat self;
    // The first look does not follow a link, so that it can be noticed; the second takes the type
    // from its target.
    if (::fstatat(::dirfd(dir), name, &self, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool isLink = S_ISLNK(self.st_mode);
    if (isLink && ::fstatat(::dirfd(dir), name, &self, 0) != 0) continue;  // dangling
    entries.push_back({name, S_ISDIR(self.st_mode), isLink});
  }
  ::closedir(dir);
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const FOLDERENTRY& a, const FOLDERENTRY& b) { return a.name < b.name; });
  return entries;
}

CDirectoryWalker::CDirectoryWalker(const std::string& pattern) { patterns_.Push(pattern); }

// The last part of the caller's pattern filters the first level, folders included; deeper levels
// take everything. A pattern without a slash opens nothing.
bool CDirectoryWalker::OpenLevel(const std::string& pattern, bool firstLevel) {
  std::vector<FOLDERENTRY> entries;
  size_t slash = pattern.rfind('/');
  bool opened = false;
  if (slash != std::string::npos) {
    std::string folder = slash == 0 ? "/" : pattern.substr(0, slash);
    opened = plat::IsDirectory(folder);
    entries = ListFolder(folder, firstLevel ? pattern.substr(slash + 1) : "*", false);
    // A link to a folder could lead round in a circle.
    std::erase_if(entries, [](const FOLDERENTRY& e) { return e.isFolder && e.isLink; });
  }
  // Pushed even when nothing was opened, so that NextFile can drop one entry from each stack.
  searches_.Push(0);
  entries_.push_back(std::move(entries));
  return opened;
}

bool CDirectoryWalker::NextFile(std::string& out) {
  out.clear();
  bool ok = true;
  bool descend = false;
  for (;;) {
    if (!ok || patterns_.GetCount() == 0) return false;
    // A new level is opened on the first call or after a folder was met; otherwise the search goes
    // on in the top level.
    if (searches_.GetCount() == 0 || descend) {
      ok = OpenLevel(patterns_.Top(), searches_.GetCount() == 0);
      descend = false;
    }
    if (ok) {
      uint32_t next = 0;
      searches_.Pop(next);
      ok = next < entries_.back().size();
      // The advanced position is stored before returning, so the next call continues behind this
      // entry. At the end of a level it is pushed as well, to be dropped below.
      searches_.Push(next + 1);
      if (ok) {
        const FOLDERENTRY& e = entries_.back()[next];
        std::string pattern = patterns_.Top();
        std::string prefix = pattern.substr(0, pattern.rfind('/') + 1);
        if (!e.isFolder) {
          out = prefix + e.name;
          return true;
        }
        patterns_.Push(prefix + e.name + "/*");
        descend = true;
        continue;
      }
    }
    // The level is exhausted or could not be opened: go on at the enclosing one.
    searches_.Drop();
    patterns_.Drop();
    entries_.pop_back();
    // Leaving the outermost level empties patterns_ too, so later calls return false at once.
    ok = searches_.GetCount() > 0;
  }
}
