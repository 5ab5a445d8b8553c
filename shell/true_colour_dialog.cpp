/*
 * Builds the question's widgets and turns the pressed button into an answer. Every button goes
 * through Finish, which reads the background box at that moment and closes the dialog. Picking the
 * colour entry runs the caller's colour picker first, and a cancelled pick puts the box back on
 * the last entry that was settled.
 */
#include "shell/true_colour_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/messages.h"
#include "shell/language.h"

namespace tessel {
namespace {

// The entries of the background box, in order.
enum BackgroundEntry { kAuto, kNone, kColour };

QIcon Swatch(QColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

}  // namespace

TrueColourDialog::TrueColourDialog(const TrueColourQuestion& question,
                                   std::function<std::optional<QColor>(QColor)> askColour,
                                   QWidget* parent)
    : QDialog(parent), askColour_(std::move(askColour)) {
  setWindowTitle(parent != nullptr ? parent->windowTitle() : QString());
  auto* layout = new QVBoxLayout(this);
  question_ =
      new QLabel(TranslatedText(messages::kTrueColourQuestion).arg(question.fileBits), this);
  question_->setWordWrap(true);
  layout->addWidget(question_);

  auto* form = new QFormLayout;
  background_ = new QComboBox(this);
  // The entries must be added in the order of BackgroundEntry, because the box's index is compared
  // with those values directly.
  background_->addItem(TranslatedText(messages::kBackgroundAuto));
  background_->addItem(TranslatedText(messages::kBackgroundNone));
  background_->addItem(Swatch(colour_), TranslatedText(messages::kBackgroundColour) +
                                            QStringLiteral(" ") + colour_.name().toUpper());
  auto* label = new QLabel(TranslatedText(messages::kBackgroundLabel), this);
  label->setBuddy(background_);
  form->addRow(label, background_);
  layout->addLayout(form);
  // The activated signal comes only from the user, even when the current entry is picked again. So
  // the colour can be changed by choosing its entry twice, and setCurrentIndex below does not
  // reopen the picker.
  connect(background_, &QComboBox::activated, this, &TrueColourDialog::OnBackgroundChosen);

  auto* buttons = new QDialogButtonBox(this);
  convert_ =
      buttons->addButton(TranslatedText(messages::kAnswerConvert), QDialogButtonBox::AcceptRole);
  if (question.mayKeep) {
    keep_ = buttons->addButton(TranslatedText(messages::kAnswerKeep), QDialogButtonBox::ActionRole);
    connect(keep_, &QPushButton::clicked, this, [this] { Finish(TrueColourChoice::kKeep); });
  }
  cancel_ =
      buttons->addButton(TranslatedText(messages::kAnswerCancel), QDialogButtonBox::RejectRole);
  convert_->setDefault(true);
  connect(convert_, &QPushButton::clicked, this, [this] { Finish(TrueColourChoice::kConvert); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Finish(TrueColourChoice::kCancel); });
  layout->addWidget(buttons);
}

// Updates the colour together with the icon and text of its entry, but leaves the selection alone.
void TrueColourDialog::setBackgroundColour(QColor colour) {
  colour_ = colour;
  background_->setItemIcon(kColour, Swatch(colour_));
  background_->setItemText(kColour, TranslatedText(messages::kBackgroundColour) +
                                        QStringLiteral(" ") + colour_.name().toUpper());
}

void TrueColourDialog::OnBackgroundChosen(int index) {
  // Without a picker the entry is simply accepted with the current colour.
  if (index == kColour && askColour_) {
    const std::optional<QColor> chosen = askColour_(colour_);
    if (!chosen) {
      // Going from kNone (1) to kColour (2) and cancelling the picker returns the box to 1, and
      // colour_ stays as it was.
      background_->setCurrentIndex(lastBackground_);
      return;
    }
    setBackgroundColour(*chosen);
  }
  lastBackground_ = index;
}

// Closing with Escape does not pass through here, so answer_ then keeps its initial value.
void TrueColourDialog::Finish(TrueColourChoice choice) {
  answer_.choice = choice;
  switch (background_->currentIndex()) {
    case kNone:
      answer_.background.rule = Background::Rule::kNone;
      break;
    case kColour:
      answer_.background.rule = Background::Rule::kColour;
      // A QRgb carries alpha in its top byte; the mask drops it, so the initial colour 0xFFFF00FF
      // is stored as 0xFF00FF.
      answer_.background.rgb = colour_.rgb() & 0xFFFFFF;
      break;
    default:
      answer_.background.rule = Background::Rule::kAuto;
      break;
  }
  if (choice == TrueColourChoice::kCancel) {
    reject();
  } else {
    accept();
  }
}

}  // namespace tessel
