// JPEG files made for tests and benchmarks: grey pictures encoded by libjpeg row by row
// (baseline, or progressive after a scan script libjpeg checks), files built by hand from their
// segments, and files taken apart into segments and put together again. Header-only: the
// includer links libjpeg.
#pragma once

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lumitest {

using JpegBytes = std::vector<uint8_t>;

// Row y of a grey picture, written into `row`.
using GreyRowMaker = std::function<void(int32_t y, uint8_t* row)>;

namespace jpeg_detail {

struct Failure {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] inline void Fail(j_common_ptr c) { std::longjmp(reinterpret_cast<Failure*>(c->err)->jump, 1); }

struct Job {
  int32_t width, height;
  const GreyRowMaker* rows;
  const std::vector<jpeg_scan_info>* script;
  int quality;
  uint8_t* out = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row;
};

// Holds nothing with a destructor: libjpeg's errors jump back to it.
inline bool Encode(jpeg_compress_struct* c, Failure* err, Job* job) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(c);
  jpeg_mem_dest(c, &job->out, &job->size);
  c->image_width = static_cast<JDIMENSION>(job->width);
  c->image_height = static_cast<JDIMENSION>(job->height);
  c->input_components = 1;
  c->in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, job->quality, TRUE);
  if (!job->script->empty()) {
    c->scan_info = job->script->data();
    c->num_scans = static_cast<int>(job->script->size());
  }
  jpeg_start_compress(c, TRUE);
  while (c->next_scanline < c->image_height) {
    (*job->rows)(static_cast<int32_t>(c->next_scanline), job->row.data());
    JSAMPROW r = job->row.data();
    jpeg_write_scanlines(c, &r, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

}  // namespace jpeg_detail

// A grey picture as libjpeg writes it: baseline, or progressive after `script`.
inline JpegBytes EncodeGreyJpeg(int32_t width, int32_t height, const GreyRowMaker& rows,
                                const std::vector<jpeg_scan_info>& script = {}, int quality = 90) {
  jpeg_detail::Job job{width, height, &rows, &script, quality, nullptr, 0, {}};
  job.row.resize(static_cast<size_t>(width));
  jpeg_compress_struct c{};
  jpeg_detail::Failure err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_detail::Fail;
  const bool ok = jpeg_detail::Encode(&c, &err, &job);
  jpeg_destroy_compress(&c);
  JpegBytes out;
  if (ok) out.assign(job.out, job.out + job.size);
  std::free(job.out);
  if (!ok) throw std::runtime_error("libjpeg refused to encode the picture");
  return out;
}

// One scan of a grey picture's script.
inline jpeg_scan_info GreyScan(int ss, int se, int ah, int al) {
  jpeg_scan_info s{};
  s.comps_in_scan = 1;
  s.component_index[0] = 0;
  s.Ss = ss;
  s.Se = se;
  s.Ah = ah;
  s.Al = al;
  return s;
}

// What libjpeg's own progression writes for a grey picture: six scans.
inline std::vector<jpeg_scan_info> SimpleGreyProgression() {
  return {GreyScan(0, 0, 0, 1),  GreyScan(1, 5, 0, 2), GreyScan(6, 63, 0, 2),
          GreyScan(1, 63, 2, 1), GreyScan(0, 0, 1, 0), GreyScan(1, 63, 1, 0)};
}

// A scan-rich but honest progression of a grey picture: each of a block's coefficients in its
// own scan, the 63 AC ones at half precision, then refined in bands of two: 94 scans, each of
// every block.
inline std::vector<jpeg_scan_info> NinetyFourGreyScans() {
  std::vector<jpeg_scan_info> s = {GreyScan(0, 0, 0, 0)};
  for (int k = 1; k <= 63; ++k) s.push_back(GreyScan(k, k, 0, 1));
  for (int k = 1; k <= 57; k += 2) s.push_back(GreyScan(k, k + 1, 1, 0));
  s.push_back(GreyScan(59, 63, 1, 0));
  return s;
}

// A segment of a JPEG file: its marker and every byte from the 0xFF on, a scan's entropy-coded
// data included.
struct JpegSegment {
  uint8_t marker = 0;
  JpegBytes bytes;
};

// The file's segments in order, up to and with the end marker; bytes after it are dropped.
inline std::vector<JpegSegment> JpegSegments(const JpegBytes& file) {
  std::vector<JpegSegment> out;
  size_t i = 0;
  while (i + 1 < file.size() && file[i] == 0xFF) {
    const uint8_t marker = file[i + 1];
    size_t end = i + 2;
    if (marker != 0xD8 && marker != 0xD9 && end + 2 <= file.size())
      end += size_t{file[end]} << 8 | file[end + 1];
    if (marker == 0xDA) {
      // The entropy-coded data runs to the next marker other than a stuffed zero or a restart.
      while (end + 1 < file.size() &&
             !(file[end] == 0xFF && file[end + 1] != 0 && (file[end + 1] < 0xD0 || file[end + 1] > 0xD7)))
        ++end;
    }
    end = std::min(end, file.size());
    out.push_back({marker, JpegBytes(file.begin() + static_cast<ptrdiff_t>(i),
                                     file.begin() + static_cast<ptrdiff_t>(end))});
    if (marker == 0xD9) break;
    i = end;
  }
  return out;
}

inline JpegBytes JoinJpeg(const std::vector<JpegSegment>& segments) {
  JpegBytes out;
  for (const JpegSegment& s : segments) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

// The file with its last scan written `copies` times in all.
inline JpegBytes WithLastScanRepeated(const JpegBytes& file, int copies) {
  std::vector<JpegSegment> segments = JpegSegments(file);
  size_t last = segments.size();
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].marker == 0xDA) last = i;
  if (last == segments.size()) throw std::runtime_error("no scan to repeat");
  const JpegSegment scan = segments[last];
  segments.insert(segments.begin() + static_cast<ptrdiff_t>(last) + 1, static_cast<size_t>(copies - 1), scan);
  return JoinJpeg(segments);
}

// A marker segment: 0xFF, the marker, the length and the body.
inline void PutJpegSegment(JpegBytes& out, uint8_t marker, const JpegBytes& body) {
  const size_t n = body.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  out.insert(out.end(), body.begin(), body.end());
}

// The head of a one-component file built by hand, up to and with its first scan's header:
// a quantisation table of ones, the frame header (0xC0 baseline, 0xC2 progressive), each
// Huffman table given as (class and index, its one symbol of one bit), and the scan's
// spectral selection and successive approximation.
inline JpegBytes GreyJpegHead(uint8_t frame, uint16_t width, uint16_t height,
                              const std::vector<std::pair<uint8_t, uint8_t>>& oneSymbolTables, uint8_t ss,
                              uint8_t se, uint8_t ahal) {
  JpegBytes out = {0xFF, 0xD8};
  JpegBytes dqt(65, 1);
  dqt[0] = 0;
  PutJpegSegment(out, 0xDB, dqt);
  PutJpegSegment(out, frame,
                 {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                  static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
  for (const auto& [table, symbol] : oneSymbolTables) {
    JpegBytes dht = {table, 1};
    dht.resize(17, 0);
    dht.push_back(symbol);
    PutJpegSegment(out, 0xC4, dht);
  }
  PutJpegSegment(out, 0xDA, {1, 1, 0x00, ss, se, ahal});
  return out;
}

// Entropy-coded bytes from bits, most significant first, with a zero after every 0xFF and the
// last byte filled with ones.
class JpegBitWriter {
public:
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>(byte_ << 1 | ((bits >> i) & 1));
      if (++filled_ == 8) Flush();
    }
  }
  JpegBytes Finish() {
    while (filled_ != 0) Put(1, 1);
    return out_;
  }

private:
  void Flush() {
    out_.push_back(byte_);
    if (byte_ == 0xFF) out_.push_back(0);
    byte_ = 0;
    filled_ = 0;
  }
  JpegBytes out_;
  uint8_t byte_ = 0;
  int filled_ = 0;
};

}  // namespace lumitest
