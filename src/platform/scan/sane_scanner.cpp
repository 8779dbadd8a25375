// The scanner service on SANE: devices from the library, one page read on a worker thread.
#include "platform/scan/scanner.h"

#ifdef LUMI_HAVE_SANE

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace plat {

namespace {

// The library is one per process: started with the first service, ended with the last.
std::mutex gSaneLock;
// Read and changed only under gSaneLock, because two services may be made or destroyed on
// different threads.
int gSaneUsers = 0;

bool StartSane() {
  std::lock_guard lock(gSaneLock);
  if (gSaneUsers == 0) {
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
  }
  // Counted only once sane_init has succeeded, so a failed start leaves the count at zero and the
  // next service tries again.
  ++gSaneUsers;
  return true;
}

// Pairs with one StartSane that returned true; an extra call would end the library under another
// service.
void EndSane() {
  std::lock_guard lock(gSaneLock);
  if (--gSaneUsers == 0) sane_exit();
}

const char* Text(const char* s) { return s ? s : ""; }

ScanEnd Failed(SANE_Status st) {
  ScanEnd e{ScanStatus::failed, ScanFault::other, static_cast<int32_t>(st), sane_strstatus(st)};
  if (st == SANE_STATUS_NO_MEM) e.fault = ScanFault::noMemory;
  if (st == SANE_STATUS_DEVICE_BUSY) e.fault = ScanFault::deviceBusy;
  return e;
}

ScanEnd BadPage(const char* why) { return {ScanStatus::failed, ScanFault::badPage, 0, why}; }

ScanEnd Cancelled() { return {ScanStatus::cancelled, ScanFault::none, 0, {}}; }

// Sets a string option to the first of the names that its list allows.
void SetStringOption(SANE_Handle h, const char* option, std::initializer_list<const char*> wanted) {
  // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks the
  // index past the last one.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (!d) return;
    if (!d->name || std::strcmp(d->name, option) != 0) continue;
    // An option of this name that is not a settable string with a list of choices is left alone,
    // and the scan runs with the device's own value.
    if (d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) ||
        d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
      return;
    // The wanted names are the outer loop, so their order is the preference: a device that lists
    // "Binary" before "Lineart" still gets "Lineart".
    for (const char* w : wanted)
      for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
        if (std::strcmp(*s, w) == 0) {
          // The library takes a string value as a buffer of d->size bytes, terminator included.
          // The zero fill and the copy of at most size - 1 characters keep it terminated, and the
          // minimum of 1 keeps that subtraction from wrapping.
          std::vector<char> value(static_cast<size_t>(std::max<SANE_Int>(d->size, 1)), 0);
          std::strncpy(value.data(), w, value.size() - 1);
          sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
          return;
        }
    return;
  }
}

void SetResolution(SANE_Handle h, int32_t dpi) {
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (!d) return;
    if (!d->name || std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) != 0 || !SANE_OPTION_IS_SETTABLE(d->cap)) continue;
    // A fixed-point option has 16 fraction bits, so 300 dpi goes in as 300 * 65536 = 19660800; an
    // integer option takes 300 itself.
    SANE_Word v = d->type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : dpi;
    sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
    return;
  }
}

// Runs one scan at a time: Acquire starts the worker, Run holds the device open, ReadPage gathers
// the frames. The worker and its callers share busy_ and cancel_ as atomics and handle_ under
// handleLock_; sources_ and worker_ have no lock, so Sources, Acquire and Wait belong on one
// thread.
class SaneScanner : public Scanner {
public:
  SaneScanner() : started_(StartSane()) {}
  // The order matters: the worker must be joined before the library is let go, since it closes its
  // device through the library, and destroying a joinable std::thread would terminate the program.
  ~SaneScanner() override {
    Cancel();
    Wait();
    if (started_) EndSane();
  }

  std::vector<ScanSource> Sources() override {
    // Backends need not take calls from two threads: while a scan runs, the list seen last.
    if (!started_ || Busy()) return sources_;
    // The list is the library's memory and lasts only until the next query, so its strings are
    // copied while the lock keeps other services out.
    std::lock_guard lock(gSaneLock);
    const SANE_Device** list = nullptr;
    sources_.clear();
    // SANE_TRUE asks for local devices only. The old list is already cleared, so a failed query
    // leaves no sources.
    if (sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return sources_;
    for (const SANE_Device** d = list; *d; ++d)
      sources_.push_back({Text((*d)->name), Text((*d)->vendor), Text((*d)->model), Text((*d)->type)});
    return sources_;
  }

  bool Acquire(const std::string& source, const ScanSettings& settings, std::function<void(ScanPage)> page,
               std::function<void(const ScanEnd&)> end) override {
    if (!started_ || Busy()) return false;
    bool known = false;
    // Sources asks the library again, so a device that has gone since the last list is refused
    // here, before a thread is started.
    for (const ScanSource& s : Sources()) known = known || s.name == source;
    if (!known) return false;
    // An earlier worker that has finished is still joinable, and assigning over a joinable
    // std::thread would terminate the program.
    Wait();
    // Both flags are set before the thread starts; set later, they could wipe out a Cancel that
    // came straight after Acquire.
    cancel_ = false;
    busy_ = true;
    worker_ = std::thread([this, source, settings, page = std::move(page), end = std::move(end)] {
      const ScanEnd result = Run(source, settings, page);
      // Cleared before `end` is called, so whoever hears of the end finds Busy false. The thread
      // still runs at that point, so `end` must not call Wait or Acquire, which would join the
      // worker to itself.
      busy_ = false;
      if (end) end(result);
    });
    return true;
  }

  void Cancel() override {
    // Set before the handle is looked at: a cancel that comes while the device is still being
    // opened finds no handle, and ReadPage then stops at its first check of the flag.
    cancel_ = true;
    std::lock_guard lock(handleLock_);
    // The library lets another thread stop a scan in progress.
    if (handle_) sane_cancel(handle_);
  }

  bool Busy() const override { return busy_; }

  void Wait() override {
    if (worker_.joinable()) worker_.join();
  }

private:
  ScanEnd Run(const std::string& source, const ScanSettings& settings, const std::function<void(ScanPage)>& page) {
    SANE_Handle h = nullptr;
    SANE_Status st = sane_open(source.c_str(), &h);
    if (st != SANE_STATUS_GOOD) {
      ScanEnd e = Failed(st);
      // Opening answers "invalid" for a device that is not (or no longer) there.
      if (st == SANE_STATUS_INVAL) e.fault = ScanFault::noDevice;
      return e;
    }
    {
      std::lock_guard lock(handleLock_);
      handle_ = h;
    }
    switch (settings.mode) {
      case ScanMode::color: SetStringOption(h, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_COLOR, "Color"}); break;
      case ScanMode::grey: SetStringOption(h, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_GRAY, "Gray"}); break;
      case ScanMode::lineart:
        SetStringOption(h, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_LINEART, "Lineart", "Binary"});
        break;
    }
    if (settings.dpi > 0) SetResolution(h, settings.dpi);
    ScanEnd result;
    try {
      result = ReadPage(h, page);
    } catch (const std::bad_alloc&) {
      // Nothing may leave the worker; a page too large to hold is the usual cause.
      result = {ScanStatus::failed, ScanFault::noMemory, 0, "Out of memory."};
    }
    {
      std::lock_guard lock(handleLock_);
      // Withdrawn before the close: the lock waits for a Cancel that is using the handle, and a
      // later one finds null.
      handle_ = nullptr;
    }
    // The library wants sane_cancel after a completed scan too, not only to break one off.
    sane_cancel(h);
    sane_close(h);
    return result;
  }

  ScanEnd ReadPage(SANE_Handle h, const std::function<void(ScanPage)>& page) {
    std::vector<ScanFrame> frames;
    std::vector<uint8_t> buffer(64 * 1024);
    // Each turn reads one frame with its own sane_start: a grey or RGB page is a single frame, a
    // three-pass scanner sends one for each colour.
    for (;;) {
      if (cancel_) return Cancelled();
      SANE_Status st = sane_start(h);
      if (st == SANE_STATUS_CANCELLED || cancel_) return Cancelled();
      if (st != SANE_STATUS_GOOD) return Failed(st);
      SANE_Parameters p{};
      st = sane_get_parameters(h, &p);
      if (st != SANE_STATUS_GOOD) return Failed(st);
      ScanFrame f;
      switch (p.format) {
        case SANE_FRAME_GRAY: f.format = ScanFrame::grey; break;
        case SANE_FRAME_RGB: f.format = ScanFrame::rgb; break;
        case SANE_FRAME_RED: f.format = ScanFrame::red; break;
        case SANE_FRAME_GREEN: f.format = ScanFrame::green; break;
        case SANE_FRAME_BLUE: f.format = ScanFrame::blue; break;
        default: return BadPage("The scanner delivers a picture format that cannot be read.");
      }
      // The line count in the parameters is not used, as a device may not know it beforehand;
      // AssemblePage works out the height from the bytes that came.
      f.pixelsPerLine = p.pixels_per_line;
      f.bytesPerLine = p.bytes_per_line;
      f.depth = p.depth;
      // Trimming the last line divides by bytesPerLine, so zero must not get past this point.
      if (f.bytesPerLine <= 0 || f.pixelsPerLine <= 0) return BadPage("The scanner reports an empty page.");
      constexpr size_t kMaxFrame = size_t{1} << 30;
      for (;;) {
        SANE_Int got = 0;
        st = sane_read(h, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
        if (st == SANE_STATUS_EOF) break;
        if (st == SANE_STATUS_CANCELLED || cancel_) return Cancelled();
        if (st != SANE_STATUS_GOOD) return Failed(st);
        if (got < 0 || static_cast<size_t>(got) > buffer.size()) return BadPage("The scanner library overran its buffer.");
        // Tested before the bytes are added, so a device that never ends its frame is stopped at 1
        // GiB.
        if (f.data.size() + static_cast<size_t>(got) > kMaxFrame) return {ScanStatus::failed, ScanFault::noMemory, 0, "The page is too large."};
        f.data.insert(f.data.end(), buffer.begin(), buffer.begin() + got);
      }
      // Some backends end a cancelled frame as if it were whole.
      if (cancel_) return Cancelled();
      // A short last line (a hand scanner stopped mid-line) is dropped.
      f.data.resize(f.data.size() - f.data.size() % static_cast<size_t>(f.bytesPerLine));
      frames.push_back(std::move(f));
      if (p.last_frame) break;
      // Reached only when the library announces another frame: a third frame marked as the last
      // leaves the loop above, a third one that is not fails here.
      if (frames.size() >= 3) return BadPage("The scanner sends more frames than a page has.");
    }
    std::optional<ScanPage> assembled = AssemblePage(frames);
    if (!assembled) return BadPage("The scanner's page does not add up.");
    // The device stays open until this callback returns, because Run closes it only afterwards.
    if (page) page(std::move(*assembled));
    return {ScanStatus::done, ScanFault::none, 0, {}};
  }

  // When false, Sources stays empty, Acquire refuses, and the destructor must not call EndSane.
  bool started_;
  std::vector<ScanSource> sources_;
  std::atomic<bool> busy_ = false;
  std::atomic<bool> cancel_ = false;
  std::thread worker_;
  std::mutex handleLock_;
  SANE_Handle handle_ = nullptr;
};

}  // namespace

std::unique_ptr<Scanner> MakeScanner() { return std::make_unique<SaneScanner>(); }

}  // namespace plat

#else

namespace plat {
std::unique_ptr<Scanner> MakeScanner() { return MakeNullScanner(); }
}  // namespace plat

#endif
