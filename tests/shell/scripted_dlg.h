// A main window whose file dialogs and message boxes are scripted, and helpers shared by the
// window tests.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "shell/main_dlg.h"

namespace tessel::test {

// What a file dialog was set up with when the command ran it.
struct SeenFileDialog {
  QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  bool confirmOverwrite = false;
  QStringList nameFilters;
  QString defaultSuffix;
  QString directory;
  QStringList selectedFiles;
  QString selectedFilter;     // the name filter selected when the dialog opened
  QString suffixAfterFilter;  // the default suffix once the scripted filter was chosen
};

// How to answer one true-colour question: pick a background entry (-1: leave it), then press the
// button with this text (empty: close the dialog).
struct TrueColourScript {
  int background = -1;
  QString button;
};

// What a true-colour question showed.
struct SeenTrueColourDialog {
  QString question;
  QStringList backgrounds;
  QStringList buttons;  // in the dialog's order
};

class ScriptedDlg : public CMainDlg {
 public:
  // Answers for the next file dialogs, in order; nothing is a cancel. An exhausted script
  // cancels.
  std::deque<std::optional<QString>> answers;
  std::vector<SeenFileDialog> fileDialogs;
  QStringList messageBoxes;
  std::vector<int> shownFrames;  // every ShowFrame call, in order
  // Answers for the next save questions, as the text of the button to press; an exhausted
  // script closes the box, which cancels.
  std::deque<QString> questionAnswers;
  // The text of every save question, and the buttons of the last one, sorted.
  QStringList questions;
  QStringList questionButtons;
  // The name filter to choose in each file dialog before it is answered; empty leaves the first.
  std::deque<QString> filterAnswers;
  // Answers for the true-colour questions, and what each showed.
  std::deque<TrueColourScript> trueColourAnswers;
  std::vector<SeenTrueColourDialog> trueColourDialogs;
  // Answers for the colour picker and the memory-limit question; exhausted: cancel.
  std::deque<QColor> colourAnswers;
  std::deque<int> memoryLimitAnswers;
  std::vector<int> memoryLimitShown;  // the current value each memory question showed

  void ShowFrame(int index) override {
    shownFrames.push_back(index);
    CMainDlg::ShowFrame(index);
  }

 protected:
  std::optional<QString> RunFileDialog(QFileDialog& dialog) override;
  void ShowMessageBox(QMessageBox::Icon icon, const QString& text) override;
  QAbstractButton* RunQuestionBox(QMessageBox& box) override;
  void RunTrueColourDialog(TrueColourDialog& dialog) override;
  std::optional<QColor> AskColour(QColor initial) override;
  std::optional<int> AskMemoryLimit(int currentMiB) override;
};

// Gives the window's document `count` 8-bit frames, unmodified; frame i is (10 + i) x 7 so that
// the preview's size tells which one it shows.
void FillFrames(CMainDlg& dlg, int count);

// Shows `dialog` and waits until the window system has put it on the screen.
bool ShowAndWait(QWidget& window);

}  // namespace tessel::test
