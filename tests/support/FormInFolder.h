// The main window of a file test: shown in a fresh folder that is the current one while it
// lives, so that whatever the editor writes where it runs lands there and goes with it.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/SDIAppForm.h"
#include "support/FormDocument.h"

namespace korvane::test {

class TFormInFolder {
 public:
  // False when the folder could not be made or the window never became active.
  bool Start() {
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) return false;
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    form_ = std::make_unique<TSDIAppForm>();
    return ShowEditor(*form_);
  }
  void Stop() {
    form_.reset();
    if (!previousDir_.isEmpty()) QDir::setCurrent(previousDir_);
    dir_.reset();
  }
  TSDIAppForm& Form() { return *form_; }
  QString FilePath(const QString& name) const { return dir_->filePath(name); }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString previousDir_;
  std::unique_ptr<TSDIAppForm> form_;
};

}  // namespace korvane::test
