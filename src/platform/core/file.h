// Disk files for the layers above: the document framework's file with its open modes and
// failure causes, the C run-time's descriptor open flags, and the few whole-file operations
// (existence, identity, atomic replacement) the program needs. Linux has no share modes: the
// share flags are accepted and ignored, nothing is locked.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Open modes of File::Open, with the framework's numeric values.
namespace FileMode {
inline constexpr uint32_t modeRead = 0x0000;
inline constexpr uint32_t modeWrite = 0x0001;
inline constexpr uint32_t modeReadWrite = 0x0002;
inline constexpr uint32_t shareCompat = 0x0000;
inline constexpr uint32_t shareExclusive = 0x0010;
inline constexpr uint32_t shareDenyWrite = 0x0020;
inline constexpr uint32_t shareDenyRead = 0x0030;
inline constexpr uint32_t shareDenyNone = 0x0040;
inline constexpr uint32_t modeNoInherit = 0x0080;
inline constexpr uint32_t modeCreate = 0x1000;
inline constexpr uint32_t modeNoTruncate = 0x2000;
inline constexpr uint32_t typeText = 0x4000;
inline constexpr uint32_t typeBinary = 0x8000;
}  // namespace FileMode

// Failure causes, numbered as the framework numbers them; callers throw and compare the number.
enum class FileCause : int32_t {
  none = 0,
  genericException = 1,
  fileNotFound = 2,
  badPath = 3,
  tooManyOpenFiles = 4,
  accessDenied = 5,
  invalidFile = 6,
  removeCurrentDir = 7,
  directoryFull = 8,
  badSeek = 9,
  hardIO = 10,
  sharingViolation = 11,
  lockViolation = 12,
  diskFull = 13,
  endOfFile = 14,
};

FileCause CauseFromErrno(int err);

// A failed file operation: cause, the system's error number and the file's name.
class FileError : public std::exception {
public:
  FileError() = default;
  FileError(FileCause cause, int osError, std::string fileName);
  FileCause cause() const noexcept { return cause_; }
  int32_t causeCode() const noexcept { return static_cast<int32_t>(cause_); }
  int osError() const noexcept { return osError_; }
  const std::string& fileName() const noexcept { return fileName_; }
  const char* what() const noexcept override { return what_.c_str(); }

private:
  FileCause cause_ = FileCause::none;
  int osError_ = -1;
  std::string fileName_;
  std::string what_ = "no file error";
};

// The framework's file: one descriptor, closed until opened. Transfers and positioning throw
// FileError; Open reports failure through its result.
class File {
public:
  enum SeekOrigin { begin = 0, current = 1, end = 2 };

  File() = default;
  ~File();  // closes, swallowing errors
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(const std::string& path, uint32_t flags, FileError* error = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();  // throws when the system reports a failure; the file is closed either way
  void Abort();  // closes, ignoring errors

  size_t Read(void* buffer, size_t count);  // fewer bytes at the end of the file, no error
  void Write(const void* buffer, size_t count);
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t GetPosition() const;
  int64_t GetLength() const;
  void SetLength(int64_t length);
  void Flush();  // to the disk (fsync)

  const std::string& GetFilePath() const { return path_; }
  int Descriptor() const { return fd_; }

private:
  [[noreturn]] void Fail(int err) const;

  int fd_ = -1;
  std::string path_;
};

// Open flags of the C run-time's descriptor files, with its numeric values; OpenRuntimeFile
// turns them into the system's.
namespace RtOpen {
inline constexpr uint32_t kReadOnly = 0x0000;
inline constexpr uint32_t kWriteOnly = 0x0001;
inline constexpr uint32_t kReadWrite = 0x0002;
inline constexpr uint32_t kAppend = 0x0008;
inline constexpr uint32_t kCreate = 0x0100;
inline constexpr uint32_t kTruncate = 0x0200;
inline constexpr uint32_t kExclusive = 0x0400;
inline constexpr uint32_t kText = 0x4000;
inline constexpr uint32_t kBinary = 0x8000;
}  // namespace RtOpen

// Permission bits of the run-time (read 0x100, write 0x80) happen to be the owner bits.
// Returns the descriptor, or -1 with errno set.
int OpenRuntimeFile(const std::string& path, uint32_t rtFlags, uint32_t permission = 0x180);

// Whole transfers on a descriptor at a position, retried over short counts and interrupts.
// Answer the bytes moved; fewer than asked only at the end of the file or on an error.
size_t ReadAt(int fd, void* buffer, size_t count, int64_t position);
size_t WriteAt(int fd, const void* buffer, size_t count, int64_t position);
// The same at the descriptor's own position, which moves on past the bytes moved. `error`
// receives the system's error that stopped the transfer early, or 0.
size_t ReadFrom(int fd, void* buffer, size_t count, int* error = nullptr);
size_t WriteTo(int fd, const void* buffer, size_t count, int* error = nullptr);

// Path tests through stat (no wildcards; symbolic links followed).
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// Whether two paths name one document: the same device and inode when both exist, else the
// same text after lexical normalisation ("a/./b//c/../d" and "a/b/d" agree).
bool SameFile(const std::string& a, const std::string& b);
std::string NormalizePathLexically(const std::string& path);

// Creates the folder and its missing parents with the given mode; true when it is a folder.
bool MakeFolders(const std::string& path, mode_t mode = 0700);

// Stages of an atomic replacement, for tests that stop a save part way.
enum class AtomicStage { written, synced };
using AtomicStageHook = std::function<void(AtomicStage)>;
void SetAtomicStageHookForTest(AtomicStageHook hook);

// Writes the bytes to a new file beside the target, syncs it, and renames it over the target
// (then syncs the folder), so a crash leaves either the old or the new file whole. The file
// gets the given mode; without one, the mode a plain write would leave: an existing file's
// own, else 0666 less the umask. A target that is a symbolic link is written through to the
// file it names, which stays a link. Throws FileError.
void ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                           std::optional<mode_t> mode = std::nullopt);
// Removes what a replacement of the file that a crash interrupted left beside it (the user's
// own regular files of the temporary name, nothing else).
void RemoveStaleTemporaries(const std::string& path);
// The file a path names after following symbolic links in its last part (the path itself when
// it is no link; a dangling link gives the file it would name).
std::string FollowLinks(const std::string& path);

}  // namespace plat
