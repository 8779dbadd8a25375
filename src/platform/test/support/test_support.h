// Helpers shared by the test executables: temporary folders, outside test data, artifacts
// and the Python oracles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumitest {

// A fresh folder removed with everything in it when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// The project's root folder.
std::filesystem::path SourceDir();

// `../shared/testdata/<sub>` seen from the project root, or nothing when absent (the caller
// skips with a message).
std::optional<std::filesystem::path> OutsideTestData(const std::string& sub);

// Folder for pictures and other files a test leaves for people to look at.
std::filesystem::path ArtifactsDir();

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p);
void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

// Debian's Python (/usr/bin/python3) with the given modules importable, for oracles.
bool PythonHas(const std::vector<std::string>& modules);

// Runs `/usr/bin/python3 -c <script> args...`, feeding `input` on stdin; returns its stdout,
// or nothing when it could not run or exited with a failure.
std::optional<std::string> RunPython(const std::string& script, const std::vector<std::string>& args = {},
                                     const std::string& input = {});

// What a shell command writes to its standard output (empty when it cannot run).
std::string CommandOutput(const std::string& command);

// An oracle's output read as rows of numbers, one row a line, fields split at white space;
// "None" reads as NaN.
std::vector<std::vector<double>> NumberRows(const std::string& text);

// Pictures an oracle printed one a line as "<path> <width> <height> <bytes in hex>".
struct HexPicture {
  int32_t width = 0, height = 0;
  std::string bytes;
};
std::map<std::string, HexPicture> HexPictures(const std::string& text);

}  // namespace lumitest

// Skips the current test with a message unless the Python modules are there.
#define LUMI_REQUIRE_PYTHON(...)                                                         \
  do {                                                                                   \
    if (!::lumitest::PythonHas({__VA_ARGS__}))                                           \
      GTEST_SKIP() << "oracle not installed: /usr/bin/python3 with " #__VA_ARGS__;       \
  } while (0)
