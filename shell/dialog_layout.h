// Dialog units, the font the windows are laid out with, and the file-request conversions.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <string_view>

class QFileDialog;

namespace tessel {

struct FileRequest;

// Converts dialog units to pixels: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height, rounded to the nearest pixel as the Windows
// dialog manager does.
class DialogUnits {
 public:
  DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}
  explicit DialogUnits(const QFont& font);

  int X(int units) const { return Scale(units, baseX_, 4); }
  int Y(int units) const { return Scale(units, baseY_, 8); }
  QRect Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
  }
  int baseX() const { return baseX_; }
  int baseY() const { return baseY_; }

 private:
  static int Scale(int units, int base, int divisor);
  int baseX_;
  int baseY_;
};

// 9 points of "ＭＳ Ｐゴシック" when the system has it, else of an installed Japanese gothic face
// (IPA P Gothic, IPA Gothic), else the application font at 9 points.
QFont DialogFont();

// "SPRファイル (*.spr)|*.spr||" becomes {"SPRファイル (*.spr)"}; a description that does not
// show its pattern gets it appended in parentheses, which is where Qt reads patterns from.
QStringList NameFiltersFromFilter(std::u16string_view filter);

// Fills in `dialog` for `request`: open or save, the filters (`filter`, then `moreFilters`), the
// default suffix (and the filter of that suffix selected), the initial name in `folder` (when
// not empty), an existing file for opening, and the replace question for saving. Choosing a filter
// whose pattern is one suffix ("*.png") makes that the default suffix; one of several patterns
// brings the request's back.
void ConfigureFileDialog(QFileDialog& dialog, const FileRequest& request, const QString& folder);

// Which of the request's filter texts the dialog's selected name filter came from: 0 for
// `filter`, k for moreFilters[k - 1]; 0 when it cannot tell.
std::size_t ChosenFilter(const QFileDialog& dialog, const FileRequest& request);

}  // namespace tessel
