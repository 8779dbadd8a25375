/*
 * Wraps POSIX descriptors in a File class that throws FileError, and adds path helpers and a
 * replacement of whole files that never shows a half-written one. Reads and writes go through
 * MoveAll, which absorbs interrupts and partial transfers. ReplaceFileAtomically writes a locked
 * temporary beside the target, syncs it and renames it over the target; RemoveStaleTemporaries
 * recognises leftovers by the same name pattern and skips those still locked.
 */
#include "platform/core/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace plat {

namespace {

// Both flag sets number the access alike: 1 write only, 2 read and write, else read only.
int AccessFlags(uint32_t flags) {
  const uint32_t access = flags & 3;
  return access == 1 ? O_WRONLY : access == 2 ? O_RDWR : O_RDONLY;
}

// A descriptor, or -1 with errno set; a folder is refused (EISDIR): it cannot be opened as a file.
int OpenNonFolder(const std::string& path, int oflags, mode_t mode) {
  int fd;
  // O_CLOEXEC keeps the descriptor from leaking into programs started later.
  do fd = ::open(path.c_str(), oflags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // Opening a folder read-only succeeds, so the type is tested afterwards, on the descriptor
  // itself and not on a path that might have changed meanwhile.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = EISDIR;
    return -1;
  }
  return fd;
}

// Repeats step(done), which moves bytes from offset done on and answers their number (or -1
// with errno), until count bytes have moved, a step moves nothing or fails other than by an
// interrupt.
template <class Step>
size_t MoveAll(size_t count, int* error, Step step) {
  size_t done = 0;
  int err = 0;
  while (done < count) {
    ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    // A step of 0 ends the loop with no error, which is how end of file shows: asking for 10 bytes
    // of a 6-byte file moves 6, then 0, and answers 6 with error 0.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (error) *error = err;
  return done;
}

}  // namespace

// Maps by number alone, whatever the operation was: a negative length in SetLength raises EINVAL
// and so is reported as badSeek.
FileCause CauseFromErrno(int err) {
  switch (err) {
    case 0: return FileCause::none;
    case ENOENT: return FileCause::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return FileCause::badPath;
    case EMFILE:
    case ENFILE: return FileCause::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return FileCause::accessDenied;
    case EBADF: return FileCause::invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileCause::diskFull;
    case EIO: return FileCause::hardIO;
    case ESPIPE:
    case EINVAL:
    case EOVERFLOW: return FileCause::badSeek;
    case EBUSY: return FileCause::sharingViolation;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK: return FileCause::lockViolation;
    default: return FileCause::genericException;
  }
}

FileError::FileError(FileCause cause, int osError, std::string fileName)
    : cause_(cause), osError_(osError), fileName_(std::move(fileName)) {
  // Uses the members, since the parameter fileName has already been moved from.
  what_ = "file error " + std::to_string(static_cast<int>(cause_)) + " on \"" + fileName_ + "\"";
  if (osError_ > 0) what_ += std::string(": ") + std::strerror(osError_);
}

// Abort and not Close, because Close can throw.
File::~File() { Abort(); }

bool File::Open(const std::string& path, uint32_t flags, FileError* error) {
  // A file that was open is given up first, even if the new open then fails.
  Abort();
  int oflags = AccessFlags(flags);
  if (flags & FileMode::modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & FileMode::modeNoTruncate)) oflags |= O_TRUNC;
  }
  int fd = OpenNonFolder(path, oflags, 0666);
  if (fd < 0) {
    int err = errno;
    if (error) *error = FileError(CauseFromErrno(err), err, path);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

// Does not return; the callers rely on that and go on without a check of their own.
void File::Fail(int err) const { throw FileError(CauseFromErrno(err), err, path_); }

void File::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before the close, so that after a throw the object counts as closed and the destructor
  // does not close the same number twice.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

void File::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t File::Read(void* buffer, size_t count) {
  if (fd_ < 0) Fail(EBADF);
  int err;
  size_t done = ReadFrom(fd_, buffer, count, &err);
  // An error throws even when some bytes had arrived; a short count without error means end of
  // file and is returned.
  if (err) Fail(err);
  return done;
}

void File::Write(const void* buffer, size_t count) {
  if (fd_ < 0) Fail(EBADF);
  int err;
  // A short write without an error code means a step moved nothing, which is reported as a full
  // disk.
  if (WriteTo(fd_, buffer, count, &err) < count) Fail(err ? err : ENOSPC);
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) Fail(EBADF);
  int whence = origin == current ? SEEK_CUR : origin == end ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) Fail(errno);
  return r;
}

int64_t File::GetPosition() const {
  if (fd_ < 0) Fail(EBADF);
  off_t r = ::lseek(fd_, 0, SEEK_CUR);
  if (r < 0) Fail(errno);
  return r;
}

int64_t File::GetLength() const {
  if (fd_ < 0) Fail(EBADF);
  struct stat st;
  // Asks for the size without moving the file position, unlike a seek to the end.
  if (fstat(fd_, &st) != 0) Fail(errno);
  return st.st_size;
}

void File::SetLength(int64_t length) {
  if (fd_ < 0) Fail(EBADF);
  if (length < 0) Fail(EINVAL);
  int r;
  do r = ::ftruncate(fd_, static_cast<off_t>(length));
  while (r != 0 && errno == EINTR);
  if (r != 0) Fail(errno);
}

void File::Flush() {
  if (fd_ < 0) Fail(EBADF);
  // EINVAL and EROFS come from descriptors that cannot be synced, such as pipes, and do not count
  // as failures.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
}

int OpenRuntimeFile(const std::string& path, uint32_t rtFlags, uint32_t permission) {
  int oflags = AccessFlags(rtFlags);
  if (rtFlags & RtOpen::kAppend) oflags |= O_APPEND;
  if (rtFlags & RtOpen::kCreate) oflags |= O_CREAT;
  if (rtFlags & RtOpen::kTruncate) oflags |= O_TRUNC;
  if (rtFlags & RtOpen::kExclusive) oflags |= O_EXCL;
  mode_t mode = 0;
  // Each bit grants its right to user, group and others alike: 0x180 gives 0666, from which the
  // umask then takes its part. The mode matters only when the file is created.
  if (permission & 0x100) mode |= S_IRUSR | S_IRGRP | S_IROTH;
  if (permission & 0x80) mode |= S_IWUSR | S_IWGRP | S_IWOTH;
  return OpenNonFolder(path, oflags, mode);
}

// Leaves the descriptor's own position alone. The error code is dropped, so a caller sees only a
// short count, with errno as the last call left it.
size_t ReadAt(int fd, void* buffer, size_t count, int64_t position) {
  auto* p = static_cast<char*>(buffer);
  return MoveAll(count, nullptr, [&](size_t done) {
    return ::pread(fd, p + done, count - done, static_cast<off_t>(position + static_cast<int64_t>(done)));
  });
}

size_t WriteAt(int fd, const void* buffer, size_t count, int64_t position) {
  const auto* p = static_cast<const char*>(buffer);
  return MoveAll(count, nullptr, [&](size_t done) {
    return ::pwrite(fd, p + done, count - done, static_cast<off_t>(position + static_cast<int64_t>(done)));
  });
}

size_t ReadFrom(int fd, void* buffer, size_t count, int* error) {
  auto* p = static_cast<char*>(buffer);
  return MoveAll(count, error, [&](size_t done) { return ::read(fd, p + done, count - done); });
}

size_t WriteTo(int fd, const void* buffer, size_t count, int* error) {
  const auto* p = static_cast<const char*>(buffer);
  return MoveAll(count, error, [&](size_t done) { return ::write(fd, p + done, count - done); });
}

bool PathExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link whose target is gone counts as not existing.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string NormalizePathLexically(const std::string& path) {
  if (path.empty()) return path;
  // Works on the text alone: "a/x/../b/" becomes "a/b/" and then "a/b". If x is a link to another
  // folder, the result may name a different place than the system would reach.
  std::string s = std::filesystem::path(path).lexically_normal().string();
  // "a/b/" and "a/b" name the same thing; the root stays "/".
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // When both exist, device and inode decide, so links to one file match under different names.
  // Otherwise only the spelling can be compared.
  if (!a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return NormalizePathLexically(a) == NormalizePathLexically(b);
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  std::string parent = std::filesystem::path(NormalizePathLexically(path)).parent_path().string();
  // Creates missing parents first: "a/b/c" recurses to "a/b" and then "a", whose empty parent ends
  // it.
  if (!parent.empty() && parent != path && !IsDirectory(parent) && !MakeFolders(parent, mode)) return false;
  // EEXIST is accepted because another program may have made the folder meanwhile; the last test
  // still refuses a plain file of that name.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  return IsDirectory(path);
}

namespace {
AtomicStageHook& StageHook() {
  static AtomicStageHook hook;
  return hook;
}
}  // namespace

void SetAtomicStageHookForTest(AtomicStageHook hook) { StageHook() = std::move(hook); }

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  // As many steps as the system allows before it calls a chain a loop.
  for (int step = 0; step < 40; ++step) {
    std::error_code ec;
    // A path that does not exist is no link either and comes back as it is.
    if (!std::filesystem::is_symlink(at, ec)) return at;
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) return at;
    // A relative link counts from the folder that holds it: "d/a" pointing to "b" leads to "d/b".
    at = next.is_absolute() ? next.string() : (std::filesystem::path(at).parent_path() / next).string();
  }
  return at;
}

namespace {
std::string TemporaryPrefix(const std::filesystem::path& target) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely about "." + string.
  std::string prefix(1, '.');
  // For "notes.txt" the prefix is ".notes.txt."; CreateTemporary adds six random characters to it.
  prefix += target.filename().string();
  prefix += '.';
  return prefix;
}
}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
  const std::filesystem::path target(FollowLinks(path));
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const std::string prefix = TemporaryPrefix(target);
  std::error_code ec;
  // If the folder cannot be opened, ec takes the error and the loop has nothing to visit.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Exactly six characters must follow the prefix, so the target and longer names are passed
    // over.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    // A writer holds its temporary locked until the rename: one that another running program
    // is still writing stays.
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps a named pipe from stalling
    // the open.
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

namespace {
// A new file beside the target with the temporary name and the mode given (the umask applies,
// as to any create); -1 with errno when none could be made.
int CreateTemporary(std::string& name, const std::string& stem, mode_t mode) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    name = stem;
    // The subtraction leaves out the terminating zero, so the index stays within the 62
    // characters.
    for (uint8_t r : random) name += kLetters[r % (sizeof kLetters - 1)];
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // O_EXCL refuses a name already taken, and only then is another tried; any other error goes to
    // the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}
}  // namespace

void ReplaceFileAtomically(const std::string& linkOrPath, std::string_view bytes, std::optional<mode_t> mode) {
  // Resolved first so that the rename replaces the file behind a link and not the link.
  const std::string path = FollowLinks(linkOrPath);
  std::filesystem::path target(path);
  // The temporary goes into the target's own folder because rename cannot cross file systems.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(1, '.');
  // Without a mode the file ends as a plain create or overwrite would leave it: a new one by
  // the umask (created so, the folder's default ACL applies too), an old one with its own.
  std::optional<mode_t> exact = mode;
  struct stat old;
  if (!exact && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) exact = old.st_mode & 0777;
  std::string tmp;
  int fd = CreateTemporary(tmp, folder + "/" + TemporaryPrefix(target), mode ? *mode & 0777 : 0666);
  if (fd < 0) {
    int err = errno;
    throw FileError(CauseFromErrno(err), err, path);
  }
  // Takes the error by value, since close and unlink may overwrite errno before the throw.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw FileError(CauseFromErrno(err), err, path);
  };
  ::flock(fd, LOCK_EX);  // a folder without locks only loses the guard against removal
  // fchmod ignores the umask: with umask 022 a requested 0666 is created as 0644 and becomes 0666
  // here.
  if (exact && ::fchmod(fd, *exact) != 0) fail(errno);
  // WriteAt reports its error only through errno, so it is cleared first; if still 0 after a short
  // write, ENOSPC stands in.
  errno = 0;
  if (WriteAt(fd, bytes.data(), bytes.size(), 0) != bytes.size()) fail(errno ? errno : ENOSPC);
  if (StageHook()) StageHook()(AtomicStage::written);
  // Must come before the rename, or a crash could leave the target's name on data that never
  // reached the disk.
  if (::fsync(fd) != 0) fail(errno);
  if (StageHook()) StageHook()(AtomicStage::synced);
  // Renamed while still open (and locked); the bytes are synced, so closing cannot lose them.
  if (::rename(tmp.c_str(), path.c_str()) != 0) fail(errno);
  ::close(fd);
  // Syncing the folder makes the rename itself durable. The new file is already in place, so a
  // failure here is not reported.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace plat
