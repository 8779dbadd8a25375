// The tracer option block of the settings ("Tracer" and "AutoTracer"), with its defaults. It
// lives beside the settings record, which holds two of them.
#pragma once

#include <cstdint>

struct TRACEOPTIONS {
  int32_t Tolerance = 1;        // pixels
  float CurveFit = 1.0f;        // pixels
  int32_t StraightenAngle = 3;  // degrees
  int32_t CurveDegree = 3;      // not read by the tracer
  int32_t ExtremePoints = 1;
  int32_t Curves = 1;
  int32_t PresetMode = 2;  // not read by the tracer
  // The black-and-white conversion before tracing.
  int32_t Threshold = 50;
  int32_t ThrMode = 1;
  int32_t ThrColor = 0;

  friend bool operator==(const TRACEOPTIONS&, const TRACEOPTIONS&) = default;
};
