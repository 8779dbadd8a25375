// BLOCKPOOL: memory for many small records, handed out from zero-filled blocks in the order
// asked and released all at once. Requests are served unaligned, as asked; New<T> pads to
// the record's alignment first.
//
//   BLOCKPOOL pool;
//   pool.Init();
//   auto* link = pool.New<VECTORLINK>(a, b);  // never deleted singly
//   pool.FreeAll();
#pragma once

#include <cstdint>
#include <new>
#include <utility>

// Blocks of every pool in existence, program-wide.
int32_t BlockPoolBlocks();
void ResetBlockPoolBlocksForTest();

class BLOCKPOOL {
public:
  static constexpr int32_t kBlockSize = 4096;
  // Codes thrown as EngineException.
  static constexpr int32_t kNoMemory = 10001;
  static constexpr int32_t kTooLarge = 10002;

  BLOCKPOOL() { Init(); }
  ~BLOCKPOOL() { FreeAll(); }
  BLOCKPOOL(const BLOCKPOOL&) = delete;
  BLOCKPOOL& operator=(const BLOCKPOOL&) = delete;

  // Blocks of 4096 bytes; the first request opens a block. Forgets blocks it held without
  // freeing them, so call it on a fresh or emptied pool.
  void Init() { InitWithSize(kBlockSize); }
  void InitWithSize(int32_t size);
  void InitEmpty(int32_t value);

  // n bytes from the newest block; throws 10002 when n exceeds the largest request and
  // 10001 when a new block cannot be had.
  void* Alloc(uint32_t n);
  template <typename T, typename... Args>
  T* New(Args&&... args) {
    const uint32_t pad = static_cast<uint32_t>(-(used + kLinkBytes) & (alignof(T) - 1));
    if (used + pad + sizeof(T) <= static_cast<uint32_t>(largestRequest)) used += pad;
    return new (Alloc(sizeof(T))) T(std::forward<Args>(args)...);
  }
  void FreeAll();
  // A zero-filled block of size bytes (after its link), counted.
  void* NewBlock(int32_t size);
  // Frees one block and uncounts it; null is ignored.
  void FreeBlock(void* block);

  int32_t BlockCount() const { return blockCount; }
  int32_t LargestRequest() const { return largestRequest; }
  int32_t Used() const { return static_cast<int32_t>(used); }

private:
  // The link to the previous block at a block's start, counted as 4 bytes of its size.
  static constexpr uint32_t kLinkBytes = sizeof(void*);

  int32_t blockCount = 0;
  int32_t largestRequest = kBlockSize - 4;
  void* newestBlock = nullptr;
  uint32_t used = kBlockSize;
  int32_t spare = 0;
  int32_t blockSize = kBlockSize;
};
