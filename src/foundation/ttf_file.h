// Byte files of the font libraries: a file of bytes with write, read, seek, tell, length,
// close and a good-state test. Variants: a descriptor file, a descriptor file with one 64 KB
// buffer, a heap block and a memory handle. Operations on a closed or
// failed file answer 0 and change nothing; Ok() tells whether the file is good.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/memhandle.h"

class TTF_FILE {
public:
  enum { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

  TTF_FILE() = default;
  virtual ~TTF_FILE() = default;
  TTF_FILE(const TTF_FILE&) = delete;
  TTF_FILE& operator=(const TTF_FILE&) = delete;

  virtual int32_t Write(const void* buffer, int32_t count) = 0;  // bytes written
  virtual int32_t Read(void* buffer, int32_t count) = 0;         // bytes read
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;      // the new position
  virtual int32_t Tell() = 0;
  virtual int32_t Length() = 0;
  virtual void Close() = 0;
  bool Ok() const { return error_ == 0; }
  int32_t Error() const { return error_; }

protected:
  int32_t error_ = 0;
};

// Directly over a run-time descriptor; open flags and permission as the run-time takes them
// (plat::RtOpen). A failed open leaves the error at the open's result (-1).
class TTF_FILE_PC : public TTF_FILE {
public:
  TTF_FILE_PC(const std::string& path, uint32_t openFlags, uint32_t permission);
  ~TTF_FILE_PC() override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override;
  int32_t Length() override;
  void Close() override;

private:
  int handle_ = -1;
};

// A descriptor file read and written through one 64 KB buffer. Positions inside the buffer
// are served without system calls, keeping a margin of 512 bytes at its end; a seek outside
// it reads a 4 KB window, sequential transfers whole 64 KB pieces; transfers over 64 KB
// bypass it. Errors: 1 for a failed open and for a large transfer that moved nothing
// (or a buffer that could not be written back).
class TTF_FILE_BUFFERED : public TTF_FILE {
public:
  static constexpr int32_t kBufferSize = 65536;
  static constexpr int32_t kMargin = 512;
  static constexpr int32_t kSeekWindow = 4096;

  TTF_FILE_BUFFERED(const std::string& path, uint32_t openFlags);
  ~TTF_FILE_BUFFERED() override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;  // from the end: length - offset
  int32_t Tell() override;
  int32_t Length() override;
  void Close() override;

private:
  bool IsOpen() const { return handle_ >= 0; }
  bool WriteOnly() const { return (flags_ & 3) == 1; }
  void Flush();
  void MoveBuffer(int32_t position, bool forced, bool afterSeek = false);

  int handle_ = -1;
  uint32_t flags_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t filePos_ = 0;     // the position the user sees
  int32_t fileLength_ = 0;
  int32_t bufOffset_ = 0;   // where filePos_ lies in the buffer
  int32_t bufCount_ = 0;    // valid bytes in the buffer
  bool dirty_ = false;
};

// What the memory variants share. Seeking from the end counts from the length, a seek stays
// within 0 .. capacity, reads deliver at most the bytes up to the length, and a write past
// the capacity grows the storage by at least 4096 bytes (new bytes zero) where it can.
class TTF_FILE_MEMORY : public TTF_FILE {
public:
  static constexpr int32_t kGrowthStep = 4096;
  // The capacity after growing for count more bytes: by half at least, so that a font written
  // in small pieces is not copied once per step; INT32_MAX at most.
  static int64_t GrownCapacity(int32_t capacity, int32_t count) {
    const int64_t grown = int64_t{capacity} + std::max<int64_t>({int64_t{count}, kGrowthStep, capacity / 2});
    return int64_t{capacity} + count > INT32_MAX ? grown : std::min<int64_t>(grown, INT32_MAX);
  }

  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return HasStorage() ? position_ : 0; }
  int32_t Length() override { return HasStorage() ? length_ : 0; }
  void Close() override {}
  int32_t Capacity() const { return capacity_; }

protected:
  virtual bool HasStorage() const = 0;
  virtual uint8_t* Bytes() const = 0;
  // Makes room for count more bytes than the capacity; false (error set) when it cannot.
  virtual bool Grow(int32_t count) = 0;

  int32_t capacity_ = 0;
  int32_t position_ = 0;
  int32_t length_ = 0;  // the highest position written
  bool emptyReadFails_ = false;  // a read that finds nothing sets error 1
};

// Over a heap block: owned (grown) or the caller's (never grown: a write past it fails with
// error -1).
class TTF_FILE_RAM : public TTF_FILE_MEMORY {
public:
  TTF_FILE_RAM() = default;                // no block: every operation answers 0
  explicit TTF_FILE_RAM(int32_t size);     // an owned block of size bytes, empty file
  TTF_FILE_RAM(void* block, int32_t size);  // the caller's block, holding size bytes
  ~TTF_FILE_RAM() override;
  uint8_t* GetData() const { return block_; }

protected:
  bool HasStorage() const override { return block_ != nullptr; }
  uint8_t* Bytes() const override { return block_; }
  bool Grow(int32_t count) override;

private:
  uint8_t* block_ = nullptr;
  bool owns_ = true;
};

// Over a memory handle, grown through ResizeMemHandle (which throws when memory runs out).
// A read that finds nothing sets error 1.
class TTF_FILE_HANDLE : public TTF_FILE_MEMORY {
public:
  explicit TTF_FILE_HANDLE(int32_t size);           // a new owned handle, empty file
  TTF_FILE_HANDLE(MemHandle* handle, bool owns);    // the handle's bytes
  ~TTF_FILE_HANDLE() override;
  MemHandle* GetHandle() const { return handle_; }
  // Disposes an owned handle; the file then holds none.
  void DisposeHandle();

protected:
  bool HasStorage() const override { return handle_ != nullptr; }
  uint8_t* Bytes() const override { return handle_ ? handle_->data : nullptr; }
  bool Grow(int32_t count) override;

private:
  MemHandle* handle_ = nullptr;
  bool owns_ = false;
};
