/*
 * Opens a file by its stored path, moves whole contents or stream pieces through it, and turns the
 * platform's file exceptions into error codes. Open must come before a transfer, since neither the
 * whole-file calls nor the stream calls open the file themselves. Whole-file and positioning calls
 * throw, while PutBytes and GetBytes return a code and set the count.
 */
#include "foundation/lfile.h"

#include <climits>
#include <cstdlib>

#include "foundation/errors.h"

namespace {
[[noreturn]] void ThrowRead() { throw LException(ErrCode::kReadError); }

uint32_t ModeOf(int32_t permission) {
  using namespace plat::FileMode;
  // Only the low two bits count, so 6 acts as 2 and empties the file, and 4 acts as 0.
  switch (permission & 3) {
    case 3: return modeReadWrite;
    case 2: return modeCreate | modeWrite;
    case 1: return modeRead | shareDenyWrite;
    default: return modeRead | shareCompat;
  }
}
}  // namespace

LFile::~LFile() { file_.Abort(); }

void LFile::SetPath(const std::string& path) {
  file_.Abort();
  path_ = path;
}

void LFile::CreateFile(uint32_t, uint32_t, uint32_t) {
  file_.Abort();
  if (!file_.Open(path_, plat::FileMode::modeCreate | plat::FileMode::modeWrite, &openError_))
    throw LException(openError_.causeCode(), openError_.what());
  file_.Abort();
}

void LFile::Open(int32_t permission) {
  file_.Abort();
  if (!file_.Open(path_, ModeOf(permission), &openError_)) throw LException(openError_.causeCode(), openError_.what());
}

void LFile::Close() {
  try {
    file_.Close();
  } catch (const plat::FileError&) {
    // The descriptor is gone either way; a failing close has nothing left to report to.
  }
}

MemHandle* LFile::ReadWhole() {
  try {
    int64_t length = file_.GetLength();
    if (length > INT32_MAX) ThrowRead();
    // The holder owns the new handle until Release, so a failed seek or short read does not leak
    // it.
    LHandleHolder holder(NewMemHandleOrThrow(static_cast<uint32_t>(length)));
    file_.Seek(0, plat::File::begin);
    if (file_.Read(holder.Get()->data, static_cast<size_t>(length)) != static_cast<size_t>(length)) ThrowRead();
    return holder.Release();
  } catch (const plat::FileError&) {
    ThrowRead();
  }
}

int32_t LFile::WriteWhole(const void* buffer, int32_t count) {
  if (count < 0) ThrowRead();
  try {
    file_.Seek(0, plat::File::begin);
    file_.Write(buffer, static_cast<size_t>(count));
    // Cuts off the old tail once the new bytes are in: writing 40 bytes over a 100-byte file
    // removes the last 60.
    file_.SetLength(count);
  } catch (const plat::FileError&) {
    ThrowRead();
  }
  return count;
}

bool LFile::IsSamePath(const std::string& path) const { return SamePath(path_, path); }

bool SamePath(const std::string& a, const std::string& b) { return plat::SameFile(a, b); }

void LFileStream::SetPosition(int32_t offset, int32_t mode) {
  try {
    // The offset is widened before its sign is dropped, so the smallest 32-bit value does not
    // overflow; 10 and -10 both land ten bytes before the end.
    if (mode == kStreamFromEnd) file_.Seek(-std::llabs(offset), plat::File::end);
    else if (mode == kStreamFromMarker) file_.Seek(offset, plat::File::current);
    else file_.Seek(offset, plat::File::begin);
  } catch (const plat::FileError&) {
    ThrowRead();
  }
}

int32_t LFileStream::GetPosition() const {
  try {
    int64_t p = file_.GetPosition();
    if (p > INT32_MAX) ThrowRead();
    return static_cast<int32_t>(p);
  } catch (const plat::FileError&) {
    ThrowRead();
  }
}

void LFileStream::SetLength(int32_t length) {
  try {
    file_.SetLength(length);
    // Shortening to 60 with the position at 80 moves it to 60; a position within the new length
    // stays.
    if (file_.GetPosition() > length) file_.Seek(length, plat::File::begin);
  } catch (const plat::FileError&) {
    ThrowRead();
  }
  length_ = length;
}

int32_t LFileStream::GetLength() const {
  try {
    int64_t n = file_.GetLength();
    if (n > INT32_MAX) ThrowRead();
    return static_cast<int32_t>(n);
  } catch (const plat::FileError&) {
    ThrowRead();
  }
}

int32_t LFileStream::PutBytes(const void* buffer, int32_t& count) {
  if (count <= 0) {
    count = 0;
    return 0;
  }
  try {
    file_.Write(buffer, static_cast<size_t>(count));
    return 0;
  } catch (const plat::FileError&) {
    count = 0;
    return ErrCode::kWriteError;
  }
}

int32_t LFileStream::GetBytes(void* buffer, int32_t& count) {
  if (count <= 0) {
    count = 0;
    return 0;
  }
  try {
    // A short read returns 0 with the smaller count, which is how ReadRaw notices a premature end.
    count = static_cast<int32_t>(file_.Read(buffer, static_cast<size_t>(count)));
    return 0;
  } catch (const plat::FileError&) {
    count = 0;
    return ErrCode::kReadError;
  }
}
