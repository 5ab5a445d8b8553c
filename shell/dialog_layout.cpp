#include "shell/dialog_layout.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <utility>
#include <vector>

#include "commands/window_port.h"

namespace tessel {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The dialog manager's average character width: the mean advance of the 52 Latin letters.
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  baseX_ = std::max(1, (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2);
  baseY_ = std::max(1, metrics.height());
}

int DialogUnits::Scale(int units, int base, int divisor) {
  // Rounds halves away from zero, as MulDiv does.
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  return static_cast<int>(product >= 0 ? (product + half) / divisor
                                       : -((-product + half) / divisor));
}

QFont DialogFont() {
  static const QStringList kFaces = {QStringLiteral("ＭＳ Ｐゴシック"),
                                     QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                     QStringLiteral("IPAGothic")};
  const QStringList installed = QFontDatabase::families();
  for (const QString& face : kFaces) {
    if (installed.contains(face, Qt::CaseInsensitive)) {
      QFont font(face);
      font.setPointSize(9);
      return font;
    }
  }
  QFont font = QGuiApplication::font();
  font.setPointSize(9);
  return font;
}

QStringList NameFiltersFromFilter(std::u16string_view filter) {
  const QStringList parts =
      QString::fromStdU16String(std::u16string(filter)).split(u'|', Qt::KeepEmptyParts);
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    QString patterns = parts[i + 1];
    if (description.isEmpty() && patterns.isEmpty()) break;  // the closing "||"
    const QString listed = u'(' + patterns + u')';
    patterns.replace(u';', u' ');
    const QString shown = u'(' + patterns + u')';
    if (description.contains(shown)) {
      result << description;
    } else if (description.contains(listed)) {
      // "(*.bmp;*.png)" as the description writes it, the way Qt reads patterns.
      result << QString(description).replace(listed, shown);
    } else {
      result << description + QStringLiteral(" (") + patterns + u')';
    }
  }
  return result;
}

namespace {

// The name filters of every filter text of the request, each with the text it came from.
std::vector<std::pair<QString, std::size_t>> RequestNameFilters(const FileRequest& request) {
  std::vector<std::pair<QString, std::size_t>> all;
  for (const QString& name : NameFiltersFromFilter(request.filter))
    all.emplace_back(name, 0);
  for (std::size_t k = 0; k < request.moreFilters.size(); ++k) {
    for (const QString& name : NameFiltersFromFilter(request.moreFilters[k]))
      all.emplace_back(name, k + 1);
  }
  return all;
}

// "PNGファイル (*.png)" gives "png"; a filter of several patterns gives nothing.
QString SingleSuffix(const QString& nameFilter) {
  // The patterns are what the last parentheses hold, as Qt reads them.
  const qsizetype open = nameFilter.lastIndexOf(u'(');
  const qsizetype close = nameFilter.lastIndexOf(u')');
  if (open < 0 || close < open) return {};
  const QStringList patterns =
      nameFilter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
  if (patterns.size() != 1 || !patterns[0].startsWith(QStringLiteral("*."))) return {};
  const QString suffix = patterns[0].mid(2);
  if (suffix.isEmpty() || suffix.contains(u'*') || suffix.contains(u'?')) return {};
  return suffix;
}

}  // namespace

void ConfigureFileDialog(QFileDialog& dialog, const FileRequest& request, const QString& folder) {
  const bool save = request.kind == FileRequestKind::kSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Opening accepts only an existing file; saving a new name in an existing folder.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  constexpr std::uint32_t kOverwritePrompt = 2;
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & kOverwritePrompt) == 0);
  QStringList names;
  for (const auto& [name, from] : RequestNameFilters(request))
    names << name;
  dialog.setNameFilters(names);
  const QString defaultSuffix = QString::fromStdU16String(request.defaultExtension);
  dialog.setDefaultSuffix(defaultSuffix);
  // The filter of the default suffix is the one shown first (PNG for a sprite read from a PNG
  // run), so that the files it suggests are listed.
  for (const QString& name : names) {
    if (SingleSuffix(name) == defaultSuffix) {
      dialog.selectNameFilter(name);
      break;
    }
  }
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, defaultSuffix](const QString& filter) {
                     const QString suffix = SingleSuffix(filter);
                     dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
                   });
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (!request.initialName.empty()) {
    dialog.selectFile(QString::fromStdU16String(request.initialName));
  }
}

std::size_t ChosenFilter(const QFileDialog& dialog, const FileRequest& request) {
  const QString selected = dialog.selectedNameFilter();
  for (const auto& [name, from] : RequestNameFilters(request)) {
    if (name == selected) return from;
  }
  return 0;
}

}  // namespace tessel
