// A disk file named by path, and the stream over it.
//
// Permissions of Open: 1 read (others' writing denied), 2 create or truncate and write, 3 read
// and write of an existing file, 0 read. Linux has no share modes, so 1 and 0 open alike and
// nothing is locked. A failed open or create throws LException with the file failure cause
// (plat::FileCause, e.g. 2 not found, 5 access denied); whole-file transfers and every
// positioning or length operation of the stream throw -19.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/lstream.h"
#include "foundation/memhandle.h"
#include "platform/core/file.h"

class LFile {
public:
  LFile() = default;
  explicit LFile(std::string path) : path_(std::move(path)) {}
  virtual ~LFile();  // closes, swallowing errors
  LFile(const LFile&) = delete;
  LFile& operator=(const LFile&) = delete;

  virtual void SetPath(const std::string& path);  // closes first
  // Creates the file or empties it, and closes it again. The three codes are accepted and
  // not stored.
  virtual void CreateFile(uint32_t creator = 0, uint32_t type = 0, uint32_t flags = 0);
  virtual void Open(int32_t permission);
  virtual void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // The whole file in a new handle (the caller owns it); a short read is an error.
  virtual MemHandle* ReadWhole();
  // Replaces the file's contents by the bytes (the file ends after them); answers the count.
  virtual int32_t WriteWhole(const void* buffer, int32_t count);

  void GetPath(std::string& out) const { out = path_; }
  const std::string& GetPath() const { return path_; }
  bool IsSamePath(const std::string& path) const;
  const plat::FileError& GetOpenError() const { return openError_; }

protected:
  std::string path_;
  plat::File file_;
  plat::FileError openError_;
};

// Whether two paths name one file: the same file when both exist, else the same text after
// lexical normalisation. Letter case counts, as it does on this system.
bool SamePath(const std::string& a, const std::string& b);

// The stream's position and length are always the file's. A seek past the end is allowed
// (the next write extends the file). From the end, the offset counts back whatever its sign.
// A short read at the end of the file is no error for GetBytes; a failed transfer returns -19
// (read) or -20 (write).
class LFileStream : public LFile, public LStream {
public:
  LFileStream() = default;
  explicit LFileStream(std::string path) : LFile(std::move(path)) {}

  void SetPosition(int32_t offset, int32_t mode) override;
  int32_t GetPosition() const override;
  void SetLength(int32_t length) override;
  int32_t GetLength() const override;
  int32_t PutBytes(const void* buffer, int32_t& count) override;
  int32_t GetBytes(void* buffer, int32_t& count) override;
};
