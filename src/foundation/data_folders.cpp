#include "foundation/data_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/core/paths.h"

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
  if (buffer && bufferSize > 0 && path.size() + 1 <= static_cast<size_t>(bufferSize))
    std::memcpy(buffer, path.c_str(), path.size() + 1);
}

CDirectoryWalker::CDirectoryWalker(const std::string& pattern) { patterns_.Push(pattern); }

bool CDirectoryWalker::OpenLevel(const std::string& pattern, bool firstLevel) {
  std::vector<Entry> entries;
  size_t slash = pattern.rfind('/');
  bool opened = false;
  if (slash != std::string::npos) {
    std::string folder = slash == 0 ? "/" : pattern.substr(0, slash);
    std::string mask = pattern.substr(slash + 1);
    if (DIR* dir = ::opendir(folder.c_str())) {
      opened = true;
      while (dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        if (firstLevel && ::fnmatch(mask.c_str(), name, 0) != 0) continue;
        struct stat target, self;
        if (::fstatat(::dirfd(dir), name, &self, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool isFolder = S_ISDIR(self.st_mode);
        if (S_ISLNK(self.st_mode)) {
          if (::fstatat(::dirfd(dir), name, &target, 0) != 0) continue;  // dangling
          if (S_ISDIR(target.st_mode)) continue;
        }
        entries.push_back({name, isFolder});
      }
      ::closedir(dir);
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
  }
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
    if (searches_.GetCount() == 0 || descend) {
      ok = OpenLevel(patterns_.Top(), searches_.GetCount() == 0);
      descend = false;
    }
    if (ok) {
      uint32_t next = 0;
      searches_.Pop(next);
      ok = next < entries_.back().size();
      searches_.Push(next + 1);
      if (ok) {
        const Entry& e = entries_.back()[next];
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
    ok = searches_.GetCount() > 0;
  }
}
