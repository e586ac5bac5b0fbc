// Colours written as framework values: 0x00BBGGRR, red in the low byte.
#pragma once

#include <QColor>

namespace korvane {

inline QColor FrameworkColor(quint32 value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

inline quint32 ToFrameworkColor(const QColor& c) {
  return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8) |
         (static_cast<quint32>(c.blue()) << 16);
}

}  // namespace korvane
