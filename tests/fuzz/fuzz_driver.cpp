// Replays a fuzz target's corpus, then feeds it mutations of the corpus files: bit flips,
// truncations, byte runs, inserted and duplicated chunks and boundary values. The mutations
// follow a seed, printed at the start, so a run can be repeated with the same binary and
// corpus; an input that crashes is also written to the artifacts folder, where it can be
// replayed alone (LUMI_FUZZ_RUNS=0 fuzz_<name> <file>) or added to the corpus.
// Usage: fuzz_<name> <corpus folder or file>...
//   LUMI_FUZZ_RUNS  mutation count (default 2000)
//   LUMI_FUZZ_SEED  seed of the mutations (default: a fresh one each run)
//   LUMI_TEST_ARTIFACTS  where a crashing input is written (default: the temporary folder)
//   LUMI_FUZZ_INPUT_SECONDS  time one input may take before it counts as a hang (default 30)

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run and where to keep it if the run dies; the path and message are made
// beforehand because the writer runs inside a signal handler or a sanitizer's report.
const uint8_t* g_current = nullptr;
size_t g_currentSize = 0;
char g_crashPath[4096];
char g_crashMessage[4200];

void KeepCurrentInput() {
  static volatile sig_atomic_t written = 0;
  if (written || !g_crashPath[0]) return;
  written = 1;
  int fd = open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < g_currentSize) {
    ssize_t n = write(fd, g_current + done, g_currentSize - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  ssize_t ignored = write(2, g_crashMessage, strlen(g_crashMessage));
  (void)ignored;
}

void OnFatalSignal(int sig) {
  KeepCurrentInput();
  signal(sig, SIG_DFL);
  raise(sig);
}

// A reader that takes this long on one small input is as broken as one that crashes: the
// input is kept like a crashing one.
unsigned g_inputSeconds = 30;

void OnSlowInput(int) {
  static const char kMessage[] = "one input ran past LUMI_FUZZ_INPUT_SECONDS\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  KeepCurrentInput();
  signal(SIGABRT, SIG_DFL);
  abort();
}

void PrepareCrashOutput(const char* program, uint64_t seed) {
  fs::path dir;
  if (const char* s = std::getenv("LUMI_TEST_ARTIFACTS"); s && *s) dir = s;
  else dir = fs::temp_directory_path() / "lumi-test-artifacts";
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string name = fs::path(program).filename().string() + "-crash-seed-" + std::to_string(seed);
  std::string path = (dir / name).string();
  if (path.size() >= sizeof g_crashPath) return;
  std::memcpy(g_crashPath, path.c_str(), path.size() + 1);
  std::snprintf(g_crashMessage, sizeof g_crashMessage, "failing input written to %s\n", g_crashPath);
  // Every sanitizer runtime loaded (gcc links AddressSanitizer and UndefinedBehaviorSanitizer
  // as two, each with its own report path) calls the writer before it stops the program.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        void* lib = dlopen(info->dlpi_name && *info->dlpi_name ? info->dlpi_name : nullptr, RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return 0;
        using SetDeathCallback = void (*)(void (*)());
        if (auto set = reinterpret_cast<SetDeathCallback>(dlsym(lib, "__sanitizer_set_death_callback")))
          set(KeepCurrentInput);
        dlclose(lib);
        return 0;
      },
      nullptr);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, OnFatalSignal);
  signal(SIGALRM, OnSlowInput);
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Run(const Bytes& b) {
  // A copy of exactly the input's size lets AddressSanitizer catch reads past its end.
  uint8_t* data = new uint8_t[b.size() ? b.size() : 1];
  std::copy(b.begin(), b.end(), data);
  g_current = b.data();
  g_currentSize = b.size();
  alarm(g_inputSeconds);
  LLVMFuzzerTestOneInput(data, b.size());
  alarm(0);
  delete[] data;
}

Bytes Mutate(const Bytes& src, std::mt19937& rng) {
  Bytes b = src;
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  int edits = 1 + static_cast<int>(pick(4));
  for (int e = 0; e < edits; ++e) {
    switch (pick(7)) {
      case 0:  // flip one bit
        if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 1:  // truncate
        b.resize(pick(b.size() + 1));
        break;
      case 2: {  // overwrite with a boundary value
        static const uint8_t kVals[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff};
        if (!b.empty()) b[pick(b.size())] = kVals[pick(sizeof kVals)];
        break;
      }
      case 3: {  // 32-bit boundary value in either byte order
        static const uint32_t kWords[] = {0, 1, 0x7fffffff, 0x80000000u, 0xffffffffu, 0xffff, 0x10000};
        if (b.size() >= 4) {
          size_t at = pick(b.size() - 3);
          uint32_t w = kWords[pick(sizeof kWords / sizeof kWords[0])];
          bool big = pick(2);
          for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (big ? 24 - 8 * i : 8 * i));
        }
        break;
      }
      case 4: {  // insert random bytes
        size_t at = pick(b.size() + 1), n = 1 + pick(16);
        Bytes ins(n);
        for (auto& x : ins) x = static_cast<uint8_t>(rng());
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
        break;
      }
      case 5: {  // duplicate a chunk
        if (b.empty()) break;
        size_t from = pick(b.size()), n = 1 + pick(std::min<size_t>(64, b.size() - from));
        size_t at = pick(b.size() + 1);
        Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
        break;
      }
      default: {  // erase a chunk
        if (b.empty()) break;
        size_t from = pick(b.size()), n = 1 + pick(std::min<size_t>(64, b.size() - from));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
      }
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = std::random_device{}();
  if (const char* s = std::getenv("LUMI_FUZZ_SEED"); s && *s) seed = std::strtoull(s, nullptr, 10);
  std::printf("seed %llu (LUMI_FUZZ_SEED repeats the run)\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  if (const char* s = std::getenv("LUMI_FUZZ_INPUT_SECONDS"); s && *s)
    g_inputSeconds = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  PrepareCrashOutput(argv[0], seed);

  std::vector<Bytes> corpus;
  for (int i = 1; i < argc; ++i) {
    fs::path p = argv[i];
    if (fs::is_directory(p)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) corpus.push_back(ReadAll(f));
    } else if (fs::is_regular_file(p)) {
      corpus.push_back(ReadAll(p));
    }
  }
  if (corpus.empty()) corpus.push_back({});

  for (const auto& b : corpus) Run(b);

  long runs = 2000;
  if (const char* s = std::getenv("LUMI_FUZZ_RUNS"); s && *s) runs = std::strtol(s, nullptr, 10);
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32)));
  for (long r = 0; r < runs; ++r) Run(Mutate(corpus[static_cast<size_t>(r) % corpus.size()], rng));
  // Plain random inputs too, for readers whose corpus is all valid.
  for (long r = 0; r < runs / 10; ++r) {
    Bytes b(std::uniform_int_distribution<size_t>(0, 256)(rng));
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    Run(b);
  }
  std::printf("%zu corpus inputs and %ld mutations ran clean (seed %llu)\n", corpus.size(), runs + runs / 10,
              static_cast<unsigned long long>(seed));
  return 0;
}
