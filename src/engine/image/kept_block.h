// A block of bytes that a thread keeps for its next use, up to a limit: a picture-sized block
// had fresh from the heap on every call is faulted in page by page as it is first written,
// which costs about as much as the work done in it. Each Tag has its own kept block per thread.
#pragma once

#include "foundation/errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

template <class Tag, size_t kKeptBytes>
class KEPTBLOCK {
public:
  KEPTBLOCK() = default;
  KEPTBLOCK(const KEPTBLOCK&) = delete;
  KEPTBLOCK& operator=(const KEPTBLOCK&) = delete;
  ~KEPTBLOCK() { Release(); }

  // At least `bytes` bytes, contents undefined: the block held when it is large enough, else
  // the thread's kept one when that is, else a new one. Throws 2005 when memory runs out.
  uint8_t* Fit(size_t bytes, const char* what) {
    if (block_ && size_ >= bytes) return block_;
    Release();
    std::swap(block_, spare_.block);
    std::swap(size_, spare_.size);
    if (block_ && size_ >= bytes) return block_;
    std::free(block_);
    size_ = 0;
    block_ = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes, 1)));
    if (!block_) throw EngineException(ErrCode::kMemFullError, what);
    size_ = bytes;
    return block_;
  }
  uint8_t* Data() const { return block_; }
  // Hands the block to the thread when it is within the limit and larger than the one kept,
  // else frees it.
  void Release() {
    if (!block_) return;
    if (size_ <= kKeptBytes && size_ > spare_.size) {
      std::swap(block_, spare_.block);
      std::swap(size_, spare_.size);
    }
    std::free(block_);
    block_ = nullptr;
    size_ = 0;
  }

private:
  struct SPARE {
    uint8_t* block = nullptr;
    size_t size = 0;
    ~SPARE() { std::free(block); }
  };
  inline static thread_local SPARE spare_;
  uint8_t* block_ = nullptr;
  size_t size_ = 0;
};
