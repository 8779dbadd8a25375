// Scanner acquisition: the scanners the system offers and one page from one of them, read on a
// worker thread. Built on SANE when the build found it; otherwise, or when SANE offers no
// scanner, the service has no sources and the program's scanner commands stay disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct ScanSource {
  std::string name;  // what Acquire takes
  std::string vendor;
  std::string model;
  std::string type;  // "flatbed scanner", "virtual device", ...
};

enum class ScanMode : uint8_t { color, grey, lineart };

struct ScanSettings {
  ScanMode mode = ScanMode::color;
  int32_t dpi = 0;  // 0 keeps the source's own
};

// One scanned page: rows top-down of `bytesPerRow` bytes. Depth 1: a set bit is black, the
// leftmost pixel in the high bit; 8: grey, 0 black; 24: red, green, blue bytes.
struct ScanPage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t bytesPerRow = 0;
  std::vector<uint8_t> bits;
};

enum class ScanStatus : uint8_t { done, cancelled, failed };
// What a failure was, for callers that answer each kind in their own words.
enum class ScanFault : uint8_t {
  none,
  noMemory,    // the library ran out, or the page would be too large to hold
  noDevice,    // the source is gone or unknown
  deviceBusy,  // another program has it
  badPage,     // the library's page does not add up
  other,       // see `code`
};
struct ScanEnd {
  ScanStatus status = ScanStatus::done;
  ScanFault fault = ScanFault::none;
  int32_t code = 0;     // the scanner library's own status number, when it gave one
  std::string message;  // why it failed, in the scanner library's words
};

class Scanner {
public:
  virtual ~Scanner() = default;
  virtual std::vector<ScanSource> Sources() = 0;
  bool Available() { return !Sources().empty(); }
  // Starts reading one page from the source on a worker thread: `page` receives the page,
  // then `end` how it ended (both on the worker thread; a caller hands them on to its UI
  // thread). False, with nothing called, when a scan runs already or the source is unknown.
  virtual bool Acquire(const std::string& source, const ScanSettings& settings,
                       std::function<void(ScanPage)> page, std::function<void(const ScanEnd&)> end) = 0;
  // Stops the running scan; its end says cancelled.
  virtual void Cancel() = 0;
  virtual bool Busy() const = 0;
  // Waits for the worker to finish.
  virtual void Wait() = 0;
};

// SANE when built in and it starts, else a scanner with no sources.
std::unique_ptr<Scanner> MakeScanner();
std::unique_ptr<Scanner> MakeNullScanner();

// Turns what a scanner library delivers into a page, checking every size against the bytes:
// frames of one format (grey or RGB) or three (red, green, blue in turn), depth 1, 8 or 16
// (16-bit samples in the host's order keep their high byte). Nothing when the bytes do not
// make the page they claim or the page would be larger than `maxBytes`.
struct ScanFrame {
  enum Format : uint8_t { grey, rgb, red, green, blue } format = grey;
  int32_t pixelsPerLine = 0;
  int32_t bytesPerLine = 0;
  int32_t depth = 8;
  std::vector<uint8_t> data;  // whole lines
};
std::optional<ScanPage> AssemblePage(const std::vector<ScanFrame>& frames, size_t maxBytes = size_t{1} << 30);

}  // namespace plat
