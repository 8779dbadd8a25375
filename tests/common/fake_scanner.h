// A scanner service that plays what a test scripts: its sources, and how each scan ends.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scan/scanner.h"

namespace scantest {

using plat::ScanEnd;
using plat::ScanPage;
using plat::ScanSettings;
using plat::ScanSource;
using plat::ScanStatus;

// What the fake service offers and how its scans end.
struct FakeScript {
  std::vector<ScanSource> sources{{"fake:0", "Acme", "Flatbed", "flatbed scanner"}};
  std::optional<ScanPage> page;
  ScanEnd end;
  bool hold = false;  // the scan runs until cancelled
  bool make = true;   // false: the service cannot be made
  int made = 0;
  int alive = 0;
  ScanSettings settings;
  std::string source;
};

class FakeScanner : public plat::Scanner {
public:
  explicit FakeScanner(FakeScript& s) : s_(s) { ++s_.alive; }
  ~FakeScanner() override { --s_.alive; }
  std::vector<ScanSource> Sources() override { return s_.sources; }
  bool Acquire(const std::string& source, const ScanSettings& settings, std::function<void(ScanPage)> page,
               std::function<void(const ScanEnd&)> end) override {
    if (busy_) return false;
    bool known = false;
    for (const ScanSource& s : s_.sources) known = known || s.name == source;
    if (!known) return false;
    s_.settings = settings;
    s_.source = source;
    if (s_.hold) {
      busy_ = true;
      end_ = std::move(end);
      return true;
    }
    if (s_.end.status == ScanStatus::done && s_.page) page(*s_.page);
    end(s_.end);
    return true;
  }
  void Cancel() override {
    if (!busy_) return;
    busy_ = false;
    auto end = std::move(end_);
    end({ScanStatus::cancelled, plat::ScanFault::none, 0, {}});
  }
  bool Busy() const override { return busy_; }
  void Wait() override {}

private:
  FakeScript& s_;
  bool busy_ = false;
  std::function<void(const ScanEnd&)> end_;
};

// Makes a fake service on the script each time the link asks, or none when the script says so.
inline std::function<std::unique_ptr<plat::Scanner>()> FakeFactory(FakeScript& script) {
  return [&script]() -> std::unique_ptr<plat::Scanner> {
    ++script.made;
    if (!script.make) return nullptr;
    return std::make_unique<FakeScanner>(script);
  };
}

}  // namespace scantest
