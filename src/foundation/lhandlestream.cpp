/*
 * Reads and writes at a position inside one owned memory block. Each transfer checks the position
 * plus the count against the length, copies, and then advances through the base class. Assigning,
 * adopting and destroying dispose the old handle, while releasing passes it out undisposed.
 */
#include "foundation/lhandlestream.h"

#include <cstring>
#include <utility>

namespace {

int32_t LengthOf(const MemHandle* handle) {
  if (!handle) return 0;
  if (handle->size > 0x7FFFFFFF) throw LException(ErrCode::kReadError);
  return static_cast<int32_t>(handle->size);
}

}  // namespace

LHandleStream::LHandleStream(MemHandle* handle) : handle_(handle) { length_ = LengthOf(handle); }

LHandleStream::LHandleStream(const LHandleStream& other)
    : LStream(other), handle_(CopyMemHandle(other.handle_)) {}

LHandleStream& LHandleStream::operator=(const LHandleStream& other) {
  if (this == &other) return *this;
  // Copied before the old handle is disposed, so a failed copy leaves this stream as it was.
  MemHandle* copy = CopyMemHandle(other.handle_);
  DisposeMemHandle(std::exchange(handle_, copy));
  LStream::operator=(other);
  return *this;
}

LHandleStream::~LHandleStream() { DisposeMemHandle(handle_); }

void LHandleStream::SetLength(int32_t length) {
  if (length < 0) throw LException(ErrCode::kReadError);
  if (handle_)
    ResizeMemHandle(handle_, static_cast<uint32_t>(length));
  else
    handle_ = NewMemHandleOrThrow(static_cast<uint32_t>(length));
  // The recorded length changes only after the memory does, so a throwing resize keeps the old
  // length.
  LStream::SetLength(length);
}

int32_t LHandleStream::PutBytes(const void* buffer, int32_t& count) {
  if (count < 0) count = 0;
  int32_t err = 0;
  // With length 10, position 8 and count 5 the end is 13 and the handle grows; if that fails,
  // count becomes 2 and only those bytes are written. The 64-bit sum cannot wrap.
  int64_t end = int64_t{position_} + count;
  if (end > length_) {
    try {
      if (end > 0x7FFFFFFF) throw LException(ErrCode::kOutOfMemory);
      SetLength(static_cast<int32_t>(end));
    } catch (const LException& e) {
      count = length_ - position_;
      err = e.Code() == ErrCode::kOutOfMemory ? 1 : e.Code();
    }
  }
  if (count > 0) {
    std::memcpy(handle_->data + position_, buffer, static_cast<size_t>(count));
    SetPosition(count, kStreamFromMarker);
  }
  return err;
}

int32_t LHandleStream::GetBytes(void* buffer, int32_t& count) {
  if (count < 0) count = 0;
  int32_t err = 0;
  if (int64_t{position_} + count > length_) {
    count = length_ - position_;
    err = ErrCode::kReadError;
  }
  if (handle_ && count > 0) {
    std::memcpy(buffer, handle_->data + position_, static_cast<size_t>(count));
    SetPosition(count, kStreamFromMarker);
  }
  return err;
}

void LHandleStream::AdoptHandle(MemHandle* handle) {
  // Measured first, so an oversized handle is refused with the current one still in place.
  int32_t length = LengthOf(handle);
  DisposeMemHandle(std::exchange(handle_, handle));
  length_ = length;
  position_ = 0;
}

MemHandle* LHandleStream::ReleaseHandle() {
  position_ = 0;
  length_ = 0;
  return std::exchange(handle_, nullptr);
}
