// A stream kept in memory up to 64 KB that moves into a temporary file as soon as its data
// would grow past that (a write reaching byte 65,537). Spilled files live in the program's
// private temporary folder and are recorded in the profile section "TmpFiles" while they
// exist, so that start-up can remove what an earlier run left behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/lfile.h"
#include "foundation/lstream.h"

inline constexpr char kTmpFilesSection[] = "TmpFiles";

class CTmpFileStream : public LStream {
public:
  static constexpr int32_t kMemoryLimit = 0x10000;

  CTmpFileStream() = default;
  ~CTmpFileStream() override;  // deletes a spilled file and its record

  // Clamped to the length; a spilled file gets the clamped position.
  void SetPosition(int32_t offset, int32_t mode) override;
  // In memory up to 64 KB (new bytes read as zero); beyond that the stream spills first.
  void SetLength(int32_t length) override;
  int32_t PutBytes(const void* buffer, int32_t& count) override;
  // In memory, a read past the length delivers what is there and returns -19.
  int32_t GetBytes(void* buffer, int32_t& count) override;

  // With truncate the length is cut to the position; a spilled file is closed until read.
  void EndWrite(bool truncate);
  // Reopens a closed spilled file and goes to the start.
  void BeginRead();
  // Reopens a closed spilled file and empties the stream.
  void Reset();

  bool IsSpilled() const { return spilled_; }
  const std::string& FilePath() const { return file_.GetPath(); }

private:
  void Spill();
  void Reopen();

  LFileStream file_;
  std::unique_ptr<uint8_t[]> buffer_;
  bool spilled_ = false;
  bool closed_ = false;
};

// Start-up clean-up: removes the files recorded in "TmpFiles" by an earlier run, but only
// regular files directly inside the private temporary folder, and forgets every record.
// Answers the number of files deleted.
int32_t RemoveLeftoverTempFiles();
