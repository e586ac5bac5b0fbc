// What a whole-image operation ended with, and the words for it: the status bar and the command
// line say the same of an operation that did not complete.
#pragma once

#include <string>

namespace korvane {

enum class TApplyOutcome {
  NoDocument,  // nothing done
  NoUndo,      // the undo copy could not be made; nothing changed
  Completed,
  Stopped,  // the user stopped it; the rows done are committed
  Failed,   // the computation refused the picture; nothing changed
};

// What happened, said after the operation's name ("found no memory for its copy"); "" for
// Completed.
std::string ApplyOutcomeText(TApplyOutcome outcome);

// The status bar's sentence for an Apply that did not complete, with what became of the
// picture; "" for Completed and for Apply without a picture, which does nothing.
std::string ApplyOutcomeStatus(TApplyOutcome outcome);

}  // namespace korvane
