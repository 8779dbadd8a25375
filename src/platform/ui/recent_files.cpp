/*
 * Keeps a bounded list of file paths, moves it to and from the application's profile, and shows it
 * as a run of menu items with consecutive command ids. The position in files_ ties these together:
 * entry i is stored under the number i + 1 and has the command firstId_ + i, so a change of order
 * changes both. Changes stay in memory until WriteList runs, and the menu follows only at the next
 * UpdateMenu.
 */
#include "platform/ui/recent_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/file.h"
#include "platform/core/profile_store.h"
#include "platform/ui/frame.h"

namespace plat {

// A size below 1 counts as 1, so the casts of size_ to unsigned types elsewhere never see a
// negative number.
RecentFileList::RecentFileList(int32_t size, std::string section, std::string entryPrefix, uint32_t firstId,
                               size_t maxDisplayLength)
    : size_(std::max(size, 1)),
      section_(std::move(section)),
      prefix_(std::move(entryPrefix)),
      firstId_(firstId),
      maxDisplay_(maxDisplayLength) {}

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  // This builds a separate string before the list changes, so path may refer to an entry of this
  // very list. If the path can't be made absolute, it is kept as given.
  std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec || full.empty()) full = path;
  std::erase_if(files_, [&](const std::string& f) { return SameFile(f, full); });
  files_.insert(files_.begin(), full);
  if (files_.size() > static_cast<size_t>(size_)) files_.resize(static_cast<size_t>(size_));
}

void RecentFileList::Remove(int32_t index) {
  if (index >= 0 && index < Count()) files_.erase(files_.begin() + index);
}

// Ids between the current count and size_ also give -1, since no entry stands behind them.
int32_t RecentFileList::IndexOf(uint32_t command) const {
  if (command < firstId_ || command >= firstId_ + static_cast<uint32_t>(Count())) return -1;
  return static_cast<int32_t>(command - firstId_);
}

void RecentFileList::ReadList() {
  Profile* p = AppProfile();
  // Without a profile the entries already in memory stay; they are cleared only once there is
  // something to read from.
  if (!p) return;
  files_.clear();
  for (int32_t i = 1; i <= size_; ++i) {
    const std::string f = p->GetString(section_, prefix_ + std::to_string(i)).value_or("");
    if (f.empty()) break;
    files_.push_back(f);
  }
}

void RecentFileList::WriteList() const {
  Profile* p = AppProfile();
  if (!p) return;
  for (int32_t i = 1; i <= size_; ++i) {
    const std::string entry = prefix_ + std::to_string(i);
    // Deleting the unused entries keeps ReadList from picking up leftovers: with size 8 and 3
    // files, numbers 1 to 3 are written and 4 to 8 removed.
    if (i <= Count()) p->WriteString(section_, entry, files_[static_cast<size_t>(i - 1)]);
    else p->DeleteValue(section_, entry);
  }
}

std::string RecentFileList::GetDisplayName(int32_t index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string& path = files_[static_cast<size_t>(index)];
  if (path.size() <= maxDisplay_) return path;
  // The first folder, "...", then as many of the last folders as fit before the name, which
  // stays whole: "/home/.../2024/sheet.lt".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return path.substr(slash == 0 ? 1 : 0);
  const std::string name = path.substr(slash + 1);
  const size_t firstEnd = path.find('/', 1);
  const std::string first = path.substr(0, firstEnd);
  std::string tail = "/" + name;
  if (first.size() + 4 + tail.size() > maxDisplay_) return name;
  // Adds folders from the right while the result fits; the 4 is the length of "/...". With a limit
  // of 30, "/home/work/projects/2024/sheet.lt" (33) first takes "/2024" for 23 characters;
  // "/projects" would make 32, so the result is "/home/.../2024/sheet.lt".
  for (size_t end = slash; end > firstEnd;) {
    const size_t start = path.rfind('/', end - 1);
    const std::string more = path.substr(start, end - start) + tail;
    if (start <= firstEnd || first.size() + 4 + more.size() > maxDisplay_) break;
    tail = more;
    end = start;
  }
  return first + "/..." + tail;
}

void RecentFileList::UpdateMenu(CmdUI* ui) {
  auto* item = dynamic_cast<CmdUIApplier*>(ui);
  if (!item || !item->menu) return;
  Menu& menu = *item->menu;
  const int32_t at = item->menuIndex;
  // The text has to be saved before the first removal, because afterwards the item with this id
  // shows a file name.
  if (originalText_.empty()) originalText_ = menu.GetItemText(firstId_);
  // Take out what an earlier update put in.
  for (uint32_t id = firstId_; id < firstId_ + static_cast<uint32_t>(size_); ++id)
    while (menu.RemoveCommand(id)) {
    }
  if (files_.empty()) {
    menu.InsertItem(at, firstId_, originalText_, MFS_GRAYED);
    item->Enable(false);
    return;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    // "&&" keeps ampersands in names; numbers past 9 get no mnemonic.
    std::string name;
    for (char c : GetDisplayName(i)) name += c == '&' ? std::string("&&") : std::string(1, c);
    std::string number = i < 9 ? std::string(1, '&') : std::string();
    number += std::to_string(i + 1);
    menu.InsertItem(at + i, CommandOf(i), number + " " + name);
  }
  item->Enable(true);
}

}  // namespace plat
