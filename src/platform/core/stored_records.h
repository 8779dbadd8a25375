// Font descriptions and window placements as the profile stores them: fixed-size little-endian
// records of 60 and 44 bytes, so that settings written earlier keep their size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/core/geometry.h"

namespace plat {

struct FontRecord {
  static constexpr size_t kSize = 60;

  int32_t height = 0;  // negative: character height in pixels; positive: cell height
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::array<char, 32> faceName{};  // zero-terminated

  std::string FaceName() const;
  void SetFaceName(const std::string& name);  // cut to 31 characters

  std::array<uint8_t, kSize> ToBytes() const;
  static std::optional<FontRecord> FromBytes(std::span<const uint8_t> bytes);  // exactly kSize

  friend bool operator==(const FontRecord&, const FontRecord&) = default;
};

// The font the system answers when nothing is stored: the dialog face at 8 points.
FontRecord SystemFontRecord();

struct PlacementRecord {
  static constexpr size_t kSize = 44;
  static constexpr uint32_t kShowNormal = 1;
  static constexpr uint32_t kShowMinimized = 2;
  static constexpr uint32_t kShowMaximized = 3;

  uint32_t length = kSize;
  uint32_t flags = 0;
  uint32_t showCmd = kShowNormal;
  Point minPosition;
  Point maxPosition;
  Rect normalPosition;

  std::array<uint8_t, kSize> ToBytes() const;
  static std::optional<PlacementRecord> FromBytes(std::span<const uint8_t> bytes);  // exactly kSize

  friend bool operator==(const PlacementRecord&, const PlacementRecord&) = default;
};

}  // namespace plat
