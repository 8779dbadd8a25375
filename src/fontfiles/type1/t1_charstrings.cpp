// The charstring interpreter of the Type 1 reader: operand stack with blended operands,
// outline operators, hints with hint replacement, flex, seac records and the CharStrings
// dictionary.
#include <algorithm>
#include <cstring>

#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_hints.h"
#include "fontfiles/type1/t1_reader.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/encoding.h"
#include "platform/core/text.h"

namespace {

// Turns the encrypted charstrings of a Type 1 font into glyphs. ReadCharStrings walks the
// dictionary, decrypts an entry and passes it to BuildGlyph, which resets the per-glyph state and
// runs InterpretCharString; that calls itself for subroutines and shares the stack, the current
// point and the work glyph with AddNode, AddStem and CallOtherSubr. An error goes into
// stack_.error, which stops the interpreter and discards the glyph. Subroutines, lenIV_ and
// masters_ must be set before the dictionary is read. A seac leaves a record in seac_, which
// ComposeSeacGlyphs turns into components once the glyphs exist.
constexpr uint16_t kCharstringKey = 4330;

// Operands are 32-bit and points 16-bit: a sum of operands is taken whole, then kept to the
// bits its store holds, so that no operand a charstring pushes can overflow the arithmetic.
int16_t Low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
// A sum past the range wraps: 2147483647 + 1 becomes -2147483648. Low16 does the same for points,
// 40000 becoming -25536.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// A curve whose controls sit on its ends in every master: drawn as a line.
bool HasDegenerateCurve(const GLYPH& g) {
  const int32_t k = g.Masters();
  const uint8_t* previous = nullptr;
  const uint8_t* node = g.Nodes();
  // Walked node by node: the node index is not needed here.
  for (int32_t i = 0; i < g.NodeCount(); ++i, previous = node, node = NODE::Next(node, k)) {
    // The first node has no predecessor to start from. Point 0 of a node is its end, 1 and 2 are
    // its controls, so a flat curve has its second control on its own end and its first on the end
    // of the node before. One master that bends keeps the curve.
    if (previous && NODE::Kind(node) == NODE_CURVE) {
      bool flat = true;
      for (int32_t m = 0; m < k && flat; ++m)
        flat = NODE::Point(node, k, 2, m) == NODE::Point(node, k, 0, m) &&
               NODE::Point(node, k, 1, m) == NODE::Point(previous, k, 0, m);
      if (flat) return true;
    }
  }
  return false;
}

}  // namespace

// Old operands and blend records stay in their arrays; with both counts at 0 they are out of
// reach.
void T1CHARSTACK::Reset(int32_t masterCount) {
  count = 0;
  blends = 0;
  error = 0;
  masters = masterCount;
}

// Takes n operands or none: with too few the count stays as it is and the error is set.
void T1CHARSTACK::Drop(int32_t n) {
  if (count < n) {
    error = kT1StackUnderflow;
    return;
  }
  count -= n;
}

// True means operands are missing, so callers leave the operator on true.
bool T1CHARSTACK::NeedArgs(int32_t n) {
  if (count >= n) return false;
  error = kT1StackUnderflow;
  return true;
}

// k counts from the top, 0 being the last operand pushed. A blend record for that slot gives the
// master's own value; without one the plain value serves all masters. No more than k + 1 records
// are searched, newest first, as the k operands above can have one each.
int32_t T1CHARSTACK::PeekMaster(int32_t m, int32_t k) const {
  if (k < 0 || k >= count) return 0;
  const int32_t position = count - 1 - k;
  for (int32_t r = blends - 1, seen = 0; r >= 0 && seen <= k; --r, ++seen)
    if (blendPosition[r] == position) return blendValues[r][m];
  return values[position];
}

// Records are matched by stack position, so they are counted before Drop moves count. A record
// left behind would lend its values to the next operand pushed into that slot.
void T1CHARSTACK::DropBlended(int32_t n) {
  int32_t found = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t position = count - 1 - i;
    for (int32_t r = blends - 1, seen = 0; r >= 0 && seen < count; --r, ++seen)
      if (blendPosition[r] == position) {
        ++found;
        break;
      }
  }
  blends = std::max(0, blends - found);
  Drop(n);
}

// Replaces n * masters operands by n blended ones. The charstring pushes n values of the first
// master, then masters - 1 differences for each, then the total. With two masters, 100 20 2 gives
// one operand worth 100 in master 0 and 120 in master 1.
void T1CHARSTACK::Blend(int32_t n) {
  const int32_t t = Pop();
  if (error) return;
  const int32_t k = masters;
  if (t != n * k) {
    error = kT1BlendCount;
    return;
  }
  if (count < n * k) {
    error = kT1StackUnderflow;
    return;
  }
  if (blends + n > kDepth) {
    error = kT1StackOverflow;
    return;
  }
  const int32_t base = count - n * k;
  for (int32_t i = 0; i < n; ++i) {
    blendPosition[blends + i] = base + i;
    for (int32_t m = 0; m < k; ++m) blendValues[blends + i][m] = values[base + i];
  }
  // The differences lie on top, the last value's last master uppermost, so both loops run
  // backwards. After n * (k - 1) pops the n first-master values remain as operands, at the
  // positions recorded above.
  for (int32_t i = n - 1; i >= 0; --i)
    for (int32_t m = k - 1; m >= 1; --m)
      blendValues[blends + i][m] = Low32(int64_t{values[base + i]} + Pop());
  blends += n;
}

int32_t T1READER::Arg(int32_t m, int32_t j) {
  return glyphMasters_ == 1 ? stack_.Peek(j) : stack_.PeekMaster(m, j);
}

// Has to follow the same choice as Arg: where Arg reads blend records, they must go together with
// their operands.
void T1READER::Consume(int32_t n) {
  if (glyphMasters_ == 1) stack_.Drop(n);
  else stack_.DropBlended(n);
}

// Callers test stack_.error before they use the number, since Consume reports an empty stack
// there.
int32_t T1READER::PopOne() {
  int32_t v = stack_.Peek(0);
  Consume(1);
  return v;
}

// Grows the records up to index, so glyphs in between get default ones. The reference lasts until
// the next growth, and index must not be negative.
T1SEAC& T1READER::SeacAt(int32_t index) {
  if (static_cast<size_t>(index) >= seac_.size()) seac_.resize(static_cast<size_t>(index) + 1);
  return seac_[static_cast<size_t>(index)];
}

// Null past the last record; ComposeSeacGlyphs then counts the side bearing as 0.
const T1SEAC* T1READER::Seac(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < seac_.size() ? &seac_[static_cast<size_t>(index)] : nullptr;
}

// Gives the position in subrs_, which differs from the number when the file has gaps or another
// order. 0xFFFF stands for none.
int32_t T1READER::FindSubr(int32_t number) const {
  const auto found = subrIndex_.find(number);
  return found == subrIndex_.end() ? 0xFFFF : found->second;
}

// The index entry comes first because the size before the push is the new position. emplace keeps
// the first of two entries with one number, so a repeated number still runs the earlier data.
void T1READER::AddSubr(int32_t number, std::vector<uint8_t> data) {
  subrIndex_.emplace(number, static_cast<int32_t>(subrs_.size()));
  subrs_.push_back(T1SUBR{number, std::move(data)});
}

// Charges work to the current glyph. Once the limit is passed the total is held one above it, so
// later charges fail as well.
bool T1READER::Spend(int64_t steps) {
  spent_ += steps;
  if (spent_ <= limit_) return true;
  spent_ = limit_ + 1;
  stack_.error = kT1TooMuchWork;
  return false;
}

// Point j of master m lies at j * k + m in xs and ys, with the node's end point first and the
// controls after it.
void T1READER::AddNode(uint8_t kind, const int32_t* xs, const int32_t* ys, int32_t points) {
  const int32_t k = glyphMasters_;
  // An outline has to open with a move: a line or curve that comes first becomes a move to its end
  // point, without its controls.
  if (work_->NodeCount() == 0 && kind != NODE_MOVE) {
    kind = NODE_MOVE;
    points = 1;
  }
  PACKEDPOINT p[3 * kMasterCapacity];
  for (int32_t j = 0; j < points; ++j)
    for (int32_t m = 0; m < k; ++m)
      p[j * k + m].Set(static_cast<int16_t>(xs[j * k + m]), static_cast<int16_t>(ys[j * k + m]));
  NODE node;
  node.Set(k, kind, p);
  work_->AppendNode(node.Data());
}

// An equal stem is not stored twice, so hints repeated after a replacement share one number. The
// use is noted in charstring order either way, because BuildGlyph makes the replacement list from
// it.
void T1READER::AddStem(int32_t type, const int32_t* positions, const int32_t* widths) {
  STEM values[kMasterCapacity];
  for (int32_t m = 0; m < glyphMasters_; ++m) {
    values[m].position = static_cast<int16_t>(positions[m]);
    values[m].width = static_cast<int16_t>(widths[m]);
  }
  GLYPHHINTS* hints = work_->EnsureHints();
  // The search compares every stem so far: its cost is the interpreter's too.
  if (!Spend(int64_t{hints->Stems(type).Count()} * glyphMasters_)) return;
  int32_t number = hints->FindStem(type, values);
  if (number < 0) number = hints->AddStem(type, values);
  hintUse_.push_back({static_cast<int16_t>(type), number});
}

// n is already off the stack; on top lies the argument count, below it the arguments. Cases that
// return do their own stack work, the others go on to the common removal at the end.
void T1READER::CallOtherSubr(int32_t n) {
  const int32_t k = glyphMasters_;
  switch (n) {
    // End of flex: flex height, x, y and the count 3 are on the stack. Two go here, and the
    // setcurrentpoint that follows takes the other two.
    case 0:
      Consume(2);
      return;
    // Hint replacement: 255 marks the node count from which the next stems apply. The argument
    // count goes and the subroutine number stays, where the following callsubr finds it.
    case 3:
      hintUse_.push_back({255, work_->NodeCount()});
      ++replacements_;
      Consume(1);
      return;
    // Blend checks the count itself: procedure 15 yields 2 values, so with 4 masters it needs a
    // count of 8.
    case 14: case 15: case 16: case 17: case 18: {
      static constexpr int32_t kResults[] = {1, 2, 3, 4, 6};
      stack_.masters = k;
      stack_.Blend(kResults[n - 14]);
      return;
    }
    case 1:
      flex_ = true;
      flexCount_ = 0;
      break;
    // Called after a movement within flex. The first only reaches the reference point and is not
    // stored; movements 2 to 7 give the six points of two curves, 2 to 4 and 5 to 7.
    case 2:
      if (flex_) {
        ++flexCount_;
        if (flexCount_ >= 2 && flexCount_ <= 7)
          for (int32_t m = 0; m < k; ++m) {
            flexX_[flexCount_][m] = x_[m];
            flexY_[flexCount_][m] = y_[m];
          }
        if (flexCount_ == 7) {
          flex_ = false;
          for (int32_t first : {2, 5}) {
            int32_t xs[3 * kMasterCapacity], ys[3 * kMasterCapacity];
            // The engine's curve order: end point, first control, second control.
            const int32_t order[3] = {first + 2, first, first + 1};
            for (int32_t j = 0; j < 3; ++j)
              for (int32_t m = 0; m < k; ++m) {
                xs[j * k + m] = flexX_[order[j]][m];
                ys[j * k + m] = flexY_[order[j]][m];
              }
            AddNode(NODE_CURVE, xs, ys, 3);
          }
        }
      }
      break;
    default:
      break;
  }
  // The count comes from the font, so it is held against the stack before the arguments are
  // dropped.
  const int32_t m = PopOne();
  if (stack_.error) return;
  if (m < 0 || m > stack_.count) {
    stack_.error = kT1StackUnderflow;
    return;
  }
  Consume(m);
}

// Runs one decrypted charstring, or a subroutine at depth + 1, on the shared stack and current
// point. index is the glyph's future place in the font; a negative one leaves metrics and seac
// records alone. Data that breaks off inside a number ends the run without an error.
void T1READER::InterpretCharString(const uint8_t* bytes, int32_t length, int32_t index, int32_t depth) {
  const int32_t k = glyphMasters_;
  // The first lenIV_ bytes are filler of the encryption and carry no operators; a negative lenIV_
  // means plain data without them.
  int32_t i = lenIV_ < 0 ? 0 : lenIV_;
  if (length < i) return;
  int32_t xs[3 * kMasterCapacity], ys[3 * kMasterCapacity];
  auto emit = [&](uint8_t kind) {
    for (int32_t m = 0; m < k; ++m) {
      xs[m] = x_[m];
      ys[m] = y_[m];
    }
    AddNode(kind, xs, ys, 1);
  };
  // Curve operands per master: (dx1, dy1, dx2, dy2, dx3, dy3) from operand slots, -1 for 0.
  auto curve = [&](const int32_t (&slots)[6], int32_t n) {
    if (stack_.NeedArgs(n)) return;
    for (int32_t m = 0; m < k; ++m) {
      int32_t d[6];
      for (int32_t j = 0; j < 6; ++j) d[j] = slots[j] < 0 ? 0 : Arg(m, slots[j]);
      // Deltas add up from point to point and are cut when stored. hvcurveto 10 20 30 40 from (0,
      // 0) gives controls (10, 0) and (30, 30) and the end (30, 70).
      const int64_t x1 = int64_t{x_[m]} + d[0], y1 = int64_t{y_[m]} + d[1];
      const int64_t x2 = x1 + d[2], y2 = y1 + d[3];
      const int64_t x3 = x2 + d[4], y3 = y2 + d[5];
      xs[m] = Low16(x3), ys[m] = Low16(y3);
      xs[k + m] = Low16(x1), ys[k + m] = Low16(y1);
      xs[2 * k + m] = Low16(x2), ys[2 * k + m] = Low16(y2);
      x_[m] = Low16(x3);
      y_[m] = Low16(y3);
    }
    Consume(n);
    if (!stack_.error) AddNode(NODE_CURVE, xs, ys, 3);
  };
  // firstSlot holds the width and the slot below it the position, which is relative to the side
  // bearing point. Adding sby_ or sbx_ makes it absolute, so hsbw or sbw has to run before the
  // stems.
  auto stems = [&](int32_t type, int32_t firstSlot) {
    int32_t pos[kMasterCapacity], width[kMasterCapacity];
    for (int32_t m = 0; m < k; ++m) {
      width[m] = Arg(m, firstSlot);
      pos[m] = Low16(int64_t{Arg(m, firstSlot + 1)} + (type == kHorizontal ? sby_[m] : sbx_[m]));
    }
    AddStem(type, pos, width);
  };
  while (i < length && !stack_.error) {
    if (!Spend(k)) break;
    const uint8_t v = bytes[i++];
    // Bytes from 32 up start a number. 32 to 246 give -107 to 107; the pair 248, 10 gives 256 + 10
    // + 108 = 374 and 251, 0 gives -108; 255 brings a 32-bit value, high byte first.
    if (v >= 32) {
      int32_t value;
      if (v <= 246) {
        value = v - 139;
      } else if (v <= 254) {
        if (i >= length) break;
        const int32_t w = bytes[i++];
        value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
      } else {
        if (i + 4 > length) break;
        value = static_cast<int32_t>(uint32_t{bytes[i]} << 24 | uint32_t{bytes[i + 1]} << 16 |
                                     uint32_t{bytes[i + 2]} << 8 | bytes[i + 3]);
        i += 4;
      }
      stack_.Push(value);
      continue;
    }
    switch (v) {
      case 1:  // hstem
      case 3:  // vstem
        if (stack_.NeedArgs(2)) break;
        stems(v == 1 ? kHorizontal : kVertical, 0);
        Consume(2);
        break;
      case 4:  // vmoveto
      case 5:  // rlineto
      case 6:  // hlineto
      case 7:  // vlineto
      case 21:  // rmoveto
      case 22: {  // hmoveto
        const int32_t n = (v == 5 || v == 21) ? 2 : 1;
        if (stack_.NeedArgs(n)) break;
        for (int32_t m = 0; m < k; ++m) {
          int32_t dx = 0, dy = 0;
          if (n == 2) dx = Arg(m, 1), dy = Arg(m, 0);
          else if (v == 4 || v == 7) dy = Arg(m, 0);
          else dx = Arg(m, 0);
          x_[m] = Low16(int64_t{x_[m]} + dx);
          y_[m] = Low16(int64_t{y_[m]} + dy);
        }
        Consume(n);
        // During flex a move only shifts the current point, which CallOtherSubr collects; a node
        // here would split the contour.
        const bool move = v == 4 || v == 21 || v == 22;
        if (!move) emit(NODE_LINE);
        else if (!flex_) emit(NODE_MOVE);
        break;
      }
      // Slots count from the top, so the first of six operands is slot 5.
      case 8:
        curve({5, 4, 3, 2, 1, 0}, 6);
        break;
      // Starts vertical and ends horizontal: dx1 and dy3 are not on the stack and count as 0.
      case 30:  // vhcurveto
        curve({-1, 3, 2, 1, 0, -1}, 4);
        break;
      case 31:  // hvcurveto
        curve({3, -1, 2, 1, -1, 0}, 4);
        break;
      case 9:  // closepath: contours close by themselves
        break;
      // The depth limit stops subroutines that call themselves without end.
      case 10: {  // callsubr
        const int32_t n = PopOne();
        if (stack_.error) break;
        const int32_t s = FindSubr(n);
        if (s == 0xFFFF || depth >= kMaxSubrDepth) {
          stack_.error = kT1NoSubroutine;
          break;
        }
        // The record may move when the subroutine array grows; it does not grow here.
        const T1SUBR& subr = subrs_[static_cast<size_t>(s)];
        if (!subr.data.empty())
          InterpretCharString(subr.data.data(), static_cast<int32_t>(subr.data.size()), index, depth + 1);
        break;
      }
      case 11:  // return
      case 14:  // endchar
        return;
      // The side bearing point becomes the current point, from which the first move is measured.
      // The seac flag is cleared here, so a seac has to come after this operator.
      case 13:  // hsbw
        if (stack_.NeedArgs(2)) break;
        for (int32_t m = 0; m < k; ++m) {
          const int32_t wx = Arg(m, 0), sbx = Arg(m, 1);
          x_[m] = sbx_[m] = static_cast<int16_t>(sbx);
          y_[m] = sby_[m] = 0;
          if (index >= 0) {
            work_->metrics[m].Set(static_cast<int16_t>(wx), 0);
            SeacAt(index).sbx[m] = static_cast<int16_t>(sbx);
          }
        }
        if (index >= 0) SeacAt(index).flag = 0;
        Consume(2);
        break;
      case 12: {  // escape
        if (i >= length) return;
        const uint8_t e = bytes[i++];
        switch (e) {
          case 1:  // vstem3
          case 2: {  // hstem3
            // With operands missing the stack is emptied and the error cleared, so a broken hint
            // does not cost the glyph its outline. A spent budget is not forgotten by this: the
            // next Spend fails again.
            if (!stack_.NeedArgs(6)) {
              for (int32_t s = 0; s < 3; ++s) stems(e == 2 ? kHorizontal : kVertical, 2 * s);
              Consume(6);
            } else {
              stack_.count = 0;
              stack_.blends = 0;
            }
            stack_.error = 0;
            break;
          }
          case 6: {  // seac
            if (stack_.NeedArgs(5)) break;
            // Operands from the top are achar, bchar, ady, adx and asb. Both codes come from
            // master 0, as a composite has the same parts in all masters.
            const int32_t achar = Arg(0, 0), bchar = Arg(0, 1);
            if (index >= 0) {
              T1SEAC& s = SeacAt(index);
              s.flag = 1;
              s.bchar = static_cast<uint16_t>(bchar);
              s.achar = static_cast<uint16_t>(achar);
              // Codes outside a byte name no glyph.
              if (achar < 0 || achar > 255 || bchar < 0 || bchar > 255) s.flag = 0;
              for (int32_t m = 0; m < k; ++m) {
                s.ady[m] = static_cast<int16_t>(Arg(m, 2));
                s.adx[m] = static_cast<int16_t>(Arg(m, 3));
                s.asb[m] = static_cast<int16_t>(Arg(m, 4));
                s.sbx[m] = sbx_[m];
              }
            }
            Consume(5);
            break;
          }
          case 7:  // sbw
            if (stack_.NeedArgs(4)) break;
            for (int32_t m = 0; m < k; ++m) {
              const int32_t wy = Arg(m, 0), wx = Arg(m, 1), sby = Arg(m, 2), sbx = Arg(m, 3);
              x_[m] = sbx_[m] = static_cast<int16_t>(sbx);
              y_[m] = sby_[m] = static_cast<int16_t>(sby);
              if (index >= 0) {
                work_->metrics[m].Set(static_cast<int16_t>(wx), static_cast<int16_t>(wy));
                SeacAt(index).sbx[m] = static_cast<int16_t>(sbx);
              }
            }
            if (index >= 0) SeacAt(index).flag = 0;
            Consume(4);
            break;
          case 12: {  // div
            const int32_t b = stack_.Pop();
            if (stack_.error) break;
            if (b == 0) {
              stack_.error = kT1DivideByZero;
              break;
            }
            const int32_t a = stack_.Pop();
            if (stack_.error) break;
            // Adding half the divisor rounds positive quotients: 7 by 2 gives (7 + 1) / 2 = 4. The
            // 64-bit sum keeps -2147483648 by -1 from overflowing.
            stack_.Push(Low32((int64_t{a} + b / 2) / b));
            break;
          }
          case 16: {  // callothersubr
            const int32_t n = PopOne();
            if (!stack_.error) CallOtherSubr(n);
            break;
          }
          // The moves have already kept the current point up to date, so the operands are just
          // removed.
          case 33:  // setcurrentpoint
            Consume(2);
            break;
          // Other escapes leave the stack untouched. The pop operator (17) relies on this:
          // CallOtherSubr has left its results in place.
          default:
            break;
        }
        break;
      }
      default:
        stack_.error = kT1UnknownOperator;
        break;
    }
  }
}

// On success the caller owns *out; on failure it is null and the work glyph is emptied for reuse.
bool T1READER::BuildGlyph(const uint8_t* bytes, int32_t length, int32_t index, int32_t masters, GLYPH** out) {
  *out = nullptr;
  masters = std::clamp(masters, 1, kMasterCapacity);
  if (!work_ || work_->Masters() != masters) work_ = std::make_unique<GLYPH>(masters);
  glyphMasters_ = masters;
  stack_.Reset(masters);
  // A flex left open by the last charstring would swallow the first moves of this one.
  flex_ = false;
  flexCount_ = 0;
  for (int32_t m = 0; m < kMasterCapacity; ++m) x_[m] = y_[m] = sbx_[m] = sby_[m] = 0;
  hintUse_.clear();
  replacements_ = 0;
  for (int32_t m = 0; m < masters; ++m) work_->metrics[m].Set(0, 0);
  spent_ = 0;
  // Up to a budget, and never past what the file's bytes allow all its charstrings.
  limit_ = std::min(kCharstringBudget, kCharstringBudget + kStepsPerByte * length_ - totalSpend_);

  InterpretCharString(bytes, length, index, 0);
  largestSpend_ = std::max(largestSpend_, spent_);
  // Failed glyphs count too, so charstrings that burn their budget reduce what is left for later
  // ones.
  totalSpend_ += spent_;

  // Without a replacement the stems hold for the whole glyph and the list is not needed.
  if (replacements_ > 0)
    for (const T1HINTUSE& use : hintUse_) work_->EnsureHints()->AddReplacement(static_cast<uint16_t>(use.kind), use.value);
  const bool ok = stack_.error == 0;
  if (ok) {
    // The work glyph becomes the result; the next charstring starts on a new one.
    *out = work_.release();
    return true;
  }
  work_->CONTOUR::Clear();
  work_->DropIndex();
  if (work_->hints) {
    work_->hints->Init(masters);
    work_->hints->ClearReplacements();
  }
  if (work_->components) work_->components->Clear();
  return ok;
}

// Takes name, length, data token, bytes and closing token per entry until "end". Glyphs already in
// the font are deleted first.
bool T1READER::ReadCharStrings(FONT& font) {
  for (int32_t i = 0; i < font.glyphs->Count(); ++i) delete font.glyphs->Data()[i];
  font.glyphs->Clear();
  font.FreeNameIndex();
  seac_.clear();
  // The dictionary's size is a claim of the file: the entries run to its end, and the
  // glyphs' room grows as they are read.
  ReadInt();
  if (!SkipTo("begin")) return false;
  std::vector<uint8_t> bytes;
  std::string name;
  char* t = token_.get();
  bool closed = false;
  for (;;) {
    if (!NextToken(t)) break;
    if (plat::EqualNoCase(t, "end")) {
      closed = true;
      break;
    }
    // Copied, since the reads below put new tokens into the same buffer.
    name = t[0] == '/' ? t + 1 : t;
    const int32_t length = ReadInt();
    if (!NextToken(t)) break;
    // Checked before the buffer grows, so a false length cannot ask for more than the file still
    // holds.
    if (length < 0 || length > BytesLeft()) break;
    bytes.resize(static_cast<size_t>(length));
    if (!ReadBytes(bytes.data(), length)) break;
    // With lenIV_ 4 the shortest entry that runs has 6 bytes. Shorter ones add no glyph.
    const bool run = lenIV_ < 0 ? length > 0 : length > lenIV_ + 1;
    if (run) {
      if (lenIV_ >= 0) {
        uint16_t key = kCharstringKey;
        Decrypt(bytes.data(), length, key);
      }
      GLYPH* glyph = nullptr;
      // The index the glyph gets if it succeeds. A failed one is not appended, so the next entry
      // has the same index and must not inherit its seac record; hence the reset below.
      const int32_t index = font.GlyphCount();
      if (BuildGlyph(bytes.data(), length, index, masters_, &glyph)) {
        glyph->SetName(name.c_str(), false);
        if (HasDegenerateCurve(*glyph)) glyph->CurvesToLines();
        glyph->RecomputeFlags(nullptr);
        glyph->UpdateHintFlags();
        font.AppendGlyph(glyph);
      } else if (static_cast<size_t>(index) < seac_.size()) {
        seac_[static_cast<size_t>(index)] = T1SEAC{};
      }
    }
    NextToken(t);
    if (result_) break;
  }
  work_.reset();
  // Read whole only when closed by its end: an entry that breaks off is a file cut short, not
  // a smaller font.
  if (result_ || !closed) return false;
  // Being non-zero, this also ends ReadFont's loop, which accepts no other result as success.
  result_ = kT1Done;
  return true;
}

// Runs after the last charstring, since a seac may name glyphs that come later in the file. A
// glyph whose parts are not found stays without components.
void T1READER::ComposeSeacGlyphs(FONT& font) {
  ENCODING standard;
  GetEncodingList().GetById(standard, 2, false);
  std::vector<const char*> names(256, nullptr);
  for (int32_t c = 0; c < 256 && c < standard.Count(); ++c) names[static_cast<size_t>(c)] = standard.NameAt(c);
  const int32_t k = masters_;
  for (int32_t g = 0; g < font.GlyphCount(); ++g) {
    const T1SEAC* s = Seac(g);
    GLYPH* glyph = font.GetGlyph(g);
    if (!s || !s->flag || !glyph) continue;
    auto find = [&](int32_t code) {
      // In this mode the code is a glyph index; otherwise it goes through the encoding's name to a
      // glyph.
      if (paraTypeSeac_) return code;
      if (code < 0 || code > 255 || !names[static_cast<size_t>(code)]) return -1;
      int32_t index = -1;
      return font.FindGlyphByName(names[static_cast<size_t>(code)], &index, true) ? index : -1;
    };
    const int32_t base = find(s->bchar), accent = find(s->achar);
    if (base < 0 || base >= font.GlyphCount() || accent < 0 || accent >= font.GlyphCount()) continue;
    const T1SEAC* sb = Seac(base);
    const T1SEAC* sa = Seac(accent);
    if (!font.GetGlyph(base) || !font.GetGlyph(accent)) continue;
    // Components are plain glyphs: the glyph itself or another composite would make a cycle
    // or a nest that no reader of the font expects.
    if (base == g || accent == g || (sb && sb->flag) || (sa && sa->flag)) continue;
    COMPONENTARRAY* list = glyph->EnsureComponents();
    COMPONENT b, a;
    b.glyphIndex = base;
    a.glyphIndex = accent;
    for (int32_t m = 0; m < k && m < kMasterCapacity; ++m) {
      const int32_t sbxB = sb ? sb->sbx[m] : 0, sbxA = sa ? sa->sbx[m] : 0;
      if (paraTypeSeac_) {
        // The part further left stays at the glyph's side bearing. With equal bearings, adx -40
        // moves the base by 40 and the accent by 0; adx 40 moves the accent instead.
        int32_t dx = s->sbx[m] - sbxB;
        if (s->adx[m] < 0) dx -= s->adx[m];
        b.perMaster[m].dx = static_cast<int16_t>(dx);
        int32_t ax = s->sbx[m] - sbxA;
        if (s->adx[m] >= 0) ax += s->adx[m];
        a.perMaster[m].dx = static_cast<int16_t>(ax);
      } else {
        // adx counts from the accent's side bearing asb: sbx 50, asb 30 and adx 120 shift the
        // accent by 140.
        a.perMaster[m].dx = static_cast<int16_t>(s->sbx[m] - s->asb[m] + s->adx[m]);
      }
      a.perMaster[m].dy = s->ady[m];
    }
    list->Append(&b, 1);
    list->Append(&a, 1);
  }
}
