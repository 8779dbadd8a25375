/*
 * Routes beeps to one process-wide sink pointer that callers swap and put back.
 */
#include "platform/core/beep.h"

namespace plat {

namespace {
BeepSink* g_sink = nullptr;
}

BeepSink* SetBeepSink(BeepSink* sink) {
  BeepSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

void SoundBeep(uint32_t type) {
  if (g_sink) g_sink->Beep(type);
}

}  // namespace plat
