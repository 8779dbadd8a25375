/*
 * Starts and joins a runnable's worker thread, with one process-wide mutex guarding every
 * runnable's thread pointer. Threads come from the installed creator, or from std::thread when
 * that is empty.
 */
#include "platform/core/runnable.h"

namespace {

// Serialises thread creation; lives as long as the program.
std::mutex& SharedLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

plat::ThreadCreator& Creator() {
  static plat::ThreadCreator creator;
  return creator;
}

void Entry(CRunnable* runnable) { runnable->ThreadProc(); }

}  // namespace

namespace plat {

ThreadCreator SetThreadCreator(ThreadCreator creator) {
  ThreadCreator old = std::move(Creator());
  Creator() = std::move(creator);
  return old;
}

}  // namespace plat

CRunnable::CRunnable() : lock_(&SharedLock()) {}

CRunnable::~CRunnable() { Join(); }

int32_t CRunnable::Start() {
  std::lock_guard<std::mutex> hold(*lock_);
  // A thread that has finished still counts until Join clears the pointer.
  if (thread_) return -1;
  thread_ = std::make_unique<std::thread>(Creator() ? Creator()(Entry, this) : std::thread(Entry, this));
  return 0;
}

int32_t CRunnable::Join() {
  std::unique_ptr<std::thread> t;
  {
    std::lock_guard<std::mutex> hold(*lock_);
    // Taken out under the lock but waited for outside it: the lock is shared, and other runnables
    // must be able to start and join meanwhile.
    t = std::move(thread_);
  }
  if (t && t->joinable()) t->join();
  return 0;
}

bool CRunnable::HasThread() const {
  std::lock_guard<std::mutex> hold(*lock_);
  return thread_ != nullptr;
}
