#include "scripted_dlg.h"

#include <QTest>

#include "support/test_support.h"

namespace tessel::test {

std::optional<QString> ScriptedDlg::RunFileDialog(QFileDialog& dialog) {
  SeenFileDialog seen;
  seen.acceptMode = dialog.acceptMode();
  seen.fileMode = dialog.fileMode();
  seen.confirmOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
  seen.nameFilters = dialog.nameFilters();
  seen.defaultSuffix = dialog.defaultSuffix();
  seen.directory = dialog.directory().absolutePath();
  seen.selectedFiles = dialog.selectedFiles();
  fileDialogs.push_back(seen);
  if (answers.empty()) return std::nullopt;
  const bool chosen = answers.front().has_value();
  const QString path = chosen ? *answers.front() : QString();
  answers.pop_front();
  if (!chosen) return std::nullopt;
  return path;
}

void ScriptedDlg::ShowMessageBox(QMessageBox::Icon, const QString& text) {
  messageBoxes << text;
}

void FillFrames(int count) {
  ClearFrames();
  for (int i = 0; i < count; ++i)
    g_frames.push_back(PatternFrame(10 + i, 7, 8, i));
}

bool ShowAndWait(QWidget& window) {
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

}  // namespace tessel::test
