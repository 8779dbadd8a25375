/*
 * Wraps system calls for files, clipboard and string resources, and adds small memory helpers.
 * Deleting and moving judge their result by looking at the path afterwards, not by what the system
 * call returned, so a failed step must not leave a misleading entry behind. Moving tries a rename
 * that cannot replace, then copies or links depending on the error.
 */
#include "foundation/low_level.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/memhandle.h"
#include "platform/core/clipboard_hook.h"
#include "platform/core/file.h"
#include "platform/core/string_table.h"

char* SafeStrCopy(char* destination, const char* source, int32_t size) {
  if (size <= 0 || !destination) return destination;
  // With size 5 and a longer source, four characters are copied and the terminator goes to index
  // 4. The source is scanned no further than that.
  size_t n = source ? strnlen(source, static_cast<size_t>(size) - 1) : 0;
  std::memcpy(destination, source, n);
  destination[n] = 0;
  return destination;
}

void CopyStringToPathBuffer(const std::string& text, char (&buffer)[260]) {
  SafeStrCopy(buffer, text.c_str(), sizeof buffer);
}

const std::string& LoadResourceString(int32_t id) {
  static std::string shared;
  shared.clear();
  if (id != -1)
    if (auto s = plat::LoadStringResource(static_cast<uint32_t>(id))) shared = *s;
  return shared;
}

namespace {

// lstat does not follow links, so a symbolic link with no target still counts as an entry.
bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Copies a regular file for a move across file systems; the target must not exist.
bool CopyFileExclusive(const std::string& source, const std::string& target) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // O_EXCL makes the open fail if the target has appeared meanwhile, so nothing is overwritten.
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (int64_t pos = 0;;) {
    size_t n = plat::ReadAt(in, buf, sizeof buf, pos);
    if (n == 0) break;
    if (plat::WriteAt(out, buf, n, pos) != n) {
      ok = false;
      break;
    }
    pos += static_cast<int64_t>(n);
  }
  // The data is flushed before success is reported, because the caller then deletes the source.
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  // A partial target has to go, since MoveFileChecked takes an existing target as success.
  if (!ok) ::unlink(target.c_str());
  return ok;
}

}  // namespace

int16_t DeleteFileChecked(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
  return !path.empty() && EntryExists(path) ? ErrCode::kWriteError : 0;
}

int16_t MoveFileChecked(const std::string& source, const std::string& target) {
  if (target.empty() || EntryExists(target)) return ErrCode::kWriteError;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EXDEV) {
      if (CopyFileExclusive(source, target)) ::unlink(source.c_str());
    } else if (errno == EINVAL || errno == ENOSYS) {
      // File systems without the no-replace rename: a hard link cannot replace either.
      if (::link(source.c_str(), target.c_str()) == 0) ::unlink(source.c_str());
    }
  }
  return EntryExists(target) ? 0 : ErrCode::kWriteError;
}

uint32_t XorInto(int32_t length, const void* source, void* destination) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  uint32_t any = 0;
  int32_t i = 0;
  // A length of 10 takes whole words at 0 and 4, then single bytes at 8 and 9. memcpy allows
  // blocks at any alignment.
  for (; i + 4 <= length; i += 4) {
    uint32_t a, b;
    std::memcpy(&a, s + i, 4);
    std::memcpy(&b, d + i, 4);
    a ^= b;
    std::memcpy(d + i, &a, 4);
    any |= a;
  }
  for (; i < length; ++i) {
    d[i] ^= s[i];
    any |= d[i];
  }
  return any;
}

bool CopyHandleToClipboard(uint32_t format, const MemHandle* handle) {
  // An empty handle may lack data, but a size without data is refused.
  if (handle == nullptr || (handle->data == nullptr && handle->size != 0)) return false;
  return plat::PutClipboardData(format, handle->data, handle->size);
}

bool SetClipboardText(const std::string& text, uint32_t format) {
  if (text.empty()) return false;
  return plat::PutClipboardData(format, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
}
