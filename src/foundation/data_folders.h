// The program's folder, the four data folders, folder listings, and a walker that returns
// every file below a folder, one at a time.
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

// The data folders, each ending in "/". Readers look a file up in the order sharedPathUser,
// applicationPathUser, sharedPathPC, applicationPathPC; writers use the user's folders.
struct DATAFOLDERS {
  std::string applicationPathPC;    // shipped data
  std::string applicationPathUser;  // the user's copies
  std::string sharedPathUser;       // shared with the maker's other programs, per user
  std::string sharedPathPC;         // shared with the maker's other programs, per machine
};

// The folders, set on first use from their defaults and the values "ApplicationPathPC",
// "ApplicationPathUser", "SharedPathUser" and "SharedPathPC" of the profile section
// "Options". When the user folder does not exist both application folders keep their
// defaults. Tests may assign the fields.
DATAFOLDERS& DataFolders();
// Forgets the folders; the next DataFolders() sets them again.
void ResetDataFolders();

// The folders in reading order: sharedPathUser, applicationPathUser, sharedPathPC,
// applicationPathPC.
std::vector<std::string> DataFoldersForReading();
// The folders in scanning order, where a later file replaces an earlier one:
// applicationPathPC, sharedPathPC, applicationPathUser, sharedPathUser.
std::vector<std::string> DataFoldersForScanning();

struct FOLDERENTRY {
  std::string name;
  bool isFolder;  // a link to a folder counts, with isLink set
  bool isLink;
};

// The entries of a folder whose names match the shell pattern (letter case ignored when
// foldCase is set), without "." and "..", in byte order of their names. Dangling links and
// entries that cannot be examined are left out; an unreadable folder gives nothing.
std::vector<FOLDERENTRY> ListFolder(const std::string& folder, const std::string& pattern, bool foldCase);

// The paths of the files matching the pattern (letter case ignored) in the folder and then in
// each of its subfolders, one level deep, each listing in name order.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern);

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
  bool OpenLevel(const std::string& pattern, bool firstLevel);

  CDWordStack searches_;   // per level: index of the next entry
  CStringStack patterns_;  // per level: "folder/mask"
  std::vector<std::vector<FOLDERENTRY>> entries_;  // per level, in step with searches_
};
