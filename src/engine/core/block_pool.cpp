/*
 * Carves small records out of a chain of heap blocks, each starting with a pointer to the one
 * before it. Alloc moves an offset through the newest block and opens another when a request does
 * not fit; FreeAll walks the chain back. One program-wide counter follows the blocks of all pools
 * together.
 */
#include "engine/core/block_pool.h"

#include "foundation/errors.h"
#include "foundation/memhandle.h"

#include <cstring>

namespace {
int32_t& Blocks() {
  static int32_t blocks = 0;
  return blocks;
}
}  // namespace

int32_t BlockPoolBlocks() { return Blocks(); }
void ResetBlockPoolBlocksForTest() { Blocks() = 0; }

void BLOCKPOOL::InitWithSize(int32_t size) {
  blockSize = size;
  largestRequest = size - 4;
  blockCount = 0;
  newestBlock = nullptr;
  // An offset above largestRequest stands for "no open block": with 4096 against 4092, even a
  // request for 0 bytes opens one.
  used = static_cast<uint32_t>(size);
}

void BLOCKPOOL::InitEmpty(int32_t value) {
  blockCount = 0;
  newestBlock = nullptr;
  used = static_cast<uint32_t>(value);
}

void* BLOCKPOOL::Alloc(uint32_t n) {
  if (largestRequest < 0 || n > static_cast<uint32_t>(largestRequest))
    throw EngineException(kTooLarge, "pool request larger than a block");
  // The 64-bit sum cannot wrap. What is left of the old block is given up.
  if (uint64_t{used} + n > static_cast<uint32_t>(largestRequest)) {
    void* block = NewBlock(blockSize);
    std::memcpy(block, &newestBlock, sizeof newestBlock);
    newestBlock = block;
    used = 0;
  }
  uint8_t* at = static_cast<uint8_t*>(newestBlock) + kLinkBytes + used;
  used += n;
  return at;
}

void* BLOCKPOOL::NewBlock(int32_t size) {
  // The link takes kLinkBytes where the block's size counts 4.
  const size_t bytes = static_cast<size_t>(size < 4 ? 4 : size) - 4 + kLinkBytes;
  void* block = AllocateBlock(bytes, true);
  if (!block) throw EngineException(kNoMemory, "pool block");
  ++Blocks();
  ++blockCount;
  return block;
}

void BLOCKPOOL::FreeBlock(void* block) {
  if (!block) return;
  DisposeBlock(block);
  --Blocks();
  --blockCount;
}

void BLOCKPOOL::FreeAll() {
  while (newestBlock) {
    void* previous;
    // Read the link before its block is freed.
    std::memcpy(&previous, newestBlock, sizeof previous);
    FreeBlock(newestBlock);
    newestBlock = previous;
  }
  used = static_cast<uint32_t>(blockSize);
}
