/*
 * Sets up the filter dialogs by tying control ids to addresses inside the process-wide
 * FilterParameters() record. Each constructor picks a template and calls Bind, which registers the
 * fields with the base class, so edits land directly in the record. UpdateVisibility then shows
 * the controls that fit the current mode. Remove Background also keeps its key colour and inverse
 * flag in members of its own, which OnFieldChanged writes back to the options.
 */
#include "editor/dialogs/filter_dialogs.h"

#include <algorithm>
#include <iterator>

#include "editor/actions/filter_actions.h"
#include "editor/dialogs/hilo_control.h"
#include "imagedoc/document/document_storage.h"
#include "imagedoc/io/image_file_converter.h"
#include "pixmap/core/pix_map.h"
#include "platform/ui/common_dialogs.h"

using namespace plat;

namespace {

// The stored value is the position in the list counted from 1, so "Color" is 3, the value
// UpdateVisibility tests for.
constexpr const char* kThresholdModes[] = {"Luminosity", "Opacity", "Color"};
constexpr const char* kAssignBy[] = {"Luminosity", "Opacity", "Color", "Transparency"};
constexpr const char* kAssignModes[] = {"Color", "Picture"};
constexpr const char* kAlignments[] = {"Random",          "Whole",          "Top Left",    "Top Centered",
                                       "Top Right",       "Centered Left",  "Centered",    "Centered Right",
                                       "Bottom Left",     "Bottom Centered", "Bottom Right"};
// Counted from 1 as well: 1 is luminosity, 2 is colour, and 0 stands for no choice.
constexpr const char* kRemoveModes[] = {"By luminosity", "By color"};

// Gives the edit box and its slider the same range. A caller that wants them to differ changes the
// result before passing it to Number().
SNumberField Field(uint32_t edit, uint32_t slider, int32_t* value, int32_t lo, int32_t hi) {
  SNumberField f;
  f.edit = edit;
  f.slider = slider;
  f.value = value;
  f.lo = lo;
  f.hi = hi;
  f.sliderLo = lo;
  f.sliderHi = hi;
  return f;
}

uint32_t TemplateOf(FilterDialogKind kind) {
  // There is no default case: a new kind needs an entry here and in CSimpleFilterDialog::Bind, or
  // it ends with template 0 and no fields.
  switch (kind) {
    case FilterDialogKind::smartBlur: return kDlgSmartBlur;
    case FilterDialogKind::enhance: return kDlgEnhance;
    case FilterDialogKind::gaussianBlur: return kDlgGaussianBlur;
    case FilterDialogKind::median: return kDlgMedian;
    case FilterDialogKind::sharpen: return kDlgSharpen;
    case FilterDialogKind::soften: return kDlgSoften;
    case FilterDialogKind::adjust: return kDlgAdjust;
    case FilterDialogKind::contrast: return kDlgContrast;
    case FilterDialogKind::emboss: return kDlgEmboss;
    case FilterDialogKind::custom: return kDlgCustomFilter;
  }
  return 0;
}

}  // namespace

// ---- the plain ones ----

CSimpleFilterDialog::CSimpleFilterDialog(CImageAction* action, FilterDialogKind kind)
    : CFilterFieldsDialog(action, TemplateOf(kind)) {
  Bind(kind);
}

CSimpleFilterDialog::CSimpleFilterDialog(CFontAction* action, FilterDialogKind kind)
    : CFilterFieldsDialog(action, TemplateOf(kind)) {
  Bind(kind);
}

void CSimpleFilterDialog::Bind(FilterDialogKind kind) {
  // The addresses bound below belong to the process-wide record, not to the dialog, so the values
  // outlast it and the next dialog of the same kind opens with them.
  SFilterParameters& p = FilterParameters();
  switch (kind) {
    case FilterDialogKind::smartBlur: Number(Field(1389, 1332, &p.smartBlurLevel, 1, 1000)); break;
    case FilterDialogKind::enhance: Number(Field(1383, 1333, &p.enhanceLevel, 1, 1000)); break;
    case FilterDialogKind::gaussianBlur: Number(Field(1385, 1335, &p.gaussianRadius, 1, 200)); break;
    case FilterDialogKind::median: Number(Field(1389, 1332, &p.medianRadius, 1, 5)); break;
    case FilterDialogKind::sharpen:
    case FilterDialogKind::soften: {
      // The slider starts at 1; a typed 0 is taken.
      SNumberField f = Field(1389, 1332, kind == FilterDialogKind::sharpen ? &p.sharpenLevel : &p.softenLevel, 0, 100);
      f.sliderLo = 1;
      Number(f);
      break;
    }
    case FilterDialogKind::adjust:
      Number(Field(1386, 1270, &p.hue, -100, 100));
      Number(Field(1387, 1268, &p.saturation, -100, 100));
      Number(Field(1319, 1316, &p.lightness, -100, 100));
      break;
    case FilterDialogKind::contrast:
      Number(Field(1374, 1320, &p.brightness, -100, 100));
      Number(Field(1375, 1322, &p.contrast, -100, 100));
      Number(Field(1376, 1324, &p.transparency, -100, 100));
      break;
    case FilterDialogKind::emboss:
      Number(Field(1380, 1326, &p.embossAngle, 0, 360));
      Number(Field(1381, 1328, &p.embossHeight, 1, 5));
      Number(Field(1382, 1330, &p.embossAmount, 0, 100));
      break;
    case FilterDialogKind::custom:
      for (size_t i = 0; i < std::size(kKernelEdits); ++i) {
        // A kernel cell is a 16-bit value with no slider. It is bound through value16 and not
        // clamped, since no range is given for it.
        SNumberField f;
        f.edit = kKernelEdits[i];
        f.value16 = &p.kernel[i];
        f.clamp = false;
        Number(f);
      }
      Number(Field(1379, 1337, &p.kernelScale, -100, 100));
      break;
  }
}

// ---- Threshold and Reduce Noise ----

CThresholdFilterDialog::CThresholdFilterDialog(CImageAction* action, bool reduceNoise)
    : CFilterFieldsDialog(action, reduceNoise ? kDlgReduceNoise : kDlgThreshold), reduceNoise_(reduceNoise ? 1 : 0) {
  Bind();
}

CThresholdFilterDialog::CThresholdFilterDialog(CFontAction* action, bool reduceNoise)
    : CFilterFieldsDialog(action, reduceNoise ? kDlgReduceNoise : kDlgThreshold), reduceNoise_(reduceNoise ? 1 : 0) {
  Bind();
}

void CThresholdFilterDialog::Bind() {
  SFilterParameters& p = FilterParameters();
  rule_ = reduceNoise_ ? &p.noiseThreshold : &p.threshold;
  // This combo has no empty choice, so a stored mode outside the list is brought into it first: 0
  // becomes 1. The correction is made in the shared record itself, before the dialog is shown.
  rule_->ThrMode = std::clamp(rule_->ThrMode, 1, 3);
  if (reduceNoise_) {
    Number(Field(1392, 1345, &rule_->Threshold, 0, 100));
    Combo({1344, &rule_->ThrMode, kThresholdModes, std::size(kThresholdModes)});
    Colour({1298, 1299, &rule_->ThrColor});
    Number(Field(1314, 1343, &p.noiseArea, 1, 1000));
  } else {
    Number(Field(1389, 1332, &rule_->Threshold, 0, 100));
    Combo({245, &rule_->ThrMode, kThresholdModes, std::size(kThresholdModes)});
    Colour({1297, 1298, &rule_->ThrColor});
  }
}

void CThresholdFilterDialog::UpdateVisibility() {
  const bool byColour = rule_->ThrMode == 3;
  // The colour controls are two consecutive ids, but the pair starts at 1298 in the Reduce Noise
  // template and at 1297 in the Threshold one. These must match the ids given to Colour() in Bind.
  const uint32_t first = reduceNoise_ ? 1298 : 1297;
  ShowItem(first, byColour);
  ShowItem(first + 1, byColour);
}

// ---- Colorize ----

CColorizeDialog::CColorizeDialog(CImageAction* action) : CFilterFieldsDialog(action, kDlgColorize) { Bind(); }

CColorizeDialog::CColorizeDialog(CFontAction* action) : CFilterFieldsDialog(action, kDlgColorize) { Bind(); }

void CColorizeDialog::Bind() {
  // The assign fields choose which pixels are affected; assignMode then chooses between a new
  // colour, with optional noise, and a picture placed by its alignment. UpdateVisibility follows
  // the same split.
  SFilterParameters::Colorize& c = FilterParameters().colorize;
  Combo({1416, &c.assignBy, kAssignBy, std::size(kAssignBy)});
  Colour({1302, 1298, &c.assignColour});
  Combo({257, &c.assignMode, kAssignModes, std::size(kAssignModes)});
  Combo({1421, &c.alignment, kAlignments, std::size(kAlignments)});
  Colour({1427, 0, &c.newColour});
  Check(1429, &c.addNoise);
  Check(1430, &c.channels[0]);
  Check(1431, &c.channels[1]);
  Check(1432, &c.channels[2]);
  Number(Field(1424, 1423, &c.amount, 0, 255));
}

const MessageMap* CColorizeDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&CColorizeDialog::OnBrowse>(1417),
  };
  static constexpr MessageMap map{&CFilterFieldsDialog::ThisMap, entries};
  return &map;
}

bool CColorizeDialog::OnInitDialog() {
  const bool r = CFilterFieldsDialog::OnInitDialog();
  // The label is not a bound field, so it is filled by hand, after the base call because the
  // controls must exist by then.
  SetDlgItemText(1419, FilterParameters().colorize.picturePath);
  return r;
}

void CColorizeDialog::UpdateVisibility() {
  const SFilterParameters::Colorize& c = FilterParameters().colorize;
  // The two groups exclude each other, and a mode other than 1 or 2 hides both. The noise controls
  // need the colour mode and addNoise together, so a ticked addNoise does not bring them up in
  // picture mode.
  const bool colour = c.assignMode == 1, picture = c.assignMode == 2;
  ShowItem(1427, colour);
  ShowItem(1429, colour);
  for (uint32_t id : {1430u, 1431u, 1432u, 1433u, 1434u, 1435u, 1423u, 1424u, 1425u})
    ShowItem(id, colour && c.addNoise);
  for (uint32_t id : {1417u, 1419u, 1421u, 1422u}) ShowItem(id, picture);
  // The reference colour matters only when pixels are picked by "Color", the third entry of
  // kAssignBy.
  ShowItem(1302, c.assignBy == 3);
  ShowItem(1298, c.assignBy == 3);
}

bool CColorizeDialog::Browse() {
  // May be null. The file dialog then offers just "All files", and any file picked is refused
  // below because no converter can be found.
  CStorageManager* registry = ImageConverters();
  std::string filters, patterns;
  if (registry) registry->BuildFilter(filters, patterns);
  FileDialogRequest req;
  req.open = true;
  req.title = "Open";
  // With patterns "*.bmp;*.png" the filter begins "Image files (*.bmp;*.png)|*.bmp;*.png|",
  // followed by the single formats. Without patterns that first pair is left out, so no entry has
  // an empty pattern. The double bar ends the list.
  req.filter = (patterns.empty() ? std::string() : "Image files (" + patterns + ")|" + patterns + "|") + filters +
               "All files (*.*)|*.*||";
  req.owner = this;
  const FileDialogResult answer = Dialogs().FileDialog(req);
  if (!answer.ok || answer.paths.empty()) return false;
  const std::string& path = answer.paths.front();
  // The loader would type the file by its name; the content decides here.
  auto* converter = registry ? dynamic_cast<CImageFileConverter*>(registry->FindStorageForFile(path)) : nullptr;
  std::unique_ptr<CPixMap> picture;
  if (!converter) {
    ShowConverterMessage("The file '" + path + "' isn't a picture.", MB_ICONSTOP);
    return false;
  }
  // A reader that throws is treated like one that returns nothing: the method answers false, with
  // no message from here.
  try {
    picture = converter->ReadPixMapReporting(path);
  } catch (...) {
    picture.reset();
  }
  if (!picture || !picture->HasPixels()) return false;
  // The record is touched only once a picture with pixels is in hand, so a cancelled or failed
  // attempt leaves the earlier picture and its path in place. The two are replaced together to
  // keep the label true to the picture.
  SFilterParameters::Colorize& c = FilterParameters().colorize;
  c.picture = std::move(picture);
  c.picturePath = path;
  SetDlgItemText(1419, path);
  MarkChanged();
  return true;
}

// ---- Remove Background ----

CRemoveBackgroundDialog::CRemoveBackgroundDialog(CImageRemoveBackgroundAction* action)
    : CFilterFieldsDialog(action, kDlgRemoveBackground) {
  Bind();
}

CRemoveBackgroundDialog::CRemoveBackgroundDialog(CFontAction* action) : CFilterFieldsDialog(action, kDlgRemoveBackground) {
  Bind();
}

void CRemoveBackgroundDialog::Bind() {
  SRemoveBackgroundOptions& o = FilterParameters().removeBackground;
  // Unlike the threshold modes, 0 is valid here and means none chosen; allowNone below lets the
  // combo show that.
  o.mode = std::clamp(o.mode, 0, 2);
  SComboField mode{245, &o.mode, kRemoveModes, std::size(kRemoveModes)};
  mode.allowNone = true;
  Combo(mode);
  Number(Field(1390, 1336, &o.posterize, 0, 7));
  // The check box needs a 32-bit integer to bind to, so the option is mirrored in inverse_ and
  // copied back in OnFieldChanged.
  inverse_ = o.invert ? 1 : 0;
  Check(1314, &inverse_);
  // Packed like a ColorRef, with red lowest: red 0x10, green 0x20, blue 0x30 give 0x302010.
  // SetKeyColour unpacks in the same order.
  key_ = uint32_t{o.red} | uint32_t{o.green} << 8 | uint32_t{o.blue} << 16;
  Colour({1297, 1298, &key_});
}

// Defined here and not in the header because unique_ptr needs the complete LHiLoControl to delete
// it, and the header only declares that class.
CRemoveBackgroundDialog::~CRemoveBackgroundDialog() = default;

const MessageMap* CRemoveBackgroundDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&CRemoveBackgroundDialog::OnRangeChanged>(LHiLoControl::kCommand),
      MapCommand<&CRemoveBackgroundDialog::OnDominant>(1316),
  };
  static constexpr MessageMap map{&CFilterFieldsDialog::ThisMap, entries};
  return &map;
}

bool CRemoveBackgroundDialog::OnInitDialog() {
  const bool r = CFilterFieldsDialog::OnInitDialog();
  range = std::make_unique<LHiLoControl>();
  const SRemoveBackgroundOptions& o = FilterParameters().removeBackground;
  range->low = std::clamp(o.lowCut, 0, 255);
  // The two cuts together stay within 255, so they cannot cross: with a low cut of 200, a stored
  // high cut of 100 becomes 55.
  range->highMargin = std::clamp(o.highCut, 0, 255 - range->low);
  // If the control cannot be created the dialog goes on without it; range is then null, which
  // OnRangeChanged checks for.
  if (!range->CreateInPlaceOf(*this, LHiLoControl::kCommand)) range.reset();
  return r;
}

void CRemoveBackgroundDialog::SetKeyColour(uint32_t colour) {
  // Keeps the three places of the key colour in step: the packed member, the option bytes and the
  // button. A change to one of them should go through here.
  key_ = colour & 0xFFFFFF;
  SRemoveBackgroundOptions& o = FilterParameters().removeBackground;
  o.red = static_cast<uint8_t>(key_);
  o.green = static_cast<uint8_t>(key_ >> 8);
  o.blue = static_cast<uint8_t>(key_ >> 16);
  if (CColorButton* b = ColourButton(1297)) b->SetColor(static_cast<ColorRef>(key_));
}

void CRemoveBackgroundDialog::OnFieldChanged(uint32_t id) {
  SRemoveBackgroundOptions& o = FilterParameters().removeBackground;
  // Copied on a change of any field, since the bound integer is not the option itself.
  o.invert = inverse_ ? 1 : 0;
  if (id == 1297) SetKeyColour(key_);
  // A black key counts as not yet picked, so switching to "By color" with it samples the dominant
  // colour. Any other key is kept.
  if (id == 245 && o.mode == 2 && key_ == 0) OnDominant();
}

void CRemoveBackgroundDialog::OnDominant() {
  uint32_t colour = 0;
  // When no dominant colour can be sampled the key stays as it was.
  if (sampled.SampleDominantColour(colour)) SetKeyColour(colour);
  // Also reached from OnFieldChanged, possibly while fields are being exchanged; the change is
  // then not marked from here.
  if (!exchanging_) MarkChanged();
}

void CRemoveBackgroundDialog::OnRangeChanged() {
  if (!range) return;
  SRemoveBackgroundOptions& o = FilterParameters().removeBackground;
  o.lowCut = range->low;
  o.highCut = range->highMargin;
  MarkChanged();
}

void CRemoveBackgroundDialog::UpdateVisibility() {
  const int32_t mode = FilterParameters().removeBackground.mode;
  for (uint32_t id : {1297u, 1298u, 1316u}) ShowItem(id, mode == 2);
  ShowItem(1314, mode == 1);
}
