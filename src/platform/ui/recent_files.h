// The recent-file list: the files last opened, newest first, kept in the profile and shown in
// a menu in place of the item ID_FILE_MRU_FILE1, as "&1 name" and so on. The program's update
// handler of ID_FILE_MRU_FILE1 calls UpdateMenu; its command handler for ID_FILE_MRU_FILE1 ..
// ID_FILE_MRU_FILE1 + size - 1 opens the file at (id - ID_FILE_MRU_FILE1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/messages.h"

namespace plat {

class CmdUI;

class RecentFileList {
public:
  explicit RecentFileList(int32_t size = 8, std::string section = "Recent File List", std::string entryPrefix = "File",
                          uint32_t firstId = ID_FILE_MRU_FILE1, size_t maxDisplayLength = 30);

  // Puts the file at the top; an entry naming the same file moves up instead of repeating, and
  // the oldest falls off a full list. Relative paths are made absolute.
  void Add(const std::string& path);
  void Remove(int32_t index);
  int32_t GetSize() const { return size_; }
  int32_t Count() const { return static_cast<int32_t>(files_.size()); }
  const std::string& operator[](int32_t index) const { return files_.at(static_cast<size_t>(index)); }
  // The command of the entry at the index, and back (-1 for any other command).
  uint32_t CommandOf(int32_t index) const { return firstId_ + static_cast<uint32_t>(index); }
  int32_t IndexOf(uint32_t command) const;

  // From and to the application's profile ("File1" .. in the section); an empty value ends the
  // list. Nothing happens without a profile.
  void ReadList();
  void WriteList() const;

  // The menu text of an entry without its number: the whole path when short enough, else its
  // folder shortened from the middle, keeping the name whole.
  std::string GetDisplayName(int32_t index) const;
  // Replaces the list's items in the menu the update handler runs for (see CmdUIApplier); with
  // an empty list the first item stays, greyed, with its text from the menu resource.
  void UpdateMenu(CmdUI* ui);

private:
  int32_t size_;
  std::string section_;
  std::string prefix_;
  uint32_t firstId_;
  size_t maxDisplay_;
  std::vector<std::string> files_;
  std::string originalText_;
};

}  // namespace plat
