// A small document with known pixels inside the main window, for the Qt tests of tools.
#pragma once

#include <QSpinBox>
#include <QtTest>

#include <cstdint>
#include <cstring>

#include "app/Dialogs.h"
#include "app/SDIAppForm.h"
#include "support/Pixels.h"

namespace korvane::test {

// Shows the main window at the size the tool tests work in; false if it never became active.
inline bool ShowEditor(TSDIAppForm& form) {
  form.resize(900, 800);
  form.show();
  return QTest::qWaitForWindowActive(&form);
}

// A document of the given size whose pixel (x, y) is red x, green y, blue 77.
inline void MakeDocument(TSDIAppForm& form, int w, int h) {
  form.NewImage->UDWidth->setValue(w);
  form.NewImage->UDHeight->setValue(h);
  QVERIFY(form.LoadOrCreate(TempPictureName, true));
  for (TDib* b : {&form.Document().WorkBitmap(), &form.Document().CleanBitmap()})
    FillPixels(*b, [](int x, int y) { return RGBColor(x, y, 77); });
  form.RefreshView();
}

inline TColor WorkPixel(TSDIAppForm& form, int x, int y) {
  return ColorAt(form.Document().WorkBitmap(), x, y);
}

inline bool WorkEqualsClean(TSDIAppForm& form) {
  const TDib& w = form.Document().WorkBitmap();
  return std::memcmp(w.Rows(), form.Document().CleanBitmap().Rows(), w.ByteSize()) == 0;
}

}  // namespace korvane::test
