/*
 * Runs the menu that picks an action, plays its composed frames in the dialog and exports them as
 * GIF or PNG. Choose sets the action, and Refresh has the dialog show its frame again. Picture
 * supplies the current image, composing anew when the document's state id has changed and dropping
 * the action when it can no longer be shown. The timer, Step and GoTo merely move m_frame and
 * refresh. The exports compose from the document as it stands instead of using the cached
 * m_composed.
 */
#include "shell/action_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "commands/action_messages.h"
#include "commands/action_names.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/file_io.h"
#include "formats/names.h"
#include "formats/png/png.h"
#include "render/gif/gif_export.h"
#include "render/png_run.h"
#include "shell/language.h"
#include "shell/main_dlg.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Copies the pixels into memory the QImage owns, so the picture stays valid when m_composed is
// replaced. Null for an empty image or when Qt can't allocate one.
QImage ToQImage(const RgbaImage& image) {
  if (image.empty()) return {};
  QImage out(image.width, image.height, QImage::Format_RGBA8888);
  if (out.isNull()) return {};
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < out.height(); ++y) {
    std::copy_n(image.pixels.data() + static_cast<std::size_t>(y) * row, row, out.scanLine(y));
  }
  return out;
}

std::u16string ReasonText(const Status& status) {
  const std::string text = Describe(status);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

// "walk_a16" and the like: the sprite's base name and the action, as the converter names them.
std::u16string ActionFileName(const std::u16string& base, std::size_t action,
                              std::u16string_view ending) {
  char number[24];
  std::snprintf(number, sizeof number, "_a%02zu", action);
  std::u16string name = base.empty() ? std::u16string(u"action") : base;
  for (const char* c = number; *c != '\0'; ++c)
    name.push_back(static_cast<char16_t>(*c));
  return name + std::u16string(ending);
}

}  // namespace

ActionMenu::ActionMenu(CMainDlg& dlg) : QObject(&dlg), m_dlg(dlg) {
  connect(&m_timer, &QTimer::timeout, this, &ActionMenu::OnTick);
}

// Filled once now and again before each showing, because the titles, check marks and enabled
// states come from the document at that moment.
QMenu* ActionMenu::AddTo(QMenuBar* bar) {
  m_menu = bar->addMenu(tr("アクション(&A)"));
  connect(m_menu, &QMenu::aboutToShow, this, &ActionMenu::Rebuild);
  Rebuild();
  return m_menu;
}

void ActionMenu::Rebuild() {
  m_menu->clear();
  // clear() deletes the menu's own actions but not its submenus or action group, which would pile
  // up with each rebuild. deleteLater leaves the child list unchanged while the loop walks it.
  for (QObject* child : m_menu->children()) {
    if (qobject_cast<QMenu*>(child) != nullptr || qobject_cast<QActionGroup*>(child) != nullptr) {
      child->deleteLater();
    }
  }
  connect(m_menu->addAction(tr("アクションファイルを開く(&O)...")), &QAction::triggered, this,
          [this] {
            m_dlg.OnLoadActionFile();
            Refresh();
          });
  m_menu->addSeparator();

  // One exclusive group spans the frame view and all actions, submenus included, so a single entry
  // is checked at a time.
  auto* group = new QActionGroup(m_menu);
  QAction* frames = m_menu->addAction(tr("フレーム表示(&F)"));
  frames->setCheckable(true);
  frames->setChecked(!active());
  group->addAction(frames);
  connect(frames, &QAction::triggered, this, [this] { Choose(std::nullopt); });

  const ActionFileSlot& slot = m_dlg.m_document.actions;
  const bool canShow = slot.Held() && !m_dlg.m_document.frames.empty();
  const auto addAction = [&](QMenu* into, const QString& text, std::size_t a) {
    QAction* item = into->addAction(text);
    item->setCheckable(true);
    item->setChecked(m_action == a);
    item->setEnabled(canShow && !slot.act->actions[a].frames.empty());
    item->setData(static_cast<qulonglong>(a));
    group->addAction(item);
    // `a` is captured by value because the handler runs long after the loop has ended.
    connect(item, &QAction::triggered, this, [this, a] { Choose(a); });
  };
  if (slot.Held()) {
    const std::size_t count = slot.act->actions.size();
    if (InGroupsOfEight(count)) {
      for (std::size_t g = 0; g < count / kDirectionsPerGroup; ++g) {
        QMenu* sub = m_menu->addMenu(TranslatedPieces({ActionGroupName(count, g)}));
        for (std::size_t d = 0; d < kDirectionsPerGroup; ++d) {
          // With eight directions to a group, group 2 and direction 3 make action 19.
          const std::size_t a = g * kDirectionsPerGroup + d;
          // Qt shows the text after the tab in the shortcut column, which here holds the action's
          // number.
          addAction(sub, TranslatedText(DirectionName(a)) + u'\t' + QString::number(a), a);
        }
      }
    } else {
      for (std::size_t a = 0; a < count; ++a)
        addAction(m_menu, TranslatedPieces({NumberedActionName(a)}), a);
    }
  }
  m_menu->addSeparator();
  QAction* gif = m_menu->addAction(tr("GIFで保存(&G)..."));
  gif->setEnabled(active());
  connect(gif, &QAction::triggered, this, &ActionMenu::SaveGif);
  QAction* png = m_menu->addAction(tr("PNG連番で保存(&P)..."));
  png->setEnabled(active());
  connect(png, &QAction::triggered, this, &ActionMenu::SavePngRun);
}

std::size_t ActionMenu::frameCount() const {
  return active() ? m_composed.frames.size() : 0;
}

// Switches to an action, or to the plain frames for nullopt. An action that can't be drawn (no
// action file, an index past the end, no frames in it or no sprite images) also ends in the frame
// view.
void ActionMenu::Choose(std::optional<std::size_t> action) {
  const ActionFileSlot& slot = m_dlg.m_document.actions;
  if (action && (!slot.Held() || *action >= slot.act->actions.size() ||
                 slot.act->actions[*action].frames.empty() || m_dlg.m_document.frames.empty())) {
    action.reset();
  }
  // The frames stop playing before the view changes, and the action plays once it is shown.
  m_dlg.SetPlaying(false);
  m_action = action;
  m_frame = 0;
  // Forces a new composition. The state id tells of document changes, not of the chosen action, so
  // without the reset Compose would keep the previous action's frames.
  m_composedState.reset();
  // Taken before Refresh, because Picture drops an action whose generation differs from the
  // slot's.
  m_generation = slot.generation;
  Refresh();
  // Asked again after Refresh, since Picture drops the action when composing fails.
  if (active()) m_dlg.SetPlaying(true);
}

void ActionMenu::Refresh() {
  if (m_dlg.FrameScrollMax() >= 0) m_dlg.ShowFrame(m_dlg.m_current);
}

// Brings m_composed up to date with the document. Needs a chosen action within a held action file,
// which Picture checks first. A failure is reported in the status line and leaves m_composed
// unchanged.
bool ActionMenu::Compose() {
  const Document& document = m_dlg.m_document;
  const std::uint64_t state = document.history.StateId();
  if (m_composedState == state) return true;
  ComposedAction composed;
  const Status status = ComposeAction(*document.actions.act, *m_action,
                                      MakeActionImages(document.frames), 1, composed);
  if (!status.ok() || composed.frames.empty()) {
    m_dlg.SetStatusPieces({{messages::kActionCannotShow, {ReasonText(status)}}});
    return false;
  }
  m_composed = std::move(composed);
  m_composedState = state;
  // The new composition may have fewer frames than the old one. Empty results have returned above,
  // so size() - 1 can't wrap.
  m_frame = std::min(m_frame, m_composed.frames.size() - 1);
  return true;
}

QImage ActionMenu::Picture() {
  if (!active()) return {};
  const ActionFileSlot& slot = m_dlg.m_document.actions;
  // The order matters: Compose dereferences the action file and the index that the earlier tests
  // check. A changed generation means that the same index may now name a different action.
  if (!slot.Held() || slot.generation != m_generation || *m_action >= slot.act->actions.size() ||
      m_dlg.m_document.frames.empty() || !Compose()) {
    // Dropping the whole state stops playback and makes later calls return early instead of
    // failing to compose on each tick.
    m_timer.stop();
    m_action.reset();
    m_composed = {};
    m_composedState.reset();
    return {};
  }
  return ToQImage(m_composed.frames[m_frame]);
}

// One interval serves the whole action. It is at least 1 ms, because a QTimer with interval 0
// fires on every pass of the event loop: 0.3 ms rounds to 0 and becomes 1. Starting a running
// timer restarts it.
void ActionMenu::SetPlaying(bool play) {
  if (!play || !active()) {
    m_timer.stop();
    return;
  }
  const double ms = FrameMilliseconds(*m_dlg.m_document.actions.act, *m_action);
  m_timer.start(std::max(1, static_cast<int>(std::lround(ms))));
}

void ActionMenu::OnTick() {
  // Also guards the modulo below against a count of 0.
  if (!active() || m_composed.frames.empty()) {
    m_timer.stop();
    return;
  }
  m_frame = (m_frame + 1) % m_composed.frames.size();
  Refresh();
}

void ActionMenu::Step(int delta) {
  const std::size_t count = frameCount();
  if (count == 0) return;
  const auto n = static_cast<long long>(count);
  // % keeps the sign of its left side, so the count is added and the remainder taken again: from
  // frame 0 of 5, a step of -1 gives -1, then 4. The signed type matters, as an unsigned sum would
  // wrap.
  m_frame = static_cast<std::size_t>(((static_cast<long long>(m_frame) + delta) % n + n) % n);
  Refresh();
}

// Stops at the last frame instead of wrapping: frame 9 of 6 becomes 5. Playback, if running, goes
// on from there.
void ActionMenu::GoTo(std::size_t frame) {
  const std::size_t count = frameCount();
  if (count == 0) return;
  m_frame = std::min(frame, count - 1);
  Refresh();
}

// Turns within the action's group of eight, keeping the frame and whether it was playing. Action
// 16 turned by -1 is group 2, direction 0, which wraps to 7 and gives action 23.
void ActionMenu::TurnDirection(int delta) {
  const ActionFileSlot& slot = m_dlg.m_document.actions;
  if (!active() || !InGroupsOfEight(slot.act->actions.size())) return;
  const std::size_t group = *m_action / kDirectionsPerGroup;
  const auto d = static_cast<int>(*m_action % kDirectionsPerGroup);
  const int turned = ((d + delta) % 8 + 8) % 8;
  // Both are saved before Choose, which goes back to frame 0 and starts playing. GoTo later clamps
  // the frame if the new direction has fewer.
  const std::size_t frame = m_frame;
  const bool wasPlaying = playing();
  Choose(group * kDirectionsPerGroup + static_cast<std::size_t>(turned));
  // A direction without frames makes Choose fall back to the frame view, and there is nothing left
  // to restore.
  if (!active()) return;
  if (!wasPlaying) SetPlaying(false);
  GoTo(frame);
}

// Returns true when the key was used. While `editing`, Left, Right, Home and End are left to the
// caller, but comma and period still step. Stepping stops playback, whereas Home and End let it
// run on.
bool ActionMenu::HandleKey(int key, bool editing) {
  if (!active()) return false;
  switch (key) {
    case Qt::Key_Left:
      if (editing) return false;
      [[fallthrough]];
    case Qt::Key_Comma:
      SetPlaying(false);
      Step(-1);
      return true;
    case Qt::Key_Right:
      if (editing) return false;
      [[fallthrough]];
    case Qt::Key_Period:
      SetPlaying(false);
      Step(1);
      return true;
    case Qt::Key_Home:
      if (editing) return false;
      GoTo(0);
      return true;
    case Qt::Key_End:
      if (editing) return false;
      // The test keeps 0 - 1 from wrapping to a huge index.
      GoTo(frameCount() > 0 ? frameCount() - 1 : 0);
      return true;
    case Qt::Key_PageUp:
      TurnDirection(-1);
      return true;
    case Qt::Key_PageDown:
      TurnDirection(1);
      return true;
    case Qt::Key_Space:
      SetPlaying(!playing());
      return true;
    default:
      return false;
  }
}

void ActionMenu::SaveGif() {
  if (!active()) return;
  const std::size_t action = *m_action;
  const FileRequest request{.kind = FileRequestKind::kSave,
                            .defaultExtension = u"gif",
                            .filter = std::u16string(filters::kGif),
                            .initialName = ActionFileName(m_dlg.m_baseName, action, u".gif"),
                            .flags = kSaveFlags,
                            .moreFilters = {}};
  const auto path = m_dlg.RequestFile(request);
  // Checked again because the action may have been dropped by the time the request returns.
  if (!path || !active()) return;
  const auto file = NativePath(*path);
  const Document& document = m_dlg.m_document;
  Palette palette{};
  // The sprite's own palette is used only when all its frames are 8-bit; otherwise the null
  // pointer makes EncodeGif choose one.
  const bool indexedOnly = IndexedOnlyPalette(document.frames, palette);
  const Status status =
      file ? SaveActionGif(*document.actions.act, action, MakeActionImages(document.frames),
                           indexedOnly ? &palette : nullptr, 1, *file)
           : Status::Fail(FormatError::kNotRegularFile);
  if (status.ok()) {
    m_dlg.SetStatusText(messages::kSaved);
  } else {
    m_dlg.SetStatusPieces({{messages::kExportFailed, {ReasonText(status)}}});
  }
}

void ActionMenu::SavePngRun() {
  if (!active()) return;
  const std::size_t action = *m_action;
  const FileRequest request{.kind = FileRequestKind::kSave,
                            .defaultExtension = u"png",
                            .filter = std::u16string(filters::kPng),
                            .initialName = ActionFileName(m_dlg.m_baseName, action, u"_000.png"),
                            .flags = kSaveFlags,
                            .moreFilters = {}};
  const auto path = m_dlg.RequestFile(request);
  if (!path || !active()) return;
  constexpr std::u16string_view kFirst = u"_000.png";
  // The other files are numbered from this first name, so it has to end in the first number. Case
  // is ignored, so "WALK_000.PNG" passes.
  if (!HasSuffixIgnoringAsciiCase(std::u16string_view(*path), kFirst)) {
    m_dlg.SetStatusText(messages::kSaveFailedFirstFile);
    return;
  }
  const Document& document = m_dlg.m_document;
  ComposedAction composed;
  Status status =
      ComposeAction(*document.actions.act, action, MakeActionImages(document.frames), 1, composed);
  // The whole run or none of it, a longer old run's tail removed, like every other run.
  if (status.ok()) {
    const auto first = NativePath(*path);
    // The qualifier is needed because the member function of the same name hides the free one
    // here.
    status = first ? tessel::SavePngRun(composed.frames, *first)
                   : Status::Fail(FormatError::kNotRegularFile);
  }
  if (status.ok()) {
    m_dlg.SetStatusText(messages::kSaved);
    return;
  }
  m_dlg.SetStatusPieces({{messages::kExportFailed, {ReasonText(status)}}});
}

}  // namespace tessel
