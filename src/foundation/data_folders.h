// The program's folder and a walker that returns every file below a folder, one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/stacks.h"

// The program's folder with a trailing slash; with a subfolder name, that folder, the name
// and a slash. Shipped data does not live there on this system (see plat::SharedDataFolder).
void GetAppFolderPath(const char* subfolder, std::string& out);
// The same into a caller's buffer, left untouched unless the text and its terminator fit.
void GetAppFolderPathInto(const char* subfolder, int32_t bufferSize, char* buffer);

// Walks a folder tree from a pattern "folder/mask": at the first level only entries matching
// the mask are seen (a folder that does not match is not entered), below it every entry.
// Entries of one folder come in byte order of their names, a subfolder's files in place of
// the subfolder. Linked folders are not entered (a link could lead round in a circle);
// unreadable folders are skipped.
class CDirectoryWalker {
public:
  explicit CDirectoryWalker(const std::string& pattern);
  CDirectoryWalker(const CDirectoryWalker&) = delete;
  CDirectoryWalker& operator=(const CDirectoryWalker&) = delete;

  // The next file's full path; false once every file has been returned (and from then on).
  bool NextFile(std::string& out);

private:
  struct Entry {
    std::string name;
    bool isFolder;
  };
  bool OpenLevel(const std::string& pattern, bool firstLevel);

  CDWordStack searches_;   // per level: index of the next entry
  CStringStack patterns_;  // per level: "folder/mask"
  std::vector<std::vector<Entry>> entries_;  // per level, in step with searches_
};
