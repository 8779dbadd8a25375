// The base of objects whose work can run on a worker thread: Start runs ThreadProc on a
// thread made by the process-wide thread factory, Join waits for it. Every image action
// derives from it (and runs on the UI thread in this program).
//
// A class that overrides ThreadProc joins in its own destructor: by the time the base's
// destructor runs, the derived members the thread may use are gone.
//
//   class CTraceAction : public CRunnable {
//   public:
//     ~CTraceAction() override { Join(); }
//     void ThreadProc() override { ... }
//   };
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CRunnable;

namespace plat {

// How threads are made: the function runs `entry(runnable)` on a new thread.
using ThreadCreator = std::function<std::thread(void (*entry)(CRunnable*), CRunnable* runnable)>;
// Installs the creator (empty: the standard one); answers the previous one.
ThreadCreator SetThreadCreator(ThreadCreator creator);

}  // namespace plat

class CRunnable {
public:
  CRunnable();
  CRunnable(const CRunnable&) = delete;
  CRunnable& operator=(const CRunnable&) = delete;
  // Waits for a thread that still runs; see the note above on joining earlier.
  virtual ~CRunnable();

  virtual void ThreadProc() = 0;
  // 0 when a thread now runs ThreadProc; -1 while an earlier thread has not been joined (a
  // running thread is never left behind).
  virtual int32_t Start();
  // Waits for the thread and lets it go; at once when none runs. 0.
  virtual int32_t Join();
  bool HasThread() const;

private:
  std::unique_ptr<std::thread> thread_;
  std::mutex* lock_;
};
