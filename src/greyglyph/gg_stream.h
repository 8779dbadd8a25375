// Byte streams of the Greyglyph library and the read-only file stream.
#pragma once

#include <cstdint>
#include <string>

namespace gg {

class InputStream {
public:
  virtual ~InputStream() = default;
  virtual int32_t Read(void* buffer, int32_t n) = 0;
  virtual bool AtEnd() = 0;
  virtual int64_t Available() = 0;
};

class OutputStream {
public:
  virtual ~OutputStream() = default;
  virtual int32_t Write(const void* buffer, int32_t n) = 0;
};

// Opens regular files only: a pipe or a device has no length to measure the reading against.
class FileStream : public InputStream, public OutputStream {
public:
  FileStream() = default;
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  void Open(const std::string& path);  // error 261 when it cannot
  void Close();

  // Whole transfers or error 258; the position has moved on by n either way.
  int32_t Read(void* buffer, int32_t n) override;
  int32_t Write(const void* buffer, int32_t n) override;
  bool AtEnd() override { return position_ >= length_; }
  int64_t Available() override { return length_ - position_; }

  int64_t Position() const { return position_; }
  int64_t Length() const { return length_; }

private:
  int descriptor_ = -1;
  bool notOwned_ = false;
  int64_t position_ = 0;
  int64_t length_ = 0;
};

}  // namespace gg
