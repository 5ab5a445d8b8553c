/*
 * Stands in for the user in window tests: each dialog hook records what it was given, then replies
 * from a queue the test filled beforehand, without waiting for input. Every reply is taken from
 * the front of its queue, so answers must be queued in the order the dialogs will come up. The
 * recording happens before the queue is checked, so a dialog that ends up cancelled still leaves
 * its trace. Two helpers fill a window's document and put a window on screen.
 */
#include "scripted_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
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
  seen.selectedFilter = dialog.selectedNameFilter();
  if (!filterAnswers.empty()) {
    // Chosen the way the user chooses: in the dialog's filter box.
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // findText matches the whole entry, case included. With no match, or no such box, the filter
    // stays as it was, but the answer is still used up.
    const int index = box != nullptr ? box->findText(filterAnswers.front()) : -1;
    if (index >= 0) {
      box->setCurrentIndex(index);
      // setCurrentIndex alone does not emit activated or textActivated, which Qt keeps for user
      // choices, so handlers tied to them would not run.
      emit box->activated(index);
      emit box->textActivated(box->itemText(index));
    }
    filterAnswers.pop_front();
  }
  seen.suffixAfterFilter = dialog.defaultSuffix();
  fileDialogs.push_back(seen);
  if (answers.empty()) return std::nullopt;
  const bool chosen = answers.front().has_value();
  // Copied before pop_front destroys the queued value. A queued empty path still comes back as a
  // path, distinct from a cancel.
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
  // Sorted so that tests can compare the texts without depending on button order.
  questionButtons.sort();
  if (questionAnswers.empty()) return nullptr;
  const QString wanted = questionAnswers.front();
  questionAnswers.pop_front();
  for (QAbstractButton* button : box.buttons()) {
    // The text must match exactly, including any & that marks a shortcut key.
    if (button->text() == wanted) return button;
  }
  return nullptr;
}

void ScriptedDlg::RunTrueColourDialog(TrueColourDialog& dialog) {
  SeenTrueColourDialog seen;
  seen.question = dialog.questionLabel()->text();
  for (int i = 0; i < dialog.backgroundBox()->count(); ++i)
    seen.backgrounds << dialog.backgroundBox()->itemText(i);
  for (QPushButton* button : {dialog.convertButton(), dialog.keepButton(), dialog.cancelButton()})
    if (button != nullptr) seen.buttons << button->text();
  trueColourDialogs.push_back(seen);
  if (trueColourAnswers.empty()) {
    dialog.reject();
    return;
  }
  const TrueColourScript script = trueColourAnswers.front();
  trueColourAnswers.pop_front();
  if (script.background >= 0) {
    dialog.backgroundBox()->setCurrentIndex(script.background);
    emit dialog.backgroundBox()->activated(script.background);
  }
  for (QPushButton* button : {dialog.convertButton(), dialog.keepButton(), dialog.cancelButton()}) {
    if (button != nullptr && button->text() == script.button) {
      button->click();
      return;
    }
  }
  // Reached when no button has the scripted text; the background picked above stays set.
  dialog.reject();
}

std::optional<QColor> ScriptedDlg::AskColour(QColor) {
  if (colourAnswers.empty()) return std::nullopt;
  const QColor colour = colourAnswers.front();
  colourAnswers.pop_front();
  return colour;
}

std::optional<int> ScriptedDlg::AskMemoryLimit(int currentMiB) {
  memoryLimitShown.push_back(currentMiB);
  if (memoryLimitAnswers.empty()) return std::nullopt;
  const int answer = memoryLimitAnswers.front();
  memoryLimitAnswers.pop_front();
  return answer;
}

void FillFrames(CMainDlg& dlg, int count) {
  // Clearing first makes a repeated call replace the frames instead of adding to them.
  dlg.m_document.Clear();
  for (int i = 0; i < count; ++i)
    dlg.m_document.frames.push_back(PatternFrame(10 + i, 7, 8, i));
}

bool ShowAndWait(QWidget& window) {
  window.show();
  // False means the wait timed out, so callers should check it.
  return QTest::qWaitForWindowExposed(&window);
}

}  // namespace tessel::test
