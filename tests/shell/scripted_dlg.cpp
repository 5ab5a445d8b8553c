#include "scripted_dlg.h"

#include <QAbstractButton>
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

QAbstractButton* ScriptedDlg::RunQuestionBox(QMessageBox& box) {
  questions << box.text();
  questionButtons.clear();
  for (QAbstractButton* button : box.buttons())
    questionButtons << button->text();
  questionButtons.sort();
  if (questionAnswers.empty()) return nullptr;
  const QString wanted = questionAnswers.front();
  questionAnswers.pop_front();
  for (QAbstractButton* button : box.buttons()) {
    if (button->text() == wanted) return button;
  }
  return nullptr;
}

void FillFrames(CMainDlg& dlg, int count) {
  dlg.m_document.Clear();
  for (int i = 0; i < count; ++i)
    dlg.m_document.frames.push_back(PatternFrame(10 + i, 7, 8, i));
}

bool ShowAndWait(QWidget& window) {
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

}  // namespace tessel::test
