#include "app/ToolPanel.h"

#include <QFrame>

// The frame is the QObject parent, so the panel is destroyed with it.
TToolPanel::TToolPanel(IToolHost& host, QFrame* frame) : QObject(frame), host_(host), frame_(frame) {}
