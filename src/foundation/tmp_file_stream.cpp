/*
 * Holds a stream's bytes in one heap block and hands them to a file once they no longer fit.
 * PutBytes and SetLength trigger Spill, and from then on the stream stays on file, even when it is
 * emptied again. position_ and length_ describe the stream in both states, while a spilled stream
 * also passes its reads, writes and seeks to file_. After EndWrite has closed the file, BeginRead
 * or Reset must reopen it before further access.
 */
#include "foundation/tmp_file_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/low_level.h"
#include "foundation/sys_utils.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"

namespace {

constexpr uint32_t kTypeTmpr = 0x746D7072;  // 'tmpr'

// A new empty file "~pw......" in the private temporary folder.
std::string MakeTempFile() {
  std::string folder = plat::PrivateTempFolder();
  if (folder.empty()) throw LException(static_cast<int32_t>(plat::FileCause::badPath), "no temporary folder");
  std::string name = folder + "/~pwXXXXXX";
  // mkstemp writes the chosen name over the X characters and creates the file, so it needs a
  // writable string. Only the name is kept, because file_ opens the file by its path.
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    int err = errno;
    throw LException(static_cast<int32_t>(plat::CauseFromErrno(err)), "cannot make a temporary file");
  }
  ::close(fd);
  return name;
}

}  // namespace

CTmpFileStream::~CTmpFileStream() {
  if (!spilled_) return;
  file_.Close();
  DeleteFileChecked(file_.GetPath());
  DeleteProfileValue(kTmpFilesSection, file_.GetPath());
}

// Copies the buffer out first and changes the stream's own state only at the end, so a throw on
// the way leaves buffer, position and length as they were.
void CTmpFileStream::Spill() {
  const int32_t position = position_;
  const int32_t length = length_;
  const bool named = !file_.GetPath().empty();
  try {
    if (!named) {
      file_.SetPath(MakeTempFile());
      file_.CreateFile(0, kTypeTmpr, 0);
    }
    file_.Open(3);
    if (buffer_) {
      if (length > 0 && file_.WriteRaw(buffer_.get(), length) != 0) throw LException(ErrCode::kWriteError);
      file_.SetLength(length);
      file_.SetPosition(position, kStreamFromStart);
    }
  } catch (...) {
    // The stream stays in memory; a file made for it goes again.
    file_.Close();
    if (!named) {
      DeleteFileChecked(file_.GetPath());
      file_.SetPath(std::string());
    }
    throw;
  }
  buffer_.reset();
  // Entry name and value are both the path; RemoveLeftoverTempFiles deletes a file only when the
  // two agree.
  WriteProfileValue(kTmpFilesSection, file_.GetPath(), file_.GetPath());
  spilled_ = true;
  closed_ = false;
}

void CTmpFileStream::Reopen() {
  if (spilled_ && closed_) {
    file_.Open(3);
    closed_ = false;
  }
}

void CTmpFileStream::SetPosition(int32_t offset, int32_t mode) {
  LStream::SetPosition(offset, mode);
  if (spilled_) file_.SetPosition(position_, kStreamFromStart);
}

void CTmpFileStream::SetLength(int32_t length) {
  if (length < 0) throw LException(ErrCode::kReadError);
  if (!spilled_ && length > kMemoryLimit) Spill();
  if (spilled_) {
    file_.SetLength(length);
  } else if (length > length_) {
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kMemoryLimit);  // zeroed
    // The block may still hold bytes from before a shortening: cut from 100 to 40 and grown to 60,
    // bytes 40 to 59 must read as zero.
    std::memset(buffer_.get() + length_, 0, static_cast<size_t>(length - length_));
  }
  LStream::SetLength(length);
}

int32_t CTmpFileStream::PutBytes(const void* buffer, int32_t& count) {
  // At position 65,530 a write of 6 bytes still fits, one of 7 spills.
  if (!spilled_ && int64_t{position_} + count > kMemoryLimit) Spill();
  if (spilled_) {
    int32_t err = file_.PutBytes(buffer, count);
    position_ += count;
    length_ = std::max(length_, position_);
    return err;
  }
  if (count <= 0) {
    count = 0;
    return 0;
  }
  if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kMemoryLimit);
  std::memcpy(buffer_.get() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  length_ = std::max(length_, position_);
  return 0;
}

int32_t CTmpFileStream::GetBytes(void* buffer, int32_t& count) {
  if (spilled_) {
    int32_t err = file_.GetBytes(buffer, count);
    position_ += count;
    return err;
  }
  int32_t result = 0;
  if (count < 0) count = 0;
  // With length 10 and position 8, a request for 5 bytes sets count to 2 and still copies those
  // two.
  if (int64_t{position_} + count > length_) {
    count = length_ - position_;
    result = ErrCode::kReadError;
  }
  if (buffer_ && count > 0) std::memcpy(buffer, buffer_.get() + position_, static_cast<size_t>(count));
  position_ += count;
  return result;
}

void CTmpFileStream::EndWrite(bool truncate) {
  if (truncate) SetLength(position_);
  if (spilled_ && !closed_) {
    file_.Close();
    closed_ = true;
  }
}

void CTmpFileStream::BeginRead() {
  if (spilled_ && closed_) {
    Reopen();
    length_ = file_.GetLength();
  }
  SetPosition(0, kStreamFromStart);
}

void CTmpFileStream::Reset() {
  // The file has to be open again before SetLength passes the new length on to it.
  Reopen();
  SetLength(0);
  SetPosition(0, kStreamFromStart);
}

int32_t RemoveLeftoverTempFiles() {
  plat::Profile* profile = plat::AppProfile();
  if (!profile) return 0;
  int32_t removed = 0;
  for (const std::string& entry : profile->Entries(kTmpFilesSection)) {
    // A damaged settings file must not make us delete anything but our own leftovers.
    auto path = profile->GetString(kTmpFilesSection, entry);
    if (path && *path == entry && plat::IsFileInPrivateTempFolder(*path) && ::unlink(path->c_str()) == 0) ++removed;
    // The record goes even when nothing was deleted, so a rejected entry is not looked at again at
    // the next start.
    profile->DeleteValue(kTmpFilesSection, entry);
  }
  return removed;
}
