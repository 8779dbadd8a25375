/*
 * Helpers that tests share: scratch folders, locating test data and artifacts, whole-file reads
 * and writes, and running Python or shell commands as outside oracles. Python runs exchange their
 * input and output through files in a scratch folder, and the parsers turn such printed text into
 * numbers or pictures. File helpers throw on failure, whereas a missing data folder or a failed
 * Python run comes back as an empty optional that the caller must check.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace lumitest {

TempDir::TempDir() {
  // mkdtemp() replaces the six X characters in place with a unique suffix, so the string must be
  // writable and holds the real path afterwards.
  std::string tmpl = (fs::temp_directory_path() / "lumitest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path SourceDir() {
  // The environment variable wins over the path compiled in, so a built test can be pointed at
  // another source tree.
  if (const char* s = std::getenv("LUMI_SOURCE_DIR")) return s;
  return LUMI_SOURCE_ROOT;
}

std::optional<fs::path> OutsideTestData(const std::string& sub) {
  fs::path p = SourceDir() / ".." / "shared" / "testdata" / sub;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return fs::canonical(p, ec);
  return std::nullopt;
}

fs::path ArtifactsDir() {
  fs::path p;
  if (const char* s = std::getenv("LUMI_TEST_ARTIFACTS")) p = s;
  else p = LUMI_ARTIFACTS_ROOT;
  fs::create_directories(p);
  return p;
}

std::vector<uint8_t> ReadFileBytes(const fs::path& p) {
  // Opening at the end makes tellg() give the file's size; the position then has to go back to 0
  // before reading. An empty file yields an empty vector, not an error.
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  // One read of the whole file: a byte at a time through a stream iterator took seconds on the
  // oracles' page-sized outputs under the sanitizers.
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("cannot read " + p.string());
  return bytes;
}

void WriteFileBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

bool PythonHas(const std::vector<std::string>& modules) {
  // Found, not imported: importing OpenCV or scikit-image took a second or more a test, and an
  // oracle that is installed but does not import fails its test instead of skipping it.
  static std::mutex mutex;
  static std::map<std::string, bool> known;
  // Held across the Python run too, so tests asking at the same time wait for one answer instead
  // of each starting an interpreter. An empty module list gives true without running anything.
  std::lock_guard lock(mutex);
  std::vector<std::string> asked;
  for (const auto& m : modules)
    if (!known.contains(m)) asked.push_back(m);
  if (!asked.empty()) {
    std::optional<std::string> found;
    if (access("/usr/bin/python3", X_OK) == 0) {
      // The script prints one digit per name in the order asked: if only the first of two modules
      // is found, the output is "10". Looking up a dotted name imports its parent, which may raise
      // ImportError, hence the except branch.
      found = RunPython(
          "import importlib.util, sys\n"
          "def found(m):\n"
          "    try:\n"
          "        return importlib.util.find_spec(m) is not None\n"
          "    except ImportError:\n"
          "        return False\n"
          "print(''.join('1' if found(m) else '0' for m in sys.argv[1:]))\n",
          asked);
    }
    // If Python is absent or the run fails, `found` is empty and every name asked is remembered as
    // missing for the rest of the process.
    for (size_t i = 0; i < asked.size(); ++i) known[asked[i]] = found && i < found->size() && (*found)[i] == '1';
  }
  for (const auto& m : modules)
    if (!known[m]) return false;
  return true;
}

std::optional<std::string> RunPython(const std::string& script, const std::vector<std::string>& args,
                                     const std::string& input) {
  // Files stand in for pipes, so a script that prints a lot before reading its input cannot
  // deadlock with this process. The folder goes when the function returns, after the output has
  // been read.
  TempDir dir;
  fs::path in = dir / "stdin", out = dir / "stdout";
  WriteFileBytes(in, std::vector<uint8_t>(input.begin(), input.end()));
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The child leaves with _exit() so that it neither runs the parent's exit handlers nor flushes
    // stdio buffers copied by fork(). The code 127 reaches the parent as a failed run.
    if (!freopen(in.c_str(), "rb", stdin) || !freopen(out.c_str(), "wb", stdout)) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("/usr/bin/python3"));
    argv.push_back(const_cast<char*>("-c"));
    // With -c, Python sets sys.argv[0] to "-c", so `args` start at sys.argv[1].
    argv.push_back(const_cast<char*>(script.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The sanitizer runtime must not follow us into Python.
    unsetenv("LD_PRELOAD");
    execv("/usr/bin/python3", argv.data());
    _exit(127);
  }
  int status = 0;
  // A script that exits with a nonzero code or dies by a signal gives nothing, even if it printed
  // something first. Success with no output is an empty string, which differs from nullopt.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto bytes = ReadFileBytes(out);
  return std::string(bytes.begin(), bytes.end());
}

// A blank line becomes an empty row, so row numbers keep matching line numbers.
std::vector<std::vector<double>> NumberRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    std::vector<double> row;
    std::string f;
    while (fields >> f) {
      // from_chars() leaves `v` alone when it cannot parse, so such a field stays NaN just as
      // "None" does: "1.5 None x" gives 1.5, NaN, NaN.
      double v = std::nan("");
      if (f != "None") std::from_chars(f.data(), f.data() + f.size(), v);
      row.push_back(v);
    }
    rows.push_back(row);
  }
  return rows;
}

std::map<std::string, HexPicture> HexPictures(const std::string& text) {
  std::map<std::string, HexPicture> out;
  std::istringstream in(text);
  std::string path, hex;
  HexPicture d;
  // Fields are split at whitespace, so a path containing a space would shift the rest. A path that
  // appears twice keeps its last picture.
  while (in >> path >> d.width >> d.height >> hex) {
    d.bytes.clear();
    // Two digits make one byte, so "0aff" becomes 0x0A, 0xFF; an odd digit at the end is dropped.
    // `d` is reused between pictures, which is why its bytes are cleared first.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      d.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out[path] = d;
  }
  return out;
}

// Runs the command through the shell and collects standard output only. The exit status is not
// reported, and a pipe that cannot be opened gives an empty string.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace lumitest
