// Options files: every option of the settings record as a registry-editor text, the way a
// designer carries a setup to another machine. There is no writer of its own: while an export
// runs, the profile's writes become the file's lines, so the settings' ordinary Save makes the
// file; an import parses the file into a sorted list that then serves the profile's reads, so
// the settings' ordinary Load takes the values. The file is a text for this program only,
// never fed to a system registry.
//
//   Windows Registry Editor Version 5.00
//   (empty line)
//   [HKEY_CURRENT_USER\Software\<key>\<profile name>\Options]
//   "General::UndoLevels"=dword:00000065
//   "ImageImport::Prefix"="uni"
//
// Every line ends in CR LF. A '"' or '\' in a name or a text is written as '\"' or '\\'.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/profile_store.h"

namespace plat {

// One value read from an options file.
struct ImportedOption {
  std::string name;  // section, "::" and value name
  std::variant<int32_t, std::string> value;

  friend bool operator==(const ImportedOption&, const ImportedOption&) = default;
};

// The values of an options file, sorted by name (bytes compared as unsigned; of equal names the
// later line comes later). Empty when the first two lines are not an options file's or no value
// reads. A value line that does not read ends the values: the ones before it stay.
std::vector<ImportedOption> ParseOptionsFile(std::string_view bytes);

// The lines an export writes: the header (with its empty line and the key line), and one value.
std::string OptionsFileHeader(std::string_view registryKey, std::string_view profileName);
std::string OptionsFileLine(std::string_view section, std::string_view entry, const ProfileValue& value);
std::string OptionsFileLine(const ImportedOption& record);

// The application's profile: the user's store beneath, with the diversions of an export and an
// import.
class OptionsProfile : public Profile {
public:
  // Larger files are no options files; reading them would only cost time.
  static constexpr int64_t kMaxFileSize = 4 << 20;

  OptionsProfile(Profile* inner, std::string registryKey, std::string profileName)
      : inner_(inner), key_(std::move(registryKey)), profileName_(std::move(profileName)) {}
  OptionsProfile(const OptionsProfile&) = delete;
  OptionsProfile& operator=(const OptionsProfile&) = delete;

  Profile* Inner() const { return inner_; }

  // From here on the writes become lines of the file at `path` (the header already written);
  // the store beneath sees none of them. A running export ends unwritten first.
  bool BeginOptionsExport(const std::string& path);
  // Ends the diversion. The file replaces the old one only when every line was written; false
  // otherwise, with the reason in ExportError(), and the old file stays as it was.
  bool EndOptionsExport();
  bool Exporting() const { return exportStream_ != nullptr; }
  const std::string& ExportError() const { return exportError_; }
  // Tests put a stream of their own between the export and its file's bytes.
  using StreamFilter = std::function<std::unique_ptr<std::streambuf>(std::streambuf* bytes)>;
  void SetExportFilterForTest(StreamFilter filter) { filter_ = std::move(filter); }

  // Reads the file's values; while any are held, reads are served from them alone (a value
  // missing there is missing) and the store beneath is not consulted. False when the file
  // cannot be read, is no options file or holds no value.
  bool ImportOptions(const std::string& path);
  bool ImportOptionsText(std::string_view bytes);
  void ClearImportedOptions() { imported_.clear(); }
  const std::vector<ImportedOption>& ImportedOptions() const { return imported_; }

  std::optional<ProfileValue> Get(std::string_view section, std::string_view entry) const override;
  void Set(std::string_view section, std::string_view entry, ProfileValue value) override;
  bool DeleteValue(std::string_view section, std::string_view entry) override;
  bool DeleteSection(std::string_view section) override;
  std::vector<std::string> Sections() const override;
  std::vector<std::string> Entries(std::string_view section) const override;

private:
  void DropExport();

  Profile* inner_;
  std::string key_;
  std::string profileName_;
  std::vector<ImportedOption> imported_;
  // The export's bytes collect in memory and reach the disk in one atomic replacement.
  std::string exportPath_;
  std::stringbuf exportBytes_;
  std::unique_ptr<std::streambuf> exportFilter_;
  std::unique_ptr<std::ostream> exportStream_;
  std::string exportError_;
  StreamFilter filter_;
};

}  // namespace plat
