// Answers the bitmap font's metrics-import hook with the outline metrics readers: AFM and PFM
// files.
#pragma once

#include "bitmapfont/actions/metrics_import.h"

class CMetricsFileReader : public CMetricsReader {
public:
  int32_t Read(const std::string& path, int32_t kind, SMetricsFileData& out) override;
};
