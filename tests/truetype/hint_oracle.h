// The hinting oracle's tools: commands that have an exact instruction twin, translated into
// a glyph program; random polygon glyphs with such commands; and a font of them built by
// fontTools (1024 units per em, coordinates in steps of 16, so both sides scale exactly).
#pragma once

#include "hint_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace hinttest {

inline const char* RoundState(int32_t type) {
  switch (type) {
    case 1: return "RDTG[ ]";
    case 2: return "RUTG[ ]";
    case 3: return "RTHG[ ]";
    case 4: return "RTDG[ ]";
    default: return "RTG[ ]";
  }
}

// The glyph program that does what Run does with the commands, or "" when one has no twin.
inline std::string Translate(const TTH_INTERPRETER& in) {
  std::ostringstream out;
  auto roundPoint = [&](int32_t point, int32_t type) {
    if (type < 0) return;
    out << RoundState(type) << "\nPUSH[ ] " << point << "\nMDAP[1]\nRTG[ ]\n";
  };
  auto emit = [&](const TTH_COMMAND& c) {
    const int32_t* p = c.params;
    out << (c.IsHorizontal() ? "SVTCA[1]\n" : "SVTCA[0]\n");
    switch (c.type) {
      case TTH_ALIGNH:
      case TTH_ALIGNV:
        if (p[1] < 0)
          out << "PUSH[ ] " << p[0] << "\nMDAP[0]\n";
        else
          roundPoint(p[0], p[1]);
        break;
      case TTH_SINGLELINKH:
      case TTH_SINGLELINKV:
        out << "PUSH[ ] " << p[0] << "\nSRP0[ ]\nPUSH[ ] " << p[1] << (p[2] == -2 ? "\nMDRP[01100]\n" : "\nMDRP[00000]\n");
        roundPoint(p[1], p[3]);
        break;
      case TTH_INTERPOLATEH:
      case TTH_INTERPOLATEV:
        out << "PUSH[ ] " << p[1] << "\nSRP1[ ]\nPUSH[ ] " << p[2] << "\nSRP2[ ]\nPUSH[ ] " << p[0] << "\nIP[ ]\n";
        roundPoint(p[0], p[3]);
        break;
      default: {  // deltas, one size at a time
        const int32_t selector = p[1] < 0 ? p[1] + 8 : p[1] + 7;
        for (int32_t size = std::max(p[2], 9); size <= std::min(p[3], 72); ++size)
          out << "PUSH[ ] " << size << "\nSDB[ ]\nPUSH[ ] " << selector << ' ' << p[0] << " 1\nDELTAP1[ ]\n";
        break;
      }
    }
  };
  for (int32_t k = 0; k < in.Count(); ++k)
    if (in.Command(k)->type < TTH_FINALDELTAH) emit(*in.Command(k));
  out << "IUP[1]\nIUP[0]\n";
  for (int32_t k = 0; k < in.Count(); ++k)
    if (in.Command(k)->type >= TTH_FINALDELTAH) emit(*in.Command(k));
  return out.str();
}

struct Sample {
  std::vector<std::vector<Node>> contours;
  int16_t advance;
  std::vector<std::vector<int32_t>> commands;  // type, params
};

inline Sample RandomSample(std::mt19937& rng, int32_t contours = 2, int32_t commands = 10) {
  Sample s;
  s.advance = static_cast<int16_t>(16 * (40 + rng() % 24));
  int32_t n = 0;
  for (int32_t c = 0; c < contours; ++c) {
    std::vector<Node> contour;
    for (int32_t k = 0, count = 4 + static_cast<int32_t>(rng() % 4); k < count; ++k, ++n)
      contour.push_back({static_cast<int16_t>(16 * (rng() % 60)), static_cast<int16_t>(16 * (static_cast<int32_t>(rng() % 70) - 12))});
    s.contours.push_back(contour);
  }
  auto coordinate = [&](int32_t point, bool h) {
    for (const auto& contour : s.contours) {
      if (point < static_cast<int32_t>(contour.size())) return h ? contour[point].x : contour[point].y;
      point -= static_cast<int32_t>(contour.size());
    }
    return int16_t{0};
  };
  // Interpolations round halves differently (ours down, the instruction away from zero), and
  // a later rounding would blow that 1/64 up to a pixel: nothing rounds or reads them again.
  std::set<std::pair<int32_t, bool>> moved, interpolated;
  auto point = [&] { return static_cast<int32_t>(rng() % n); };
  auto rounding = [&] { return static_cast<int32_t>(rng() % 6) - 1; };
  for (int32_t k = 0, count = 4 + static_cast<int32_t>(rng() % commands); k < count; ++k) {
    const bool h = rng() % 2;
    const int32_t a = point(), b = point(), q = point();
    const bool free = !interpolated.count({a, h}) && !interpolated.count({b, h});
    switch (free ? rng() % 5 : 3) {
      case 0:
        s.commands.push_back({h ? TTH_ALIGNH : TTH_ALIGNV, a, rounding()});
        moved.insert({a, h});
        break;
      case 1:
        if (a == b) break;
        s.commands.push_back({h ? TTH_SINGLELINKH : TTH_SINGLELINKV, a, b, rng() % 2 ? -1 : -2, rounding()});
        moved.insert({b, h});
        break;
      case 2:
        // Interpolation reads the point's unmoved place, as the instruction does.
        if (q == a || q == b || moved.count({q, h}) || coordinate(a, h) == coordinate(b, h)) break;
        s.commands.push_back({h ? TTH_INTERPOLATEH : TTH_INTERPOLATEV, q, a, b, -1});
        moved.insert({q, h});
        interpolated.insert({q, h});
        break;
      default: {
        const int32_t shift = static_cast<int32_t>(rng() % 16) - 8, first = 9 + static_cast<int32_t>(rng() % 64);
        if (shift == 0) break;
        const bool final = rng() % 3 == 0;
        const int32_t type = final ? (h ? TTH_FINALDELTAH : TTH_FINALDELTAV) : (h ? TTH_MIDDLEDELTAH : TTH_MIDDLEDELTAV);
        s.commands.push_back({type, a, shift, first, first + static_cast<int32_t>(rng() % 6)});
        if (!final) moved.insert({a, h});
        break;
      }
    }
  }
  return s;
}

inline void AddAll(TTH_BASIC_INTERPRETER& in, const Sample& s) {
  for (const auto& c : s.commands) Add(in, c[0], {c[1], c[2], c.size() > 3 ? c[3] : 0, c.size() > 4 ? c[4] : 0});
}

inline std::unique_ptr<GLYPH> GlyphOf(const Sample& s) { return MakeGlyph(s.contours, s.advance); }

// Writes the samples' font with fontTools (the builder script hint_font_builder.py); false
// when the builder fails.
inline bool BuildOracleFont(const std::vector<Sample>& samples, const std::string& builder, const std::string& recipe,
                            const std::string& ttf) {
  {
    std::ofstream out(recipe);
    for (const Sample& s : samples) {
      out << "glyph " << s.advance << '\n';
      for (const auto& contour : s.contours) {
        out << "contour";
        for (const Node& p : contour) out << ' ' << p.x << ' ' << p.y;
        out << '\n';
      }
      TTH_INTERPRETER in;
      AddAll(in, s);
      out << "asm\n" << Translate(in) << "end\n";
    }
  }
  return std::system(("/usr/bin/python3 '" + builder + "' '" + recipe + "' '" + ttf + "'").c_str()) == 0;
}

inline bool HaveFontTools() { return std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") == 0; }

}  // namespace hinttest
