/*
 * Allocates, resizes, copies and frees heap blocks, either bare or behind a MemHandle header, and
 * compares bytes. Each allocation or growth of a block ends in ReallocBlock, where the test limit
 * applies. The plain allocators report failure by null, while the copying, resizing and OrThrow
 * functions turn it into kOutOfMemory. LHandleHolder and LTempBuffer add an ownership flag that
 * decides whether their destructors free what they hold.
 */
#include "foundation/memhandle.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<size_t> g_blockLimit{SIZE_MAX};

// A null block makes this a fresh allocation. When null comes back, the old block is still valid
// and still the caller's.
void* ReallocBlock(void* block, size_t size) {
  if (size > g_blockLimit.load(std::memory_order_relaxed)) return nullptr;
  // Never ask for 0 bytes: a null answer then means failure and nothing else.
  return std::realloc(block, size ? size : 1);
}

}  // namespace

void SetBlockAllocationLimitForTesting(size_t maxBytes) { g_blockLimit.store(maxBytes); }

void* AllocateBlock(size_t size, bool clear) {
  void* p = ReallocBlock(nullptr, size);
  if (p && clear) std::memset(p, 0, size);
  return p;
}

void DisposeBlock(void* block) { std::free(block); }

void* DuplicateBlock(const void* block, size_t size) {
  if (!block) return nullptr;
  // Even a copy of 0 bytes gets a real block, so null here can only mean failure.
  void* p = ThrowIfNull(AllocateBlock(size));
  if (size) std::memcpy(p, block, size);
  return p;
}

// ---- memory handles

namespace {

MemHandle* NewHandle(uint32_t size, bool clear) {
  auto* h = new (std::nothrow) MemHandle;
  if (!h) return nullptr;
  void* block = AllocateBlock(size, clear);
  // A handle whose block failed claims no bytes, so nobody reads through its null pointer.
  InitMemHandle(h, block, block ? size : 0);
  return h;
}

}  // namespace

MemHandle* NewMemHandle(uint32_t size) { return NewHandle(size, false); }
MemHandle* NewMemHandleClear(uint32_t size) { return NewHandle(size, true); }

void InitMemHandle(MemHandle* handle, void* data, uint32_t size) {
  handle->data = static_cast<uint8_t*>(data);
  handle->tag = kMemHandleTag;
  handle->size = size;
  // Capacity equal to size marks a block without slack, which ResizeMemHandle reads as a handle
  // that has only grown so far.
  handle->capacity = size;
  handle->flags = 0;
}

void ResizeMemHandle(MemHandle* handle, uint32_t newSize) {
  if (!handle) return;
  // Within the capacity only the size changes and the block stays put. Bytes gained by growing are
  // not cleared.
  if (newSize > handle->capacity) {
    uint64_t capacity = newSize;
    // Small handles that only ever grow stay exact; anything else gets slack so that a run of
    // appends does not reallocate each time.
    if (handle->capacity != handle->size || handle->size > 8192)
      capacity += std::clamp<uint32_t>(newSize >> 2, 4096, 0x100000);
    // The sum is made in 64 bits and capped to fit the 32-bit field. Growing a full 10000-byte
    // handle to 12000 raises the slack from 3000 to 4096 and allocates 16096; growing a full
    // 8192-byte one to 9000 allocates exactly 9000.
    capacity = std::min<uint64_t>(capacity, UINT32_MAX);
    // The result goes to a local first, so that the handle keeps its old block when growing fails.
    void* p = ReallocBlock(handle->data, capacity);
    if (!p) throw LException(ErrCode::kOutOfMemory);
    handle->data = static_cast<uint8_t*>(p);
    handle->capacity = static_cast<uint32_t>(capacity);
  }
  handle->size = newSize;
}

// Overwrites the pointer passed in, so the caller needs another one to the old handle to dispose
// it later. If the copy throws, the pointer is unchanged.
int16_t DuplicateMemHandle(MemHandle** handleVar) {
  if (!handleVar) return -1;
  *handleVar = CopyMemHandle(*handleVar);
  return 0;
}

MemHandle* NewMemHandleOrThrow(uint32_t size) {
  MemHandle* handle = NewMemHandle(size);
  // NewMemHandle can answer a header without its block; that header is freed here before the
  // throw.
  if (!handle || (!handle->data && size)) {
    DisposeMemHandle(handle);
    throw LException(ErrCode::kOutOfMemory);
  }
  return handle;
}

MemHandle* CopyMemHandle(const MemHandle* handle) {
  if (!handle) return nullptr;
  // Sized by the bytes in use, so the copy does not inherit the source's slack.
  MemHandle* copy = NewMemHandleOrThrow(handle->size);
  if (handle->size) std::memcpy(copy->data, handle->data, handle->size);
  return copy;
}

void DisposeMemHandle(MemHandle* handle) {
  if (!handle) return;
  DisposeBlock(handle->data);
  delete handle;
}

// ---- LHandleHolder

namespace {

// A handle whose block could not be had is no handle at all.
MemHandle* UsableOrNull(MemHandle* handle, uint32_t size) {
  if (handle && !handle->data && size) {
    DisposeMemHandle(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

LHandleHolder::LHandleHolder(uint32_t size, bool clear)
    : handle_(UsableOrNull(clear ? NewMemHandleClear(size) : NewMemHandle(size), size)),
      owns_(handle_ != nullptr) {}

LHandleHolder::LHandleHolder(MemHandle* handle) : handle_(handle), owns_(handle != nullptr) {}

LHandleHolder::LHandleHolder(MemHandle** handleVar)
    : handle_(handleVar ? CopyMemHandle(*handleVar) : nullptr), owns_(handle_ != nullptr) {}

LHandleHolder::LHandleHolder(const LHandleHolder& other)
    : handle_(CopyMemHandle(other.handle_)), owns_(handle_ != nullptr) {}

LHandleHolder& LHandleHolder::operator=(const LHandleHolder& other) {
  // The copy is made before the old handle is disposed, so a throw leaves this holder as it was.
  if (this != &other) AdoptCopy(other.handle_);
  return *this;
}

LHandleHolder::~LHandleHolder() {
  if (owns_) DisposeMemHandle(handle_);
}

void LHandleHolder::Dispose() {
  // A handle that is not owned stays in place and remains readable through Get.
  if (!owns_) return;
  DisposeMemHandle(handle_);
  handle_ = nullptr;
  owns_ = false;
}

// Gives up ownership but keeps the pointer, so Get still answers it; once the new owner disposes
// the handle, that pointer dangles.
MemHandle* LHandleHolder::Release() {
  owns_ = false;
  return handle_;
}

bool LHandleHolder::Adopt(MemHandle* handle) {
  // Adopting the handle already held must not free it. This also lets a holder take back ownership
  // after Release.
  if (handle != handle_) {
    if (owns_) DisposeMemHandle(handle_);
    handle_ = handle;
  }
  owns_ = handle_ != nullptr;
  return owns_;
}

bool LHandleHolder::AdoptCopy(MemHandle* handle) { return Adopt(CopyMemHandle(handle)); }

MemHandle* LHandleHolder::Duplicate() const { return CopyMemHandle(handle_); }

// ---- LTempBuffer

LTempBuffer::LTempBuffer(size_t size, bool throwOnFailure, bool clear)
    : block_(AllocateBlock(size, clear)), size_(block_ ? size : 0), owns_(block_ != nullptr) {
  if (!block_ && throwOnFailure) throw LException(ErrCode::kOutOfMemory);
}

// The size stays 0 because it is not known here, so copying such a buffer copies no bytes until
// Adopt supplies a size.
LTempBuffer::LTempBuffer(void* block, bool owns) : block_(block), owns_(owns && block) {}

LTempBuffer::LTempBuffer(const LTempBuffer& other)
    : block_(DuplicateBlock(other.block_, other.size_)),
      size_(block_ ? other.size_ : 0),
      owns_(block_ != nullptr) {}

LTempBuffer& LTempBuffer::operator=(const LTempBuffer& other) {
  if (this != &other) AdoptCopy(other.block_, other.size_);
  return *this;
}

LTempBuffer::~LTempBuffer() {
  if (owns_) DisposeBlock(block_);
}

void LTempBuffer::Dispose() {
  // Unlike LHandleHolder::Dispose, this forgets a block that is not owned as well, without freeing
  // it.
  if (owns_) DisposeBlock(block_);
  block_ = nullptr;
  size_ = 0;
  owns_ = false;
}

void* LTempBuffer::Release() {
  owns_ = false;
  return block_;
}

bool LTempBuffer::Adopt(void* block, size_t size) {
  if (block != block_) {
    if (owns_) DisposeBlock(block_);
    block_ = block;
  }
  // Set even when the block is the one already held, so adopting it again can correct its size.
  size_ = block ? size : 0;
  owns_ = block_ != nullptr;
  return owns_;
}

bool LTempBuffer::AdoptCopy(const void* block, size_t size) {
  return Adopt(DuplicateBlock(block, size), size);
}

// ---- byte comparisons

int32_t BytesEqual(const void* a, const void* b, uint32_t length) {
  // The length is tested first, so null pointers are fine when there is nothing to compare.
  return length == 0 || std::memcmp(a, b, length) == 0 ? 1 : 0;
}

// Bytes compare as unsigned, so 0x80 against 0x7F gives 1, and results stay within -255 to 255.
int32_t CompareBytesFixed(const void* a, const void* b, uint32_t length) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  for (uint32_t i = 0; i < length; ++i)
    if (pa[i] != pb[i]) return int32_t{pa[i]} - int32_t{pb[i]};
  return 0;
}

int32_t CompareBytes(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) {
  // Sizes count only when the common part is equal: "abc" against "ab" gives 1, while "abc"
  // against "abd" gives -1.
  if (int32_t d = CompareBytesFixed(a, b, std::min(sizeA, sizeB))) return d;
  // Kept three-way: the difference of two sizes can pass 2^31.
  int64_t d = int64_t{sizeA} - int64_t{sizeB};
  return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}
