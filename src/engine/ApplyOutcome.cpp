/*
 * Turns an operation outcome into a phrase and a status-bar sentence, and the sentence embeds the
 * phrase. For example, Stopped gives "The operation was stopped; the part done is kept." Failed,
 * and any value the switch does not list, fall through to the unchanged-picture wording.
 */
#include "engine/ApplyOutcome.h"

namespace korvane {

std::string ApplyOutcomeText(TApplyOutcome outcome) {
  switch (outcome) {
    case TApplyOutcome::Completed:
      return "";
    case TApplyOutcome::NoDocument:
      return "found no picture";
    case TApplyOutcome::NoUndo:
      return "found no memory for its copy";
    case TApplyOutcome::Stopped:
      return "was stopped";
    case TApplyOutcome::Failed:
      break;
  }
  return "could not be applied to this picture";
}

// NoDocument yields "" because Apply then did nothing.
std::string ApplyOutcomeStatus(TApplyOutcome outcome) {
  switch (outcome) {
    case TApplyOutcome::Completed:
    case TApplyOutcome::NoDocument:
      return "";
    case TApplyOutcome::Stopped:
      return "The operation " + ApplyOutcomeText(outcome) + "; the part done is kept.";
    case TApplyOutcome::NoUndo:
    case TApplyOutcome::Failed:
      break;
  }
  return "The operation " + ApplyOutcomeText(outcome) + "; the picture is unchanged.";
}

}  // namespace korvane
