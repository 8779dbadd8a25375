// The stream interface over a buffered byte file opened by path, with error codes instead of
// exceptions: -28 for a transfer without an open file, -20 for a short write, -19 for a read
// at the end of the file (a read that starts before the end and gets fewer bytes is no error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/lstream.h"
#include "foundation/ttf_file.h"

class CBufferedFileStream : public LStream {
public:
  explicit CBufferedFileStream(std::string path = {}) : path_(std::move(path)) {}
  ~CBufferedFileStream() override = default;  // writes the buffer back and closes

  // Closes an open file (writing its buffer back) before taking the new path.
  void SetPath(const std::string& path);
  // Permission 1 reads; any other creates or empties the file for reading and writing.
  // Answers 1, or -1 when the file cannot be opened.
  int32_t Open(int32_t permission);
  void Close() { file_.reset(); }
  bool IsOpen() const { return file_ != nullptr; }
  int32_t GetPermission() const { return permission_; }

  // From the end, a positive offset counts back.
  void SetPosition(int32_t offset, int32_t mode) override;
  int32_t GetPosition() const override;
  void SetLength(int32_t length) override;  // does nothing
  int32_t GetLength() const override;
  int32_t PutBytes(const void* buffer, int32_t& count) override;
  int32_t GetBytes(void* buffer, int32_t& count) override;

private:
  // 1 to go on; else the answer for a transfer of nothing (0) or without a file (-28).
  int32_t Refusal(int32_t& count) const;

  std::string path_;
  std::unique_ptr<TTF_FILE_BUFFERED> file_;
  int32_t permission_ = -1;
};
