// Relocatable memory blocks and the small scope objects around them.
//
// A MemHandle is a header that owns one heap block; holders keep the header, so the block can
// move when it grows while every holder keeps seeing it. Blocks come from malloc/realloc and
// are freed with free (DisposeBlock), so a block read by one layer can be adopted by another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/errors.h"

struct MemHandle {
  uint8_t* data;  // first field: a handle can be used as a pointer to the data pointer
  uint32_t tag;
  uint32_t size;      // bytes in use
  uint32_t capacity;  // bytes allocated; only grows
  uint8_t flags;
};

inline constexpr uint32_t kMemHandleTag = 0x48414E44;  // 'HAND'

// Null when no header can be had; a block that cannot be had leaves data null. Never throw.
MemHandle* NewMemHandle(uint32_t size);
MemHandle* NewMemHandleClear(uint32_t size);
// Fills a header in place around a block obtained from AllocateBlock.
void InitMemHandle(MemHandle* handle, void* data, uint32_t size);
// Sets the size, growing the block when needed; never shrinks it. A null handle is ignored.
// Throws LException(kOutOfMemory) and leaves the handle unchanged when the block cannot grow.
void ResizeMemHandle(MemHandle* handle, uint32_t newSize);
// Replaces *handleVar by a copy of it (the old handle stays the caller's). -1 for a null
// pointer; a null handle stays null. Throws LException(kOutOfMemory).
int16_t DuplicateMemHandle(MemHandle** handleVar);
// For owners that cannot go on without the bytes: a handle with its whole block, or a copy of
// one (null for null); both throw LException(kOutOfMemory) instead of answering a short handle.
MemHandle* NewMemHandleOrThrow(uint32_t size);
MemHandle* CopyMemHandle(const MemHandle* handle);
// Frees the block, then the header; null is ignored.
void DisposeMemHandle(MemHandle* handle);

// Plain heap blocks. DuplicateBlock gives null for a null block and throws
// LException(kOutOfMemory) when no copy can be had.
void* AllocateBlock(size_t size, bool clear = false);  // null on failure
void DisposeBlock(void* block);
void* DuplicateBlock(const void* block, size_t size);

// Test seam: block requests above the limit fail as if memory had run out. Reset with
// SIZE_MAX. Process-wide; tests run one per process.
void SetBlockAllocationLimitForTesting(size_t maxBytes);

// Owns a handle and disposes it at the end of its scope unless released.
class LHandleHolder {
public:
  LHandleHolder() = default;
  explicit LHandleHolder(uint32_t size, bool clear = false);
  explicit LHandleHolder(MemHandle* handle);
  // Holds a copy of *handleVar (null stays null).
  explicit LHandleHolder(MemHandle** handleVar);
  LHandleHolder(const LHandleHolder& other);
  LHandleHolder& operator=(const LHandleHolder& other);
  ~LHandleHolder();

  MemHandle* Get() const { return handle_; }
  bool Owns() const { return owns_; }
  void Dispose();
  MemHandle* Release();
  bool Adopt(MemHandle* handle);
  bool AdoptCopy(MemHandle* handle);
  MemHandle* Duplicate() const;

private:
  MemHandle* handle_ = nullptr;
  bool owns_ = false;
};

// Marks a stretch of code that works on a handle's bytes. It pins nothing: the data pointer
// changes whenever the handle is resized.
class LHandleLock {
public:
  explicit LHandleLock(MemHandle* handle) : handle_(handle), locked_(handle != nullptr) {}
  MemHandle* Get() const { return handle_; }
  bool IsLocked() const { return locked_; }

private:
  MemHandle* handle_;
  bool locked_;
};

// Owns a plain heap block (AllocateBlock) of a given size.
class LTempBuffer {
public:
  LTempBuffer() = default;
  // Throws LException(kOutOfMemory) on failure when asked, else holds null.
  explicit LTempBuffer(size_t size, bool throwOnFailure = true, bool clear = false);
  explicit LTempBuffer(void* block, bool owns = true);
  LTempBuffer(const LTempBuffer& other);
  LTempBuffer& operator=(const LTempBuffer& other);
  ~LTempBuffer();

  void* Get() const { return block_; }
  uint8_t* Bytes() const { return static_cast<uint8_t*>(block_); }
  size_t Size() const { return size_; }
  bool Owns() const { return owns_; }
  void Dispose();
  void* Release();
  // The size of an adopted block is unknown (0) unless given.
  bool Adopt(void* block, size_t size = 0);
  bool AdoptCopy(const void* block, size_t size);

private:
  void* block_ = nullptr;
  size_t size_ = 0;
  bool owns_ = false;
};

// Holds a pointer with an ownership flag and frees nothing; kept for callers that hand the
// pointer on with Release.
class LPointerHolder {
public:
  explicit LPointerHolder(void* pointer, bool owns = true) : pointer_(pointer), owns_(owns && pointer) {}
  void* Get() const { return pointer_; }
  bool Owns() const { return owns_; }
  void* Release() {
    void* p = pointer_;
    pointer_ = nullptr;
    owns_ = false;
    return p;
  }

private:
  void* pointer_;
  bool owns_;
};

// 1 when the first length bytes are equal.
int32_t BytesEqual(const void* a, const void* b, uint32_t length);
// Difference of the first unequal bytes (unsigned, a - b); 0 when equal.
int32_t CompareBytesFixed(const void* a, const void* b, uint32_t length);
// As CompareBytesFixed over the common length; then the longer one sorts after.
int32_t CompareBytes(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB);

template <typename T>
T ThrowIfNull(T value) {
  if (!value) throw LException(ErrCode::kOutOfMemory);
  return value;
}
