// Stream over one growable memory handle that it owns: writing past the end grows the handle,
// and the finished handle can be taken out and handed on (undo records, clipboard and link
// buffers), or a received handle put in to be read.
#pragma once

#include "foundation/lstream.h"

class LHandleStream : public LStream {
public:
  LHandleStream() = default;
  // Takes ownership; the length is the handle's size.
  explicit LHandleStream(MemHandle* handle);
  LHandleStream(const LHandleStream& other);
  LHandleStream& operator=(const LHandleStream& other);
  ~LHandleStream() override;

  void SetLength(int32_t length) override;
  // A write that cannot grow the handle writes what fits and returns 1 (out of memory).
  int32_t PutBytes(const void* buffer, int32_t& count) override;
  // Past the end: delivers what is there and returns -19.
  int32_t GetBytes(void* buffer, int32_t& count) override;

  // Disposes the current handle and reads the new one (null allowed) from the start.
  void AdoptHandle(MemHandle* handle);
  // Hands the handle to the caller and leaves an empty stream.
  MemHandle* ReleaseHandle();
  // The handle, still owned by the stream; its size is the stream's length.
  MemHandle* GetDataHandle() const { return handle_; }

private:
  MemHandle* handle_ = nullptr;
};
