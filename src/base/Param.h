// A parameter declared once: its settings section and key (none for values that are not kept),
// its range and its default. A panel's control limits, the engine's clamping and the settings
// store read the same declaration.
#pragma once

namespace korvane {

struct TParamDecl {
  const char* Section;  // null: not kept between runs
  const char* Key;
  int Min;
  int Max;
  int Default;
  constexpr int Clamp(int value) const { return value < Min ? Min : (value > Max ? Max : value); }
  constexpr bool Kept() const { return Section != nullptr; }
};

}  // namespace korvane
