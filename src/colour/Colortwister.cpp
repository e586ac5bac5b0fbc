/*
 * Builds colour twists as 4 x 4 matrices of doubles, turns them into the image-processing layer's
 * sixteen integers and applies them. LoadTwistPreset fills a matrix for one of the seventeen
 * presets and picks its scaling. TwistIntegers multiplies each entry by that scaling's multiplier,
 * and ApplyTwist hands those integers, with the matching power-of-two divisor, to a library twist
 * that lives for one call only. The grey conversion builds its own integers from a slider position
 * and applies them in place with divisor 2^31.
 */
#include "colour/Colortwister.h"

#include <cmath>
#include <limits>

#include "engine/Document.h"
#include "engine/LibraryTool.h"
#include "ipl/ipl.h"

namespace korvane {

namespace {

// Indices into kTwistScalings: kBracket multiplies by about 2^31, and kWide multiplies by 2^23
// against divisor 23, so a value of 1 stays a coefficient of 1.
constexpr int kBracket = 0;  // "[-1,1]"
constexpr int kWide = 1;     // "(-256,256)"

// Index 5c is row c, column c, so this writes (0,0), (1,1) and (2,2) and leaves the corner (3,3)
// to the caller.
void Diagonal(TTwistParams& p, double d) {
  for (int c = 0; c < 3; ++c) p.Values[static_cast<std::size_t>(5 * c)] = d;
}
void OffDiagonal(TTwistParams& p, double o) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (r != c) p.Values[static_cast<std::size_t>(4 * r + c)] = o;
}
// Column 3 of the three colour rows, the constant term of each output channel.
void Constants(TTwistParams& p, double v) {
  for (int r = 0; r < 3; ++r) p.Values[static_cast<std::size_t>(4 * r + 3)] = v;
}
void Set(TTwistParams& p, int row, int column, double v) {
  p.Values[static_cast<std::size_t>(4 * row + column)] = v;
}

// Converts a truncated product to int without overflow. NaN gives 0, and anything past the int
// range is held at its nearest end, so 300 x 2^23 = 2516582400 gives INT_MAX.
int HeldToInt(double v) {
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  if (std::isnan(v)) return 0;
  return v <= kLow ? std::numeric_limits<int>::min()
                   : (v >= kHigh ? std::numeric_limits<int>::max() : static_cast<int>(v));
}

void Apply(const std::array<int, 16>& data, int scale, IplImage* source, IplImage* target) {
  IplColorTwist* twist = iplCreateColorTwist(data.data(), scale);
  // A twist the layer fails to create leaves the target untouched.
  if (!twist) return;
  iplApplyColorTwist(source, target, twist, 0);
  iplDeleteColorTwist(twist);
}

}  // namespace

const std::array<TTwistPreset, kTwistPresetCount> kTwistPresets = {{
    {"TwistBlue1", "BlueAver"},
    {"TwistGreen1", "GreenAver"},
    {"TwistRed1", "RedAver"},
    {"TwistBlue2", "KillBlue"},
    {"TwistGreen2", "KillGreen"},
    {"TwistRed2", "KillRed"},
    {"TwistSatu1", "Sature a bit"},
    {"TwistSatu2", "Sature more"},
    {"TwistSatu3", "Sature max"},
    {"TwistBright", "Brighten"},
    {"TwistDark", "Darken"},
    {"TwistGray", "Goto Gray"},
    {"TwistCast1", "Cast a bit"},
    {"TwistCast2", "Cast more"},
    {"TwistCast3", "Cast max"},
    {"TwistRoto", "Rotate"},
    {"TwistBW", "Goto B&&W"},
}};

TTwistParams IdentityTwist() {
  TTwistParams p;
  Diagonal(p, 1);
  Set(p, 3, 3, 1);
  return p;
}

void LoadTwistPreset(TTwistParams& p, int code) {
  // Every preset starts from zeros with the corner (3,3) at 1, so nothing from the previous matrix
  // survives.
  p.Values.fill(0);
  Set(p, 3, 3, 1);
  constexpr double kThird = 0.3333333;
  switch (code) {
    case 0:
    case 1:
    case 2:
      Diagonal(p, 1);
      // Row `code` takes a third of each channel. With code 0, output blue becomes the mean of
      // blue, green and red, while the other rows stay identity.
      for (int c = 0; c < 3; ++c) Set(p, code, c, kThird);
      p.Scaling = kBracket;
      return;
    case 3:
    case 4:
    case 5:
      Diagonal(p, 1);
      // Zeroes the diagonal entry of row code - 3, so that output channel takes nothing from the
      // input.
      Set(p, code - 3, code - 3, 0);
      p.Scaling = kBracket;
      return;
    case 6:
      Diagonal(p, 1.1);
      OffDiagonal(p, -0.05);
      p.Scaling = kWide;
      return;
    case 7:
      Diagonal(p, 1.4);
      OffDiagonal(p, -0.2);
      p.Scaling = kWide;
      return;
    case 8:
      Diagonal(p, 255);
      OffDiagonal(p, -127);
      p.Scaling = kWide;
      return;
    case 9:
      Diagonal(p, 1.1);
      p.Scaling = kWide;
      return;
    case 10:
      Diagonal(p, 0.9);
      p.Scaling = kBracket;
      return;
    case 11:
      Diagonal(p, 0.8);
      OffDiagonal(p, 0.1);
      p.Scaling = kBracket;
      return;
    case 12:
      Diagonal(p, 1.1);
      Constants(p, -16);
      p.Scaling = kWide;
      return;
    case 13:
      Diagonal(p, 1.4);
      Constants(p, -64);
      p.Scaling = kWide;
      return;
    case 14:
      Diagonal(p, 1.8);
      Constants(p, -128);
      p.Scaling = kWide;
      return;
    case 15:
      Diagonal(p, -2);
      OffDiagonal(p, 1);
      p.Scaling = kWide;
      return;
    case 16:
      // All sixteen entries, row 3 included, become 1 before column 3 of the colour rows is set to
      // -255.
      p.Values.fill(1);
      Constants(p, -255);
      p.Scaling = kWide;
      return;
    // Codes outside 0-16 give the identity and leave Scaling as the caller had it.
    default:
      Diagonal(p, 1);
      return;
  }
}

std::array<int, 16> TwistIntegers(const TTwistParams& params) {
  // An out-of-range Scaling falls back to index 0, and ApplyTwist makes the same choice, so
  // multiplier and divisor come from one entry. Under kWide, 255 becomes 255 x 2^23 = 2139095040,
  // just inside the int range.
  const TTwistScaling& s = kTwistScalings[static_cast<std::size_t>(
      params.Scaling >= 0 && params.Scaling < kTwistScalingCount ? params.Scaling : 0)];
  std::array<int, 16> data{};
  for (std::size_t k = 0; k < data.size(); ++k)
    data[k] = HeldToInt(std::trunc(params.Values[k] * s.Multiplier));
  return data;
}

void ApplyTwist(const TTwistParams& params, IplImage* source, IplImage* target) {
  const int scaling =
      params.Scaling >= 0 && params.Scaling < kTwistScalingCount ? params.Scaling : 0;
  Apply(TwistIntegers(params), kTwistScalings[static_cast<std::size_t>(scaling)].Scale, source,
        target);
}

std::array<int, 16> GrayTwistIntegers(int position) {
  // Position 33 gives w = 0.3299999967 and a = 708669596, so with divisor 2^31 each colour entry
  // is about 0.33. Position 100 gives a of about 2147483624, still below 2^31.
  const double w = kGrayWeight.Clamp(position) * 0.99999999 * 0.01;
  const int a = HeldToInt(std::trunc(w * 2147483648.0 * 0.999999999));
  std::array<int, 16> data{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) data[static_cast<std::size_t>(4 * r + c)] = a;
  return data;
}

void GrayTwist(int position, IplImage* image) {
  Apply(GrayTwistIntegers(position), 31, image, image);
}


TApplyOutcome ApplyColorTwist(TDocument& doc, const TEditorState& editor, const TTwistParams& params,
                              IProgress& progress) {
  return ApplyLibraryOperation(
      doc, editor, progress, [params](IplImage* s, IplImage* d) { ApplyTwist(params, s, d); }, {});
}

TApplyOutcome ApplyGrayScale(TDocument& doc, int position) {
  if (!doc.HasDocument()) return TApplyOutcome::NoDocument;
  // The undo copy is taken before the image changes; if it fails, nothing is altered.
  if (!doc.SaveUndo()) return TApplyOutcome::NoUndo;
  // The twist runs in place on the work image, with no progress report and no stop, before
  // CommitWork.
  GrayTwist(position, doc.WorkImage());
  doc.CommitWork();
  return TApplyOutcome::Completed;
}

}  // namespace korvane
