/*
 * Implements byte files over a descriptor, over a descriptor with a buffer, and over memory. The
 * buffered file keeps a window of the file whose first byte lies at filePos_ - bufOffset_; after
 * construction MoveBuffer is what shifts that window, writing changed bytes back first. The memory
 * files share Write, Read and Seek, which reach their storage through HasStorage, Bytes and Grow,
 * so a block and a handle differ only in how they are obtained, grown and released. Positions and
 * lengths are 32-bit throughout, and sums are formed in 64 bits before they are checked.
 */
#include "foundation/ttf_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/core/file.h"

// ---- TTF_FILE_PC

TTF_FILE_PC::TTF_FILE_PC(const std::string& path, uint32_t openFlags, uint32_t permission) {
  handle_ = plat::OpenRuntimeFile(path, openFlags, permission);
  if (handle_ < 0) error_ = handle_;
}

TTF_FILE_PC::~TTF_FILE_PC() { Close(); }

int32_t TTF_FILE_PC::Write(const void* buffer, int32_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  return static_cast<int32_t>(plat::WriteTo(handle_, buffer, static_cast<size_t>(count)));
}

int32_t TTF_FILE_PC::Read(void* buffer, int32_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  return static_cast<int32_t>(plat::ReadFrom(handle_, buffer, static_cast<size_t>(count)));
}

int32_t TTF_FILE_PC::Seek(int32_t offset, int32_t origin) {
  if (handle_ < 0) return 0;
  // An origin other than kSeekCur and kSeekEnd counts from the start. From the end the offset is
  // added, so -10 lands ten bytes before it; the buffered and memory files subtract the offset, so
  // there 10 does.
  int whence = origin == kSeekCur ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(handle_, offset, whence);
  return r < 0 || r > INT32_MAX ? -1 : static_cast<int32_t>(r);
}

int32_t TTF_FILE_PC::Tell() {
  if (handle_ < 0) return 0;
  off_t r = ::lseek(handle_, 0, SEEK_CUR);
  return r < 0 || r > INT32_MAX ? -1 : static_cast<int32_t>(r);
}

int32_t TTF_FILE_PC::Length() {
  struct stat st;
  if (handle_ < 0 || ::fstat(handle_, &st) != 0) return 0;
  return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
}

void TTF_FILE_PC::Close() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

// ---- TTF_FILE_BUFFERED

TTF_FILE_BUFFERED::TTF_FILE_BUFFERED(const std::string& path, uint32_t openFlags) : flags_(openFlags) {
  handle_ = plat::OpenRuntimeFile(path, openFlags, 0x180);
  struct stat st;
  // The order of the tests matters: fstat runs only on an open descriptor, and st is used further
  // down only when it succeeded.
  if (handle_ >= 0 && (::fstat(handle_, &st) != 0 || st.st_size > INT32_MAX)) {
    ::close(handle_);  // positions are 32-bit
    handle_ = -1;
  }
  if (handle_ < 0) {
    error_ = 1;
    return;
  }
  buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
  fileLength_ = static_cast<int32_t>(st.st_size);
  // The first stretch is loaded at once, so that reads from the start find their bytes. A
  // write-only descriptor cannot be read, so its buffer starts empty.
  if (!WriteOnly()) bufCount_ = static_cast<int32_t>(plat::ReadAt(handle_, buffer_.get(), kBufferSize, 0));
}

TTF_FILE_BUFFERED::~TTF_FILE_BUFFERED() { Close(); }

// Writes back all valid bytes of the window, not just the changed ones. The place in the file is
// derived from filePos_ and bufOffset_, so this must run before either is changed: 70,000 and
// 4,464 give 65,536.
void TTF_FILE_BUFFERED::Flush() {
  if (!dirty_) return;
  int64_t at = int64_t{filePos_} - bufOffset_;
  if (plat::WriteAt(handle_, buffer_.get(), static_cast<size_t>(bufCount_), at) != static_cast<size_t>(bufCount_))
    error_ = 1;
  dirty_ = false;
}

// Makes the buffer cover position and sets bufOffset_ to match, but leaves filePos_ alone. Callers
// set filePos_ afterwards, because the window's start and Flush both need the old value.
void TTF_FILE_BUFFERED::MoveBuffer(int32_t position, bool forced, bool afterSeek) {
  const int64_t start = int64_t{filePos_} - bufOffset_;
  if (WriteOnly()) {
    // Nothing to read back: keep the buffer while the position lies in it, else write it out
    // and start an empty one at the position.
    if (!forced && position >= start && position <= start + bufCount_) {
      bufOffset_ = static_cast<int32_t>(position - start);
      return;
    }
    Flush();
    bufOffset_ = 0;
    bufCount_ = 0;
    return;
  }
  // With 65,536 valid bytes from file offset 0, positions up to 65,023 are served from the buffer;
  // 65,024 lies in the margin and causes a reload.
  if (!forced && position >= start && position < start + bufCount_ - kMargin) {
    bufOffset_ = static_cast<int32_t>(position - start);
    return;
  }
  Flush();
  // After a jump only a small aligned window is read: random access then costs a page, not
  // 64 KB. Reading on past it, or any transfer, brings in the whole buffer.
  const int32_t from = afterSeek ? position & ~(kSeekWindow - 1) : position;
  const int32_t size = afterSeek ? kSeekWindow : kBufferSize;
  bufCount_ = static_cast<int32_t>(plat::ReadAt(handle_, buffer_.get(), static_cast<size_t>(size), from));
  // A seek to 10,000 reads from 8,192 and gives an offset of 1,808; a transfer reads from the
  // position itself and gives 0.
  bufOffset_ = position - from;
}

int32_t TTF_FILE_BUFFERED::Write(const void* buffer, int32_t count) {
  if (!IsOpen() || count <= 0) return 0;
  if (int64_t{filePos_} + count > INT32_MAX) {
    error_ = 1;
    return 0;
  }
  if (count <= kBufferSize) {
    // The forced move brings bufOffset_ to 0, so up to 65,536 bytes fit. At offset 65,000 a write
    // of 1,000 bytes would end at 66,000 and therefore moves the window first.
    if (bufOffset_ + count > kBufferSize) MoveBuffer(filePos_, true);
    std::memcpy(buffer_.get() + bufOffset_, buffer, static_cast<size_t>(count));
    filePos_ += count;
    bufOffset_ += count;
    dirty_ = true;
    bufCount_ = std::max(bufCount_, bufOffset_);
    // The length counts bytes that are still only in the buffer, so a seek from the end is right
    // before they are flushed.
    fileLength_ = std::max(fileLength_, filePos_);
    return count;
  }
  Flush();
  auto n = static_cast<int32_t>(plat::WriteAt(handle_, buffer, static_cast<size_t>(count), filePos_));
  if (n == 0) {
    error_ = 1;
    return 0;
  }
  // A full transfer of more than 65,536 bytes ends beyond the old window, so the buffer is loaded
  // anew behind it.
  MoveBuffer(filePos_ + n, false);
  filePos_ += n;
  fileLength_ = std::max(fileLength_, filePos_);
  return n;
}

int32_t TTF_FILE_BUFFERED::Read(void* buffer, int32_t count) {
  if (!IsOpen() || WriteOnly() || count <= 0) return 0;
  if (count > kBufferSize) {
    // Changed bytes must reach the file first, since the direct read does not look into the
    // buffer.
    Flush();
    auto n = static_cast<int32_t>(plat::ReadAt(handle_, buffer, static_cast<size_t>(count), filePos_));
    if (n == 0) {
      error_ = 1;
      return 0;
    }
    MoveBuffer(filePos_ + n, false);
    filePos_ += n;
    return n;
  }
  // After a seek the small window may hold too little: with 1,000 bytes left, a request for 2,000
  // reloads from filePos_. What is still short after that is delivered as a short count without an
  // error.
  if (bufCount_ - bufOffset_ < count) MoveBuffer(filePos_, true);
  int32_t n = std::max(0, std::min(count, bufCount_ - bufOffset_));
  std::memcpy(buffer, buffer_.get() + bufOffset_, static_cast<size_t>(n));
  filePos_ += n;
  bufOffset_ += n;
  return n;
}

int32_t TTF_FILE_BUFFERED::Seek(int32_t offset, int32_t origin) {
  if (!IsOpen()) return 0;
  int64_t target = origin == kSeekSet   ? int64_t{offset}
                   : origin == kSeekCur ? int64_t{filePos_} + offset
                   : origin == kSeekEnd ? int64_t{fileLength_} - offset
                                        : int64_t{offset};
  auto p = static_cast<int32_t>(std::clamp<int64_t>(target, 0, fileLength_));
  MoveBuffer(p, false, true);
  filePos_ = p;
  return p;
}

int32_t TTF_FILE_BUFFERED::Tell() { return IsOpen() ? filePos_ : 0; }

int32_t TTF_FILE_BUFFERED::Length() { return IsOpen() ? fileLength_ : 0; }

void TTF_FILE_BUFFERED::Close() {
  if (!IsOpen()) return;
  // Flush needs the open descriptor. The handle of -1 then turns a second Close, such as the
  // destructor's, into a no-op.
  Flush();
  ::close(handle_);
  handle_ = -1;
}

// ---- memory variants

int32_t TTF_FILE_MEMORY::Write(const void* buffer, int32_t count) {
  if (!HasStorage() || count <= 0) return 0;
  // Growth is reckoned from the capacity, which position_ never exceeds, so the new size always
  // holds the write. A capacity of 1,000 and a write of 10 give 5,096; 100,000 gives 150,000.
  if (int64_t{position_} + count > capacity_) {
    if (GrownCapacity(capacity_, count) > INT32_MAX) {
      error_ = -1;
      return 0;
    }
    if (!Grow(count)) return 0;
  }
  // Bytes() is asked only after Grow, which may have moved the storage.
  std::memcpy(Bytes() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  length_ = std::max(length_, position_);
  return count;
}

int32_t TTF_FILE_MEMORY::Read(void* buffer, int32_t count) {
  if (!HasStorage() || count <= 0) return 0;
  // A seek may stand between length and capacity, where the difference is negative: length 100 and
  // position 150 give 0 bytes.
  int32_t n = std::max(0, std::min(count, length_ - position_));
  if (n == 0) {
    if (emptyReadFails_) error_ = 1;
    return 0;
  }
  std::memcpy(buffer, Bytes() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TTF_FILE_MEMORY::Seek(int32_t offset, int32_t origin) {
  if (!HasStorage()) return 0;
  int64_t target;
  switch (origin) {
    case kSeekSet: target = offset; break;
    case kSeekCur: target = int64_t{position_} + offset; break;
    case kSeekEnd: target = int64_t{length_} - offset; break;
    // An unknown origin leaves the position as it is, whereas the buffered file takes it as the
    // start.
    default: return position_;
  }
  position_ = static_cast<int32_t>(std::clamp<int64_t>(target, 0, capacity_));
  return position_;
}

TTF_FILE_RAM::TTF_FILE_RAM(int32_t size) {
  // calloc may answer null for 0 bytes, which would look like a failure, so at least one byte is
  // requested; the capacity still becomes 0.
  block_ = size >= 0 ? static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max(size, 1)), 1)) : nullptr;
  if (!block_) {
    error_ = -1;
    return;
  }
  capacity_ = size;
}

TTF_FILE_RAM::TTF_FILE_RAM(void* block, int32_t size) : owns_(false) {
  if (!block || size < 0) {
    error_ = -1;
    return;
  }
  block_ = static_cast<uint8_t*>(block);
  capacity_ = length_ = size;
}

TTF_FILE_RAM::~TTF_FILE_RAM() {
  if (owns_) std::free(block_);
}

bool TTF_FILE_RAM::Grow(int32_t count) {
  const int32_t grown = static_cast<int32_t>(GrownCapacity(capacity_, count));
  void* p = owns_ ? std::realloc(block_, static_cast<size_t>(grown)) : nullptr;
  if (!p) {
    error_ = -1;
    // A failed realloc leaves the old block allocated, so it is freed here. A caller's block stays
    // in place with its contents.
    if (owns_) {  // the file loses its block
      std::free(block_);
      block_ = nullptr;
      capacity_ = position_ = length_ = 0;
    }
    return false;
  }
  block_ = static_cast<uint8_t*>(p);
  // A seek can pass the length and a write there skips bytes; clearing new storage makes that gap
  // read as zero.
  std::memset(block_ + capacity_, 0, static_cast<size_t>(grown - capacity_));
  capacity_ = grown;
  return true;
}

TTF_FILE_HANDLE::TTF_FILE_HANDLE(int32_t size) {
  emptyReadFails_ = true;
  handle_ = size >= 0 ? NewMemHandleClear(static_cast<uint32_t>(size)) : nullptr;
  // A handle without data is accepted for size 0 only.
  if (handle_ && !handle_->data && size > 0) {  // no block could be had
    DisposeMemHandle(handle_);
    handle_ = nullptr;
  }
  if (!handle_) {
    error_ = -1;
    return;
  }
  owns_ = true;
  capacity_ = size;
}

TTF_FILE_HANDLE::TTF_FILE_HANDLE(MemHandle* handle, bool owns) : handle_(handle), owns_(owns) {
  emptyReadFails_ = true;
  if (!handle_ || handle_->size > INT32_MAX) {
    error_ = -1;
    handle_ = nullptr;
    return;
  }
  capacity_ = length_ = static_cast<int32_t>(handle_->size);
}

TTF_FILE_HANDLE::~TTF_FILE_HANDLE() { DisposeHandle(); }

void TTF_FILE_HANDLE::DisposeHandle() {
  if (owns_) DisposeMemHandle(handle_);
  // Without a handle HasStorage is false and the operations answer 0; cleared ownership lets the
  // destructor call this again.
  handle_ = nullptr;
  owns_ = false;
  capacity_ = position_ = length_ = 0;
}

bool TTF_FILE_HANDLE::Grow(int32_t count) {
  const int32_t grown = static_cast<int32_t>(GrownCapacity(capacity_, count));
  ResizeMemHandle(handle_, static_cast<uint32_t>(grown));
  // The data pointer is read after the resize, as the block may have moved. If the resize throws,
  // capacity, position and length are still the old ones.
  std::memset(handle_->data + capacity_, 0, static_cast<size_t>(grown - capacity_));
  capacity_ = grown;
  return true;
}
