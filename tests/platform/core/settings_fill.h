// A settings record with every stored field away from its default, for the tests of the
// settings and of the options file.
#pragma once

#include "platform/core/app_settings.h"

// Every stored field away from its default, each to a value of its own.
inline void FillEveryField(SAppSettings& s) {
  for (int i = 0; i < 11; ++i) s.BDFDefaults[i] = 100 + i;
  int32_t n = 200;
  for (TRACEOPTIONS* t : {&s.AutoTracer, &s.Tracer}) {
    t->Tolerance = n++;
    t->CurveFit = 2.5f;
    t->StraightenAngle = n++;
    t->CurveDegree = n++;
    t->ExtremePoints = n++;
    t->Curves = n++;
    t->PresetMode = -1;
    t->Threshold = n++;
    t->ThrMode = n++;
    t->ThrColor = n++;
  }
  s.AutoTracer.PresetMode = 3;
  s.General = {"10 20", 1, 0, 7, 3, 1, 2, 1, 4};
  SEditorOptions& e = s.Editor;
  e.ShowGrid = 0;
  e.GridZoom = 8;
  e.OnePixelWideLine = 0;
  e.GlyphMetrics = 0;
  e.GlyphBaseline = 0;
  e.LastTextFont.SetFaceName("DejaVu Serif");
  e.LastTextFont.height = -13;
  e.LastTextFont.weight = 700;
  e.LastTextFont.italic = 1;
  e.LastTextFont.underline = 1;
  e.LastTextFont.strikeOut = 1;
  e.LastTextFont.charSet = 238;
  e.LeftBorder = 5;
  e.RightBorder = 6;
  e.ColorTable = 3;
  e.EncodingVector = "Mac Roman";
  e.ShowOutline = 0;
  e.ShowNodes = 1;
  e.OutlineStyle = 2;
  e.FitAscender = 90;
  e.FitDescender = -30;
  s.KVServer = {1, 0, 1};
  s.Wacom = {0, 0, 0, 1, 0};
  s.Pasting = {1, 2, 3, 4, 0, 5, 6};
  s.Transparency = {2, 0x123456, 4};
  s.Colors = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
  s.ImageImport = {0, 1, 0, 1, 1, 0, 1, "u", "alt", "Latin", 3, 2, 5, 1, 0x42, 0, 0, 1, 7, 8, 1};
  s.Autosplit = {0, 0, 9, 0, 51, 0, 52, 0, 2, 53, 2, 0xFF, 1};
}
