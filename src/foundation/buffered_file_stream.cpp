/*
 * Forwards positions, lengths and transfers to a buffered file while one is open. Without one,
 * positions and lengths go to the base class and transfers are refused. file_ alone tells whether
 * a file is open; SetPath and Close drop it, and Open replaces it.
 */
#include "foundation/buffered_file_stream.h"

#include "foundation/errors.h"
#include "platform/core/file.h"

void CBufferedFileStream::SetPath(const std::string& path) {
  file_.reset();
  path_ = path;
  permission_ = -1;
}

int32_t CBufferedFileStream::Open(int32_t permission) {
  using namespace plat::RtOpen;
  // The old file goes first, so its buffer is written back before the same path is opened again.
  file_.reset();
  permission_ = permission;
  // Just the low 16 bits of the permission choose the mode.
  const uint32_t flags = (permission & 0xFFFF) == 1 ? kBinary : kBinary | kTruncate | kCreate | kReadWrite;
  auto file = std::make_unique<TTF_FILE_BUFFERED>(path_, flags);
  if (!file->Ok()) return -1;
  file_ = std::move(file);
  return 1;
}

void CBufferedFileStream::SetPosition(int32_t offset, int32_t mode) {
  if (!file_) {
    LStream::SetPosition(offset, mode);
    return;
  }
  int32_t origin = mode == kStreamFromEnd ? TTF_FILE::kSeekEnd : mode == kStreamFromMarker ? TTF_FILE::kSeekCur
                                                                                           : TTF_FILE::kSeekSet;
  file_->Seek(offset, origin);
}

int32_t CBufferedFileStream::GetPosition() const { return file_ ? file_->Tell() : LStream::GetPosition(); }

void CBufferedFileStream::SetLength(int32_t) {}

int32_t CBufferedFileStream::GetLength() const { return file_ ? file_->Length() : LStream::GetLength(); }

// The go-ahead 1 cannot clash with a refusal, which is 0 or negative and sets count to 0.
int32_t CBufferedFileStream::Refusal(int32_t& count) const {
  if (count > 0 && file_) return 1;
  int32_t code = count > 0 ? ErrCode::kNotOpen : 0;
  count = 0;
  return code;
}

int32_t CBufferedFileStream::PutBytes(const void* buffer, int32_t& count) {
  if (int32_t r = Refusal(count); r != 1) return r;
  const int32_t asked = count;
  count = file_->Write(buffer, asked);
  return count == asked ? 0 : ErrCode::kWriteError;
}

int32_t CBufferedFileStream::GetBytes(void* buffer, int32_t& count) {
  if (int32_t r = Refusal(count); r != 1) return r;
  if (file_->Tell() >= file_->Length()) {
    count = 0;
    return ErrCode::kReadError;
  }
  count = file_->Read(buffer, count);
  return 0;
}
