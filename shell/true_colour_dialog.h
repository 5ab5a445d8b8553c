// The question asked when a true-colour file is to join a sprite's 8-bit frames: convert it onto
// the sprite's palette (with which background), keep it as a 32-bit image (appending only), or
// cancel.
#pragma once

#include <QColor>
#include <QDialog>
#include <functional>
#include <optional>

#include "commands/window_port.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tessel {

class TrueColourDialog : public QDialog {
  Q_OBJECT

 public:
  // `askColour` picks the background colour when "指定した色" is chosen; nothing when cancelled.
  TrueColourDialog(const TrueColourQuestion& question,
                   std::function<std::optional<QColor>(QColor)> askColour, QWidget* parent);

  // What was answered once the dialog has closed: cancel unless a button said otherwise.
  TrueColourAnswer answer() const { return answer_; }

  QLabel* questionLabel() const { return question_; }
  QComboBox* backgroundBox() const { return background_; }
  QPushButton* convertButton() const { return convert_; }
  QPushButton* keepButton() const { return keep_; }  // null when keeping is not offered
  QPushButton* cancelButton() const { return cancel_; }
  // The colour "指定した色" stands for.
  QColor backgroundColour() const { return colour_; }
  void setBackgroundColour(QColor colour);

 private:
  void OnBackgroundChosen(int index);
  void Finish(TrueColourChoice choice);

  QLabel* question_ = nullptr;
  QComboBox* background_ = nullptr;
  QPushButton* convert_ = nullptr;
  QPushButton* keep_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::function<std::optional<QColor>(QColor)> askColour_;
  QColor colour_{0xFF, 0x00, 0xFF};
  int lastBackground_ = 0;
  TrueColourAnswer answer_;
};

}  // namespace tessel
