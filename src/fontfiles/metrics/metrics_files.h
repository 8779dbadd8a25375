// The metrics files that belong to a Type 1 font, beside its file: writing the set (PFM, AFM
// and INF, or the MMM of a multiple-master font) and loading metrics into the font from
// named files or by the font's own name.
#pragma once

#include <cstdint>
#include <string>

class FONT;

// Flags: low two bits the encoding choice of the writers, 0x1000 the PFM in the default code
// page, 0x10000 write the PFM, 0x20000 the AFM and then the INF, 0x40000 never the
// multiple-master file. path null: the font's own. master below 0: the font's current
// weights, else that master alone. 0 when every file was written, else the first failure;
// -1 when nothing is asked for or there is no path.
int32_t WriteMetricsFiles(FONT& font, const char* path, int32_t flags, int32_t master);

// Reads the AFM (with its INF) or else the PFM into the font's master `mode`; a multiple-
// master font with mode below 0 reads `afm` as its MMM. The reader's result; -1 with nothing
// to read.
int32_t LoadMetricsFiles(FONT& font, const char* path, const char* afm, const char* pfm, const char* inf,
                         int32_t mode);
// Looks for base.afm, base.pfm, pfm/base.afm and pfm/base.pfm beside the font's file (a
// multiple-master font with mode below 0 for base.mmm and pfm/base.mmm first), reads the
// first found and applies it. The reader's result; -1 when none is found.
int32_t LoadMetricsByName(FONT& font, const char* path, int32_t mode);

// The master font metrics of a multiple-master font, and beside it one AFM per master named
// from the base name without its last two characters and the master's number ("Fam00.afm"
// for "FamMM.amfm"). 0 when every file was written, else the first failure.
int32_t WriteAmfm(FONT& font, const std::string& path, int32_t flags);
std::string AmfmText(FONT& font, int32_t flags);
