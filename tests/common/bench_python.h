// Debian's Python for the references of the benchmarks. Every call starts a fresh interpreter,
// so a reference run from each repetition is measured anew instead of replayed. The script, its
// standard input and whatever it leaves in TMPDIR (Pillow and numpy write there) live in a
// private directory that is removed afterwards.
#pragma once

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

class PythonTempDir {
 public:
  PythonTempDir() {
    std::error_code ec;
    std::string name = (std::filesystem::temp_directory_path(ec) / "lumi_bench_XXXXXX").string();
    if (!ec && mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~PythonTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  PythonTempDir(const PythonTempDir&) = delete;
  PythonTempDir& operator=(const PythonTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The output of `script` run with `input` on its standard input and `args` (already quoted for
// the shell) on its command line, in `dir`, which is also its TMPDIR; empty when it could not run.
inline std::string RunPythonScriptIn(const PythonTempDir& dir, const std::string& script,
                                     const std::string& input, const std::string& args = {}) {
  if (dir.Path().empty()) return {};
  const std::filesystem::path scriptName = dir.Path() / "script.py", inputName = dir.Path() / "input.txt";
  std::ofstream(scriptName, std::ios::binary) << script;
  std::ofstream(inputName, std::ios::binary) << input;
  std::string folder = "'";
  folder.append(dir.Path().string()).append("'");
  std::string command = "cd ";
  command.append(folder).append(" && TMPDIR=").append(folder).append(" /usr/bin/python3 script.py ");
  command.append(args).append(" < input.txt");
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

inline std::string RunPythonScript(const std::string& script, const std::string& input,
                                   const std::string& args = {}) {
  const PythonTempDir dir;
  return RunPythonScriptIn(dir, script, input, args);
}

// A reference that times itself in Python and prints "seconds [count]": its time stands for every
// iteration of this repetition and the count goes into `counter` (none when null). When it printed
// nothing usable the benchmark is skipped with `missing` and false is returned.
inline bool ReportPythonTiming(benchmark::State& state, const std::string& output, const char* counter,
                               const char* missing) {
  std::istringstream in(output);
  double seconds = 0, count = 0;
  if (!(in >> seconds) || seconds <= 0 || (counter && !(in >> count))) {
    state.SkipWithError(missing);
    return false;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  if (counter) state.counters[counter] = count;
  return true;
}
