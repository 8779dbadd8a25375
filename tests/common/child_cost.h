// What a piece of work costs, measured in a child process: its result, the processor time it
// took and the most memory it held at once beyond what was held before. A crash, a hang or a
// runaway allocation stays in the child and shows as a failed run.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#define LUMI_CHILD_COST_HEAP_HOOKS 1
#include <atomic>
#include <cstddef>
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace lumitest {

struct ChildCost {
  bool finished = false;  // false: the child crashed, was killed or timed out
  int32_t result = 0;
  int64_t count = 0;  // a figure of the work that the work itself reports, when it does
  double seconds = 0;
  int64_t peakBytes = 0;
};

// What work may return instead of a bare result: the result and a count of its work.
struct ChildResult {
  int32_t result = 0;
  int64_t count = 0;
};

namespace detail {

#if LUMI_CHILD_COST_HEAP_HOOKS
// Under the address sanitizer freed blocks sit in quarantine and resident memory overstates what
// the code holds, so the heap is counted block by block instead.
inline std::atomic<int64_t> heapNow{0};
inline std::atomic<int64_t> heapPeak{0};

inline void OnMalloc(const volatile void*, size_t size) {
  const int64_t now = heapNow += static_cast<int64_t>(size);
  int64_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
}

inline void OnFree(const volatile void* p) { heapNow -= static_cast<int64_t>(__sanitizer_get_allocated_size(p)); }
#else
inline int64_t ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}
#endif

inline double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace detail

// Runs work() (returning an int32_t or a ChildResult) in a forked child that is killed after
// timeoutSeconds.
template <typename Work>
ChildCost CostInChild(Work work, unsigned timeoutSeconds = 60) {
  ChildCost cost;
  int fds[2];
  if (pipe(fds) != 0) return cost;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return cost;
  }
  if (pid == 0) {
    close(fds[0]);
    alarm(timeoutSeconds);
#if LUMI_CHILD_COST_HEAP_HOOKS
    __sanitizer_install_malloc_and_free_hooks(detail::OnMalloc, detail::OnFree);
    const int64_t before = detail::heapNow.load();
    detail::heapPeak = before;
#else
    const int64_t before = detail::ResidentBytes();
#endif
    const double start = detail::ProcessSeconds();
    ChildCost out;
    if constexpr (std::is_same_v<decltype(work()), ChildResult>) {
      const ChildResult r = work();
      out.result = r.result;
      out.count = r.count;
    } else {
      out.result = work();
    }
    out.seconds = detail::ProcessSeconds() - start;
#if LUMI_CHILD_COST_HEAP_HOOKS
    out.peakBytes = detail::heapPeak.load() - before;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out.peakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024 - before;
#endif
    out.finished = true;
    const ssize_t written = write(fds[1], &out, sizeof out);
    _exit(written == static_cast<ssize_t>(sizeof out) ? 0 : 1);
  }
  close(fds[1]);
  ChildCost got;
  const ssize_t n = read(fds[0], &got, sizeof got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n == static_cast<ssize_t>(sizeof got) && WIFEXITED(status) && WEXITSTATUS(status) == 0) cost = got;
  return cost;
}

}  // namespace lumitest
