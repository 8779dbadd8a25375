// What a piece of work costs, measured in a child process: its result, the processor time it
// took and the most heap it held at once beyond what was held before, counted block by block in
// every build (heap_count.h). A crash, a hang or a runaway allocation stays in the child and
// shows as a failed run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <type_traits>

#include "heap_count.h"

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
    StartHeapCount();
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
    out.peakBytes = HeapPeak();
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
