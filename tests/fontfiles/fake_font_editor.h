// An outline editor for the link's tests that keeps fonts of real glyphs: it decodes the
// uploads it gets, answers downloads from its glyphs, and records the commands in order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/glyph/glyph.h"
#include "platform/link/link_server.h"

namespace linktest {

struct FakeFont {
  std::vector<std::unique_ptr<GLYPH>> glyphs;
  std::map<int32_t, std::string> strings;  // commands 13 and 14
  std::map<int32_t, int32_t> numbers;      // commands 15 and 16
  int32_t notdef = -1;                     // the glyph named ".notdef", found by name
  // Encode each glyph's download payload once and keep it, as an editor may cache it. Only for
  // glyphs that no longer change: the tests edit glyphs between downloads and leave it off.
  bool keepPayloads = false;

  // The download payload of glyph `index` (which exists), appended to out.
  void AppendPayload(size_t index, std::vector<uint8_t>& out);

private:
  std::vector<std::vector<uint8_t>> payloads_;  // by glyph index; empty until first sent
};

class FakeFontEditor : public plat::LinkHandler {
public:
  std::vector<FakeFont> fonts;
  // Command numbers in order, and the glyph counts of the downloads (command 2).
  std::vector<int32_t> commands;
  std::vector<int32_t> batches;
  // The order of the font keys set: 14 as key, 16 as 1000 + key.
  std::vector<int32_t> keysSet;
  // The replace and second flags and em of the last upload.
  int32_t replace = -1, second = -1, em = -1;
  // Command 12 answers this index (a new font is made for 0 or more).
  int32_t newFontAnswer = 0;
  // The font images of command 29 as they came, and its first three arguments.
  std::vector<std::vector<uint8_t>> images;
  int32_t imageArguments[3] = {0, 0, 0};

  int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) override;
  std::vector<int32_t> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands;
  }

private:
  std::mutex mutex_;
};

// The upload payload's glyph (null for none); the stream's position moves past it.
std::unique_ptr<GLYPH> DecodeUpload(const uint8_t*& at, const uint8_t* end);
// A glyph's download payload (its masters, kerning and Unicode values, a zero box), appended to out.
void AppendDownloadPayload(const GLYPH& glyph, std::vector<uint8_t>& out);

}  // namespace linktest
