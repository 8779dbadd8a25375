// Saving and opening a font of 3,000 glyphs traced from the letters of DejaVu Sans (rendered
// 1-bit at 64 pixels per em and traced into cubic outlines, as Place Into Font makes them):
// our KGX file against the same outlines, names, Unicode values and advances saved as a UFO
// by ufoLib2 and as a TrueType font by fontTools' FontBuilder (the outlines made quadratic and
// the font built beforehand, untimed: only its save is timed), and opened again from the UFO
// with every glyph loaded. The Python references are timed inside Python after a warm-up (manual time); the glyph and Unicode
// counts each side reads back are checked equal. Every side writes into one folder of the
// same file system (the shared memory one when there is one).
//
// The link to the outline editor: 1 MB each way through KVClient and the framed socket
// against the same bytes through a bare socket pair; and 1,000 of the traced glyphs written
// as command 3's upload payloads against their GLYPH::Save alone (UploadGlyphs_Floor: the
// part of ours' work no other writer can skip).

#include "bench_python.h"
#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "fontfiles/kgx/kgx_writer.h"
#include "fontfiles/link/kv_client.h"
#include "fontfiles/link/link_glyph.h"
#include "foundation/lhandlestream.h"
#include "outlinefont/font/font.h"
#include "platform/link/link_socket.h"
#include "traced_font.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <thread>

namespace {

constexpr int32_t kGlyphs = 3000;

struct INPUT {
  std::unique_ptr<FONT> font;
  std::string glyphText;  // the outlines for the Python side
  std::filesystem::path folder;
  int64_t unicodes = 0;
  bool ready = false;

  INPUT() {
    if (!tracedfont::Available()) return;
    const std::filesystem::path shm = "/dev/shm";
    folder = (std::filesystem::exists(shm) ? shm : std::filesystem::temp_directory_path()) /
             ("bench_fontfiles_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    font = std::make_unique<FONT>(1);
    tracedfont::TRACER tracer(64);
    std::ostringstream text;
    for (uint32_t code = 0x21; font->GlyphCount() < kGlyphs && code < 0x10000; ++code) {
      if (!tracer.Has(code)) continue;
      char name[16];
      std::snprintf(name, sizeof name, "uni%04X", code);
      std::unique_ptr<GLYPH> g = tracer.Glyph(code, name);
      if (!g || g->NodeCount() == 0) continue;
      Describe(*g, text);
      unicodes += g->UnicodeCount();
      GLYPH* raw = g.release();
      font->glyphs->Append(&raw, 1);
    }
    glyphText = text.str();
    ready = font->GlyphCount() == kGlyphs;
  }
  ~INPUT() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // G name advance codes, then per node M x y, L x y or C x1 y1 x2 y2 x y; Z closes a contour.
  static void Describe(const GLYPH& g, std::ostream& out) {
    out << "G " << g.Name() << ' ' << g.metrics[0].x << ' ' << std::hex << g.GetUnicode(0) << std::dec
        << '\n';
    const uint8_t* n = g.Nodes();
    for (int32_t i = 0; i < g.NodeCount(); ++i, n = NODE::Next(n, 1)) {
      const PACKEDPOINT p = NODE::Point(n, 1, 0, 0);
      switch (NODE::Kind(n)) {
        case NODE_MOVE:
          if (i > 0) out << "Z\n";
          out << "M " << p.x << ' ' << p.y << '\n';
          break;
        case NODE_CURVE: {
          const PACKEDPOINT c1 = NODE::Point(n, 1, 1, 0), c2 = NODE::Point(n, 1, 2, 0);
          out << "C " << c1.x << ' ' << c1.y << ' ' << c2.x << ' ' << c2.y << ' ' << p.x << ' ' << p.y
              << '\n';
          break;
        }
        default:
          out << "L " << p.x << ' ' << p.y << '\n';
          break;
      }
    }
    out << "Z\nE\n";
  }
};

INPUT& Input() {
  static INPUT input;
  return input;
}

// The Python side: the first line names the work and the second the file; the glyphs follow.
// Prints the seconds of one run, then the glyph and Unicode counts read back.
const char kScript[] = R"(
import os, shutil, sys, time
import ufoLib2
from fontTools.cu2qu import curve_to_quadratic
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

mode = sys.stdin.readline().strip()
path = sys.stdin.readline().strip()
glyphs = []
for line in sys.stdin:
    w = line.split()
    if w[0] == "G":
        g = {"name": w[1], "advance": int(w[2]), "code": int(w[3], 16), "contours": []}
    elif w[0] == "M":
        g["contours"].append([("M", (int(w[1]), int(w[2])))])
    elif w[0] == "L":
        g["contours"][-1].append(("L", (int(w[1]), int(w[2]))))
    elif w[0] == "C":
        v = [int(x) for x in w[1:]]
        g["contours"][-1].append(("C", (v[0], v[1]), (v[2], v[3]), (v[4], v[5])))
    elif w[0] == "E":
        glyphs.append(g)

def ufo():
    font = ufoLib2.Font()
    font.info.unitsPerEm = 1000
    for g in glyphs:
        glyph = font.newGlyph(g["name"])
        glyph.width = g["advance"]
        glyph.unicodes = [g["code"]]
        pen = glyph.getPen()
        for c in g["contours"]:
            pen.moveTo(c[0][1])
            for s in c[1:]:
                if s[0] == "L":
                    pen.lineTo(s[1])
                else:
                    pen.curveTo(s[1], s[2], s[3])
            pen.closePath()
    return font

def quadratic():
    out = []
    for g in glyphs:
        contours = []
        for c in g["contours"]:
            q = [c[0]]
            last = c[0][1]
            for s in c[1:]:
                if s[0] == "L":
                    q.append(s)
                    last = s[1]
                else:
                    q.append(("Q", curve_to_quadratic([last, s[1], s[2], s[3]], 1.0)[1:]))
                    last = s[3]
            contours.append(q)
        out.append(contours)
    return out

def ttf(qcontours):
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef"] + [g["name"] for g in glyphs]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({g["code"]: g["name"] for g in glyphs})
    drawn = {".notdef": TTGlyphPen(None).glyph()}
    for g, contours in zip(glyphs, qcontours):
        pen = TTGlyphPen(None)
        for c in contours:
            pen.moveTo(c[0][1])
            for s in c[1:]:
                if s[0] == "L":
                    pen.lineTo(s[1])
                else:
                    pen.qCurveTo(*s[1])
            pen.closePath()
        drawn[g["name"]] = pen.glyph()
    fb.setupGlyf(drawn)
    metrics = {".notdef": (500, 0)}
    for g in glyphs:
        metrics[g["name"]] = (g["advance"], drawn[g["name"]].xMin if hasattr(drawn[g["name"]], "xMin") else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Traced", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    return fb

runs = 5
if mode == "ufo-write":
    font = ufo()
    font.save(path, overwrite=True)
    start = time.perf_counter()
    for _ in range(runs):
        font.save(path, overwrite=True)
    seconds = (time.perf_counter() - start) / runs
    back = ufoLib2.Font.open(path, lazy=False)
elif mode == "ufo-read":
    ufo().save(path, overwrite=True)
    ufoLib2.Font.open(path, lazy=False)
    start = time.perf_counter()
    for _ in range(runs):
        back = ufoLib2.Font.open(path, lazy=False)
    seconds = (time.perf_counter() - start) / runs
elif mode == "ttf-write":
    # Only the save is timed: ours writes a font already built.
    q = quadratic()
    ttf(q).save(path)
    seconds = 0.0
    for _ in range(runs):
        fb = ttf(q)
        start = time.perf_counter()
        fb.save(path)
        seconds += time.perf_counter() - start
    seconds /= runs
    from fontTools.ttLib import TTFont
    t = TTFont(path)
    print(seconds)
    print(len(t.getGlyphOrder()) - 1, len(t.getBestCmap()))
    sys.exit(0)
print(seconds)
print(len(back), sum(len(g.unicodes) for g in back))
)";

// Runs the Python side; false (with the benchmark skipped) when it did not run or its counts
// differ from ours.
bool Reference(benchmark::State& state, const char* mode, const char* file) {
  INPUT& in = Input();
  if (!in.ready) {
    state.SkipWithError("DejaVu Sans is not installed");
    return false;
  }
  const std::string path = (in.folder / file).string();
  std::istringstream out(RunPythonScript(kScript, std::string(mode) + "\n" + path + "\n" + in.glyphText));
  double seconds = 0;
  int64_t glyphs = -1, unicodes = -1;
  if (!(out >> seconds >> glyphs >> unicodes) || seconds <= 0) {
    state.SkipWithError("fontTools or ufoLib2 is not installed for /usr/bin/python3");
    return false;
  }
  if (glyphs != in.font->GlyphCount() || unicodes != in.unicodes) {
    state.SkipWithError("the reference read back other glyphs");
    return false;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["glyphs"] = static_cast<double>(glyphs);
  return true;
}

void BM_WriteKgx_Ours(benchmark::State& state) {
  INPUT& in = Input();
  if (!in.ready) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  const std::string path = (in.folder / "ours.kgx").string();
  for (auto _ : state) {
    KGX_WRITER writer(path);
    writer.flags = 4;
    writer.fontState = 0;
    if (!writer.WriteFont(in.font.get(), nullptr)) state.SkipWithError("the write failed");
  }
  state.counters["glyphs"] = in.font->GlyphCount();
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_WriteKgx_UfoLib2(benchmark::State& state) { Reference(state, "ufo-write", "reference.ufo"); }
void BM_WriteKgx_FontBuilder(benchmark::State& state) { Reference(state, "ttf-write", "reference.ttf"); }

void BM_ReadKgx_Ours(benchmark::State& state) {
  INPUT& in = Input();
  if (!in.ready) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  const std::string path = (in.folder / "read.kgx").string();
  {
    KGX_WRITER writer(path);
    writer.flags = 4;
    writer.WriteFont(in.font.get(), nullptr);
  }
  int64_t glyphs = 0, unicodes = 0;
  for (auto _ : state) {
    KGX_READER reader(path);
    std::unique_ptr<FONT> font;
    if (!reader.ReadFont(font, nullptr, 0)) state.SkipWithError("the read failed");
    glyphs = font->GlyphCount();
    unicodes = 0;
    for (int32_t i = 0; i < font->GlyphCount(); ++i) unicodes += font->GetGlyph(i)->UnicodeCount();
    benchmark::DoNotOptimize(font);
  }
  if (glyphs != in.font->GlyphCount() || unicodes != in.unicodes)
    state.SkipWithError("other glyphs read back");
  state.counters["glyphs"] = static_cast<double>(glyphs);
}

void BM_ReadKgx_UfoLib2(benchmark::State& state) { Reference(state, "ufo-read", "reference.ufo"); }

// ---- the link to the outline editor ----

constexpr uint32_t kExchangeBytes = 1u << 20;

// An editor at the other end of a socket pair that answers every exchange with 1 MB, made
// afresh for each answer on both sides, so that the two differ only in the transport.
struct LinkPair {
  int fds[2] = {-1, -1};
  std::thread editor;
  struct Echo : plat::LinkHandler {
    std::vector<uint8_t> answer = std::vector<uint8_t>(kExchangeBytes, 0x5A);
    int32_t Exchange(std::span<const uint8_t>, std::vector<uint8_t>& reply) override {
      reply = answer;
      return 0;
    }
  } handler;

  explicit LinkPair(bool framed) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    if (framed) {
      editor = std::thread([this] { plat::ServeLinkConnection(fds[1], handler); });
    } else {
      editor = std::thread([this] {
        std::vector<uint8_t> in(kExchangeBytes), out;
        for (;;) {
          size_t got = 0;
          while (got < in.size()) {
            const ssize_t r = ::recv(fds[1], in.data() + got, in.size() - got, 0);
            if (r <= 0) return;
            got += static_cast<size_t>(r);
          }
          // The same work as the framed editor's handler: a fresh reply each time.
          out = handler.answer;
          if (!plat::WriteLinkBytes(fds[1], out)) return;
        }
      });
    }
  }
  ~LinkPair() {
    ::shutdown(fds[0], SHUT_RDWR);
    if (editor.joinable()) editor.join();
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

// The program's client over the socket: a 1 MB request stream out, the 1 MB reply into a
// stream, as KVClient::Call does it.
void BM_LinkExchange_Ours(benchmark::State& state) {
  LinkPair pair(true);
  struct Connector : plat::LinkConnector {
    int fd;
    int32_t Connect(std::unique_ptr<plat::ILinkServer>& server) override {
      server = std::make_unique<plat::LinkSocketServer>(::dup(fd), 60000);
      return 0;
    }
  } connector;
  connector.fd = pair.fds[0];
  plat::LinkConnector* previous = plat::SetLinkConnector(&connector);
  {
    KVClient client;
    client.Connect(kLinkProtocolVersion);
    const std::vector<uint8_t> payload(kExchangeBytes - 4, 0xA5);
    LHandleStream request, reply;
    request.WriteRaw(payload.data(), static_cast<int32_t>(payload.size()));
    for (auto _ : state) {
      request.SetPosition(static_cast<int32_t>(payload.size()), kStreamFromStart);
      if (client.Call(request, reply) != 0 || reply.GetLength() != static_cast<int32_t>(kExchangeBytes))
        state.SkipWithError("the exchange failed");
    }
  }
  plat::SetLinkConnector(previous);
  state.SetBytesProcessed(state.iterations() * 2 * int64_t{kExchangeBytes});
}

// The same bytes through a bare socket pair: written whole, read whole.
void BM_LinkExchange_RawSocket(benchmark::State& state) {
  LinkPair pair(false);
  const std::vector<uint8_t> request(kExchangeBytes, 0xA5);
  std::vector<uint8_t> reply(kExchangeBytes);
  for (auto _ : state) {
    if (!plat::WriteLinkBytes(pair.fds[0], request)) state.SkipWithError("the write failed");
    size_t got = 0;
    while (got < reply.size()) {
      const ssize_t r = ::recv(pair.fds[0], reply.data() + got, reply.size() - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  }
  state.SetBytesProcessed(state.iterations() * 2 * int64_t{kExchangeBytes});
}

constexpr int32_t kUploadGlyphs = 1000;

// 1,000 traced glyphs into the payloads of one command 3.
void BM_UploadGlyphs_Ours(benchmark::State& state) {
  INPUT& in = Input();
  if (!in.ready) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    LHandleStream stream;
    for (int32_t i = 0; i < kUploadGlyphs; ++i) LinkWriteGlyph(in.font->glyphs->Data()[i], stream, 1000);
    bytes = stream.GetLength();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The glyphs' own serialised form alone, each into one reused buffer.
void BM_UploadGlyphs_Floor(benchmark::State& state) {
  INPUT& in = Input();
  if (!in.ready) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  CODEDBUFFER buffer;
  buffer.SetGrowable(1);
  buffer.Allocate(60000);
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int32_t i = 0; i < kUploadGlyphs; ++i) {
      buffer.Rewind();
      in.font->glyphs->Data()[i]->Save(buffer);
      bytes += buffer.Size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_WriteKgx_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteKgx_UfoLib2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteKgx_FontBuilder)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKgx_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKgx_UfoLib2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LinkExchange_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkExchange_RawSocket)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadGlyphs_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadGlyphs_Floor)->Unit(benchmark::kMillisecond);

}  // namespace
