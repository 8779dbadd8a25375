/*
 * Opens a regular file, notes its length once and then counts position_ along with the transfers,
 * so AtEnd and Available are answered without asking the system.
 */
#include "greyglyph/gg_stream.h"

#include "greyglyph/gg_error.h"
#include "platform/core/file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace gg {

FileStream::~FileStream() { Close(); }

void FileStream::Open(const std::string& path) {
  Close();
  // Checked before opening too: opening a pipe for reading waits for a writer.
  if (!plat::IsRegularFile(path)) throw error(ErrCode::kCannotOpen);
  const int fd = plat::OpenRuntimeFile(path, plat::RtOpen::kReadOnly | plat::RtOpen::kBinary);
  if (fd < 0) throw error(ErrCode::kCannotOpen);
  // Tested again on the descriptor because the path may name something else by now; this also
  // gives the length.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw error(ErrCode::kCannotOpen);
  }
  descriptor_ = fd;
  length_ = static_cast<int64_t>(st.st_size);
  position_ = 0;
  notOwned_ = false;
}

void FileStream::Close() {
  if (!notOwned_ && descriptor_ >= 0) ::close(descriptor_);
  notOwned_ = false;
  descriptor_ = -1;
}

int32_t FileStream::Read(void* buffer, int32_t n) {
  if (n < 0) throw error(ErrCode::kShortTransfer);
  // Counted before the transfer is tried: at position 8 of 10, a read of 4 throws and leaves 12,
  // so AtEnd is true and Available is -2. A negative n throws without moving the position.
  position_ += n;
  if (n == 0) return 0;
  if (descriptor_ < 0 || plat::ReadFrom(descriptor_, buffer, static_cast<size_t>(n)) != static_cast<size_t>(n))
    throw error(ErrCode::kShortTransfer);
  return n;
}

int32_t FileStream::Write(const void* buffer, int32_t n) {
  if (n < 0) throw error(ErrCode::kShortTransfer);
  position_ += n;
  if (n == 0) return 0;
  if (descriptor_ < 0 || plat::WriteTo(descriptor_, buffer, static_cast<size_t>(n)) != static_cast<size_t>(n))
    throw error(ErrCode::kShortTransfer);
  return n;
}

}  // namespace gg
