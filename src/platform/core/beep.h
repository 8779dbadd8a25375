// The default beep of the lower layers: the shell installs the sink that sounds it, tests one
// that counts. Without a sink a beep is silent.
#pragma once

#include <cstdint>

namespace plat {

class BeepSink {
public:
  virtual ~BeepSink() = default;
  virtual void Beep(uint32_t type) = 0;
};

BeepSink* SetBeepSink(BeepSink* sink);  // returns the previous one
void SoundBeep(uint32_t type);

// Counts the beeps while it lives (installs itself).
class CountingBeeps : public BeepSink {
public:
  CountingBeeps() : previous_(SetBeepSink(this)) {}
  ~CountingBeeps() override { SetBeepSink(previous_); }
  CountingBeeps(const CountingBeeps&) = delete;
  CountingBeeps& operator=(const CountingBeeps&) = delete;
  void Beep(uint32_t) override { ++count; }
  int32_t count = 0;

private:
  BeepSink* previous_;
};

}  // namespace plat
