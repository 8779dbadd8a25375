// The user's settings: sections of named, typed values (32-bit integer, string, binary).
// Section names ignore letter case; value names do not (some hold file paths). A store reads
// and writes one escaped text file, replaced atomically on save (through a symbolic link to its
// target); a store without a file lives in memory only (tests, and options being exported).
// Lines a person added that do not read as values are kept and written back in their section.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plat {

using ProfileBinary = std::vector<uint8_t>;
using ProfileValue = std::variant<int32_t, std::string, ProfileBinary>;

// What the program's profile functions go through; the application may wrap the store to
// divert writes while options are exported or imported.
class Profile {
public:
  virtual ~Profile() = default;
  virtual std::optional<ProfileValue> Get(std::string_view section, std::string_view entry) const = 0;
  virtual void Set(std::string_view section, std::string_view entry, ProfileValue value) = 0;
  virtual bool DeleteValue(std::string_view section, std::string_view entry) = 0;
  virtual bool DeleteSection(std::string_view section) = 0;
  virtual std::vector<std::string> Sections() const = 0;
  virtual std::vector<std::string> Entries(std::string_view section) const = 0;

  // Typed reads: nothing when the value is absent or of another type.
  std::optional<int32_t> GetInt(std::string_view section, std::string_view entry) const;
  std::optional<std::string> GetString(std::string_view section, std::string_view entry) const;
  std::optional<ProfileBinary> GetBinary(std::string_view section, std::string_view entry) const;
  void WriteInt(std::string_view section, std::string_view entry, int32_t value);
  void WriteString(std::string_view section, std::string_view entry, std::string_view value);
  void WriteBinary(std::string_view section, std::string_view entry, const void* data, size_t size);
};

// The application's profile; null when there is none (the profile functions then do nothing).
Profile* AppProfile();
Profile* SetAppProfile(Profile* profile);  // returns the previous one

class ProfileStore : public Profile {
public:
  ProfileStore() = default;  // in memory

  // Reads the file when it exists (a missing file gives an empty store bound to the path).
  // Lines that cannot be understood are counted and kept as they are. A temporary file that a
  // save interrupted by a crash left beside the file is removed. Throws FileError when the file
  // exists but cannot be read.
  explicit ProfileStore(std::string path);

  std::optional<ProfileValue> Get(std::string_view section, std::string_view entry) const override;
  void Set(std::string_view section, std::string_view entry, ProfileValue value) override;
  bool DeleteValue(std::string_view section, std::string_view entry) override;
  bool DeleteSection(std::string_view section) override;
  std::vector<std::string> Sections() const override;  // in case-insensitive order
  std::vector<std::string> Entries(std::string_view section) const override;

  const std::string& Path() const { return path_; }
  bool IsDirty() const { return dirty_; }
  // Counts every change, so that a caller can tell whether anything changed since it looked.
  uint64_t ChangeCount() const { return changes_; }
  int SkippedLines() const { return skipped_; }

  // Writes the file when dirty (in memory: only clears the flag). Throws FileError; the
  // store then stays dirty so that a later save tries again.
  void Save();

  std::string Serialize() const;
  void Parse(std::string_view text);  // replaces the contents

private:
  struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  struct Section {
    std::string name;  // as first written
    std::map<std::string, ProfileValue, std::less<>> values;
    std::vector<std::string> kept;  // lines that are no values (comments, hand edits)
  };
  void Touch() {
    dirty_ = true;
    ++changes_;
  }

  std::string path_;
  std::map<std::string, Section, NoCaseLess> sections_;
  std::vector<std::string> keptBefore_;  // before the first section
  std::vector<std::string> keptAfter_;   // under headers that do not read as one
  bool dirty_ = false;
  uint64_t changes_ = 0;
  int skipped_ = 0;
};

}  // namespace plat
