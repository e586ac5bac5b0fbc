/*
 * Sets the five colour records to their starting values: white for fore, division and high, and
 * black for back and low.
 */
#include "engine/EditorState.h"

namespace korvane {

void TEditorState::SetDefaultColors() {
  SetColorRecord(ForeColor, clWhite);
  SetColorRecord(BackColor, clBlack);
  SetColorRecord(DivColor, clWhite);
  SetColorRecord(LowColor, clBlack);
  SetColorRecord(HighColor, clWhite);
}

}  // namespace korvane
