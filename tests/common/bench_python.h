// Debian's Python for the references of the benchmarks: a script runs with a text on
// its standard input, both passed through temporary files; its output comes back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string RunPythonScript(const char* script, const std::string& input) {
  char scriptName[] = "/tmp/bench_script_XXXXXX", inputName[] = "/tmp/bench_input_XXXXXX";
  const int scriptFd = mkstemp(scriptName), inputFd = mkstemp(inputName);
  std::string out;
  if (scriptFd >= 0 && inputFd >= 0) {
    FILE* s = fdopen(scriptFd, "w");
    std::fputs(script, s);
    std::fclose(s);
    FILE* i = fdopen(inputFd, "w");
    std::fwrite(input.data(), 1, input.size(), i);
    std::fclose(i);
    const std::string command = std::string("/usr/bin/python3 ") + scriptName + " < " + inputName;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[65536];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      pclose(pipe);
    }
  }
  std::remove(scriptName);
  std::remove(inputName);
  return out;
}
