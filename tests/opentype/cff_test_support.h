// Small CFF tables for the reader's tests: INDEX and DICT bytes, a charstring assembler and a
// builder that lays a name-keyed or CID-keyed font out with its offsets.
#pragma once

#include "foundation/ttf_file.h"
#include "opentype/cff_reader.h"
#include "outlinefont/font/font.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace cfftest {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An INDEX with 4-byte offsets.
inline Bytes Index(const std::vector<Bytes>& items) {
  if (items.empty()) return {0, 0};
  Bytes out = {static_cast<uint8_t>(items.size() >> 8), static_cast<uint8_t>(items.size()), 4};
  uint32_t offset = 1;
  auto put = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  put(offset);
  for (const Bytes& b : items) put(offset += static_cast<uint32_t>(b.size()));
  for (const Bytes& b : items) out = out + b;
  return out;
}

// A DICT integer of fixed size, so that offsets can be laid out before they are known.
inline Bytes Int(int32_t v) {
  return {29, static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// A DICT operator by code (1000 + b for 12 b).
inline Bytes Op(int32_t code) {
  if (code >= 1000) return {12, static_cast<uint8_t>(code - 1000)};
  return {static_cast<uint8_t>(code)};
}

// Operands then operator: Dict({1, 2}, 6) is "1 2 BlueValues".
inline Bytes Dict(const std::vector<int32_t>& operands, int32_t code) {
  Bytes out;
  for (int32_t v : operands) out = out + Int(v);
  return out + Op(code);
}

// Type 2 charstring text: numbers (a '.' makes a 16.16 real) and operator names.
inline Bytes T2(const std::string& text) {
  static const std::map<std::string, int32_t> kOps = {
      {"hstem", 1},       {"vstem", 3},      {"vmoveto", 4},     {"rlineto", 5},    {"hlineto", 6},
      {"vlineto", 7},     {"rrcurveto", 8},  {"callsubr", 10},   {"return", 11},    {"endchar", 14},
      {"blend", 16},      {"hstemhm", 18},   {"hintmask", 19},   {"cntrmask", 20},  {"rmoveto", 21},
      {"hmoveto", 22},    {"vstemhm", 23},   {"rcurveline", 24}, {"rlinecurve", 25}, {"vvcurveto", 26},
      {"hhcurveto", 27},  {"callgsubr", 29}, {"vhcurveto", 30},  {"hvcurveto", 31},  {"and", 1003},
      {"or", 1004},       {"not", 1005},     {"store", 1008},    {"abs", 1009},     {"add", 1010},
      {"sub", 1011},      {"div", 1012},     {"load", 1013},     {"neg", 1014},     {"eq", 1015},
      {"drop", 1018},     {"put", 1020},     {"get", 1021},      {"ifelse", 1022},  {"random", 1023},
      {"mul", 1024},      {"sqrt", 1026},    {"dup", 1027},      {"exch", 1028},    {"index", 1029},
      {"roll", 1030},     {"hflex", 1034},   {"flex", 1035},     {"hflex1", 1036},  {"flex1", 1037}};
  Bytes out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    if (token.rfind("0x", 0) == 0) {  // a raw byte (mask bytes)
      out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
      continue;
    }
    auto op = kOps.find(token);
    if (op != kOps.end()) {
      out = out + Op(op->second);
      continue;
    }
    if (token.find('.') != std::string::npos) {
      const int32_t fixed = static_cast<int32_t>(std::lround(std::stod(token) * 65536));
      out = out + Bytes{255, static_cast<uint8_t>(fixed >> 24), static_cast<uint8_t>(fixed >> 16),
                        static_cast<uint8_t>(fixed >> 8), static_cast<uint8_t>(fixed)};
      continue;
    }
    const int32_t v = std::stoi(token);
    if (v >= -107 && v <= 107) out.push_back(static_cast<uint8_t>(v + 139));
    else out = out + Bytes{28, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }
  return out;
}

// A whole CFF table. Offsets are filled in by Build.
struct Cff {
  std::vector<Bytes> names = {{'T', 'e', 's', 't'}};
  Bytes top;  // Top DICT operators besides the offsets
  std::vector<Bytes> strings, globalSubrs, charStrings = {T2("endchar")}, localSubrs;
  Bytes privateDict;
  bool withPrivate = true;
  Bytes charset;   // raw; empty: charsetId
  int32_t charsetId = 0;
  Bytes encoding;  // raw; empty: encodingId
  int32_t encodingId = 0;
  std::vector<Bytes> fdPrivates;  // CID-keyed: one Private DICT per Font DICT
  // CID-keyed: the Private DICTs each Font DICT names, in order (empty: each its own).
  std::vector<std::vector<int32_t>> fdNames;
  std::vector<Bytes> fdSubrs;  // CID-keyed: a Subrs INDEX right after the Private DICTs
  Bytes fdSelect;

  Bytes Build() const {
    const bool cid = !fdPrivates.empty();
    auto topWith = [&](const std::vector<int32_t>& at) {
      Bytes t = top;
      t = t + Int(charset.empty() ? charsetId : at[0]) + Op(15);
      t = t + Int(encoding.empty() ? encodingId : at[1]) + Op(16);
      t = t + Int(at[2]) + Op(17);
      if (cid) t = t + Int(at[3]) + Op(1036) + Int(at[4]) + Op(1037);
      else if (withPrivate) t = t + Int(at[5]) + Int(at[6]) + Op(18);
      return t;
    };
    const Bytes subrsOp = localSubrs.empty() ? Bytes{} : Int(static_cast<int32_t>(privateDict.size()) + 6) + Op(19);
    const Bytes priv = privateDict + subrsOp;
    std::vector<int32_t> at(7, 0);
    const size_t head = 4 + Index(names).size() + Index({topWith(at)}).size() + Index(strings).size() +
                        Index(globalSubrs).size();
    Bytes tail;
    auto place = [&](const Bytes& b) {
      const int32_t offset = static_cast<int32_t>(head + tail.size());
      tail = tail + b;
      return offset;
    };
    if (!charset.empty()) at[0] = place(charset);
    if (!encoding.empty()) at[1] = place(encoding);
    at[2] = place(Index(charStrings));
    if (cid) {
      std::vector<int32_t> offsets;
      for (const Bytes& p : fdPrivates) offsets.push_back(place(p));
      if (!fdSubrs.empty()) place(Index(fdSubrs));
      std::vector<Bytes> fds;
      for (size_t i = 0; i < (fdNames.empty() ? fdPrivates.size() : fdNames.size()); ++i) {
        Bytes fd;
        for (const int32_t p : fdNames.empty() ? std::vector<int32_t>{static_cast<int32_t>(i)} : fdNames[i])
          fd = fd + Int(static_cast<int32_t>(fdPrivates[static_cast<size_t>(p)].size())) +
               Int(offsets[static_cast<size_t>(p)]) + Op(18);
        fds.push_back(fd);
      }
      at[3] = place(Index(fds));
      at[4] = place(fdSelect);
    } else if (withPrivate) {
      at[5] = static_cast<int32_t>(priv.size());
      at[6] = place(priv);
      if (!localSubrs.empty()) place(Index(localSubrs));
    }
    return Bytes{1, 0, 4, 4} + Index(names) + Index({topWith(at)}) + Index(strings) + Index(globalSubrs) + tail;
  }
};

// Reads the table into the font; the reader's result.
inline int32_t Read(const Bytes& table, FONT& font, CFF_PROGRESS progress = nullptr) {
  Bytes copy = table;
  TTF_FILE_RAM file(copy.data(), static_cast<int32_t>(copy.size()));
  CFF_READER reader;
  return reader.ReadCFF(&file, 0, &font, progress, nullptr, static_cast<int32_t>(copy.size()));
}

}  // namespace cfftest
