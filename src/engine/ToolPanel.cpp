/*
 * Defines the panel base's constructor, which makes the frame the panel's Qt parent (the frame
 * deletes it), and RunApply, which reports any outcome but completed.
 */
#include "engine/ToolPanel.h"

#include <QFrame>

TToolPanel::TToolPanel(IToolHost& host, QFrame* frame) : QObject(frame), host_(host), frame_(frame) {}

void RunApply(IToolHost& host, const std::function<korvane::TApplyOutcome()>& operation) {
  if (!host.Document().HasDocument()) return;
  auto outcome = korvane::TApplyOutcome::Completed;
  host.RunBusy([&] { outcome = operation(); });
  if (const std::string status = korvane::ApplyOutcomeStatus(outcome); !status.empty())
    host.ShowStatus(status);
}
