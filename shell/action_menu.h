// The action menu and the action view of the preview. The menu opens an action file and lists
// the actions of the one the document holds, by group and direction; choosing one makes the
// preview play it, every frame composited on the action's one canvas, at the file's speed, until
// "フレーム表示" goes back to the frames. The chosen action can be saved as an animated GIF or a
// run of PNG files.
#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "render/compose.h"

class QMenu;
class QMenuBar;

namespace tessel {

class CMainDlg;

class ActionMenu : public QObject {
  Q_OBJECT

 public:
  explicit ActionMenu(CMainDlg& dlg);

  // Adds the "アクション(&A)" popup at the end of `bar`; its items are rebuilt each time it opens.
  QMenu* AddTo(QMenuBar* bar);

  // The action the preview shows, or nothing for the frame view.
  std::optional<std::size_t> action() const { return m_action; }
  bool active() const { return m_action.has_value(); }
  // Shows `action` from its first frame and plays it; nothing (or an action the file lacks, or
  // one without frames) goes back to the frame view.
  void Choose(std::optional<std::size_t> action);

  // The action's frame on show and how many it has (0 in the frame view).
  std::size_t frame() const { return m_frame; }
  std::size_t frameCount() const;
  bool playing() const { return m_timer.isActive(); }
  void SetPlaying(bool play);
  // One frame on or back, wrapping around; to a frame, clamped.
  void Step(int delta);
  void GoTo(std::size_t frame);
  // The same frame of the action `delta` directions clockwise in the same group.
  void TurnDirection(int delta);
  // The keys of the action view: ← → , . step, Home End go to the ends, PageUp PageDown turn,
  // Space plays and pauses. False for other keys and, while `editing`, for the keys that edit.
  bool HandleKey(int key, bool editing);

  // The frame on show as a straight-alpha RGBA picture, composed again when the document or its
  // action file changed. Null, back in the frame view, when the file was replaced or the action
  // cannot be drawn (the status line says why).
  QImage Picture();
  // The composed action (after Picture).
  const ComposedAction& composed() const { return m_composed; }

  // "GIFで保存" and "PNG連番で保存": ask for the file and write the chosen action.
  void SaveGif();
  void SavePngRun();

  QMenu* menu() const { return m_menu; }

 private:
  void Rebuild();
  bool Compose();
  void OnTick();
  void Refresh();

  CMainDlg& m_dlg;
  QMenu* m_menu = nullptr;
  std::optional<std::size_t> m_action;
  std::size_t m_frame = 0;
  QTimer m_timer;
  // What m_composed was made from: the document's state and action file, and the action.
  std::uint64_t m_generation = 0;
  std::optional<std::uint64_t> m_composedState;
  ComposedAction m_composed;
};

}  // namespace tessel
