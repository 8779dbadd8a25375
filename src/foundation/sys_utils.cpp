/*
 * Reads and writes settings through the application's profile and builds on that to store lists,
 * fonts and window placements as binary values. The typed loaders fetch raw bytes with
 * GetProfileBinaryValue and then check or convert them. The error functions turn a code into text
 * and pass it to WriteErrorLog, which takes its size limit and path from the same profile, so
 * without a profile nothing is logged.
 */
#include "foundation/sys_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/low_level.h"
#include "platform/core/clock.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "platform/core/user_prompt.h"

namespace {
const char kLongArrays[] = "TempLongArrays";
const char kFonts[] = "Fonts";
const char kWindowPos[] = "WindowPos";
}  // namespace

// The default stands in only for a missing entry; without a profile the answer is 0, whatever
// default was given.
int32_t GetProfileIntValue(const std::string& section, const std::string& entry, int32_t defaultValue) {
  plat::Profile* p = plat::AppProfile();
  if (!p) return 0;
  return p->GetInt(section, entry).value_or(defaultValue);
}

bool WriteProfileIntValue(const std::string& section, const std::string& entry, int32_t value) {
  plat::Profile* p = plat::AppProfile();
  if (!p) return false;
  p->WriteInt(section, entry, value);
  return true;
}

std::string GetProfileStringValue(const std::string& section, const std::string& entry,
                                  const std::string& defaultValue) {
  plat::Profile* p = plat::AppProfile();
  if (!p) return {};
  return p->GetString(section, entry).value_or(defaultValue);
}

bool WriteProfileStringValue(const std::string& section, const std::string& entry, const std::string& value) {
  plat::Profile* p = plat::AppProfile();
  if (!p) return false;
  p->WriteString(section, entry, value);
  return true;
}

// On failure out keeps its former contents, so callers must look at the result before using it.
bool GetProfileBinaryValue(const std::string& section, const std::string& entry, std::vector<uint8_t>& out) {
  plat::Profile* p = plat::AppProfile();
  if (!p) return false;
  auto v = p->GetBinary(section, entry);
  if (!v) return false;
  out = std::move(*v);
  return true;
}

bool WriteProfileBinaryValue(const std::string& section, const std::string& entry, const void* data,
                             uint32_t size) {
  plat::Profile* p = plat::AppProfile();
  if (!p) return false;
  p->WriteBinary(section, entry, data, size);
  return true;
}

bool WriteProfileValue(const std::string& section, const std::string& entry, const std::string& value) {
  return WriteProfileStringValue(section, entry, value);
}

bool DeleteProfileValue(const std::string& section, const std::string& entry) {
  plat::Profile* p = plat::AppProfile();
  return p && p->DeleteValue(section, entry);
}

// The answer 1 means only that there is a profile: a missing value or one of a bad size also gives
// 1, with an empty list. Without a profile the list is not even cleared.
int32_t LoadLongArray(const std::string& entry, std::vector<int32_t>& values) {
  if (!plat::AppProfile()) return 0;
  values.clear();
  std::vector<uint8_t> bytes;
  if (GetProfileBinaryValue(kLongArrays, entry, bytes) && bytes.size() % 4 == 0) {
    for (size_t i = 0; i < bytes.size(); i += 4)
      values.push_back(static_cast<int32_t>(LoadUInt<uint32_t>(&bytes[i])));
  }
  return 1;
}

// The values 1 and 256 are stored as the bytes 01 00 00 00 00 01 00 00; an empty list is stored as
// a value of no bytes.
bool SaveLongArray(const std::string& entry, const std::vector<int32_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) StoreUInt(static_cast<uint32_t>(values[i]), &bytes[4 * i]);
  return WriteProfileBinaryValue(kLongArrays, entry, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool SaveFont(const std::string& entry, const plat::FontRecord& font) {
  auto bytes = font.ToBytes();
  return WriteProfileBinaryValue(kFonts, entry, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Answers 1 for the system font's record too, so the result does not tell whether a font was
// stored. Without a profile font is left as it was.
int32_t LoadFont(const std::string& entry, plat::FontRecord& font, bool modern) {
  if (!plat::AppProfile()) return 0;
  std::vector<uint8_t> bytes;
  std::optional<plat::FontRecord> stored;
  if (GetProfileBinaryValue(kFonts, entry, bytes)) stored = plat::FontRecord::FromBytes(bytes);
  font = stored ? *stored : plat::SystemFontRecord();
  if (modern) font.pitchAndFamily |= 0x30;
  return 1;
}

bool WriteWindowPlacement(const std::string& entry, const plat::PlacementRecord& placement) {
  auto bytes = placement.ToBytes();
  return WriteProfileBinaryValue(kWindowPos, entry, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::optional<plat::PlacementRecord> ReadWindowPlacement(const std::string& entry) {
  std::vector<uint8_t> bytes;
  if (!GetProfileBinaryValue(kWindowPos, entry, bytes)) return std::nullopt;
  auto p = plat::PlacementRecord::FromBytes(bytes);
  if (p) p->minPosition.x = 0;
  return p;
}

// Code 2 gives "Error: 2 (0x2) No such file or directory". To report errno, pass 0 straight after
// the failing call, before another call can change it.
void GetErrorText(std::string& out, uint32_t code) {
  out.clear();
  if (code == 0) code = static_cast<uint32_t>(errno);
  if (code == 0) return;
  char head[64];
  std::snprintf(head, sizeof head, "Error: %u (0x%x) ", code, code);
  out = head;
  // The system's text in no particular language: the C library's own English description.
  const char* text = strerrordesc_np(static_cast<int>(code));
  out += text ? text : "Unknown error";
}

// The parts are cut out by position: year at 0, month at 4, day at 6, hour at 8, minute at 10,
// second at 12. The last ten characters are dropped, and nothing checks that the rest are digits.
void FormatDateTime(const std::string& stamp, std::string& out) {
  out.clear();
  if (stamp.size() != 24) return;
  out = stamp.substr(6, 2) + "." + stamp.substr(4, 2) + "." + stamp.substr(0, 4) + "  " + stamp.substr(8, 2) +
        ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

void WriteErrorLog(const std::string& text) {
  int32_t limit = std::clamp(GetProfileIntValue("Log", "ErrFileSize", 0), 0, 102400);
  if (limit < 1) return;
  std::string path = GetProfileStringValue("Log", "ErrLogPath", "DUZAR.log");
  if (path.empty()) return;
  // Opening creates the file but not its folder, so the state folder is made first. An absolute
  // path is taken as it stands, and its folder must already exist.
  if (path[0] != '/') {
    std::string folder = plat::StateFolder();
    plat::MakeFolders(folder, 0700);
    path = folder + "/" + path;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st;
  // The size is tested before the new entry is added, so an entry may carry the log past the
  // limit. With a limit of 1, a log of 1024 bytes still grows and one of 1025 is emptied; O_APPEND
  // then puts the entry at the start.
  if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(limit) * 1024 && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return;
  }
  plat::LocalDateTime now = plat::LocalNow();
  // Leaves two digits of the year: 1999 gives 99, and 2005 gives 105, then 5, printed as 05.
  int year = now.year - 1900;
  if (year >= 100) year -= 100;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "\r\n%02d.%02d.%02d %02d:%02d:%02d  ", now.day, now.month, year, now.hour,
                now.minute, now.second);
  std::string line = stamp + text;
  // A write may take only part of the line, so it goes on from there; an interrupted write is
  // tried again, and another error drops the rest.
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void LogResourceString(int32_t id) {
  const std::string& s = LoadResourceString(id);
  // An empty string counts as missing, and its number is logged instead.
  if (!s.empty()) {
    WriteErrorLog(s);
    return;
  }
  char msg[80];
  std::snprintf(msg, sizeof msg, "Can't load string from resource: %ld", static_cast<long>(id));
  WriteErrorLog(msg);
}

void LogErrorText(uint32_t code) {
  std::string text;
  GetErrorText(text, code);
  WriteErrorLog(text);
}

// The text is logged before the box opens, and the box appears even when logging is off.
void ShowErrorMessage(uint32_t code) {
  std::string text;
  GetErrorText(text, code);
  WriteErrorLog(text);
  plat::ShowMessageBox(text, "Error message", plat::MB_ICONSTOP);
}
