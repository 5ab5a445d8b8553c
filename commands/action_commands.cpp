// The action file's commands: taking the action file beside an opened sprite or one the user
// opens, checking it after frame commands, the undoable fix of its image numbers, and writing it
// beside the sprite when the sprite is saved.
#include <filesystem>
#include <new>
#include <string>
#include <utility>

#include "commands/action_check.h"
#include "commands/action_messages.h"
#include "commands/edit_history.h"
#include "commands/main_commands.h"
#include "commands/messages.h"
#include "commands/native_path.h"
#include "formats/act.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The format library's reason, for the status line.
std::u16string ReasonText(const Status& status) {
  const std::string text = Describe(status);
  try {
    return fs::path(std::u8string(text.begin(), text.end())).u16string();
  } catch (const std::exception&) {
    return std::u16string(text.begin(), text.end());
  }
}

void Append(StatusPieces& pieces, const StatusPieces& more) {
  pieces.insert(pieces.end(), more.begin(), more.end());
}

// `more` after `said`, joined by the separator.
StatusPieces Then(const StatusPieces& said, const StatusPieces& more) {
  StatusPieces pieces = said;
  if (!more.empty()) {
    pieces.push_back({messages::kThen, {}});
    Append(pieces, more);
  }
  return pieces;
}

StatusPieces Then(std::u16string_view said, const StatusPieces& more) {
  return Then(StatusPieces{{said, {}}}, more);
}

std::size_t ActBytes(const ActFile& act) {
  std::size_t total = sizeof(ActFile) + act.events.capacity() * sizeof(ActEventName) +
                      act.actions.capacity() * sizeof(ActAction);
  for (const ActAction& action : act.actions) {
    total += action.frames.capacity() * sizeof(ActFrame);
    for (const ActFrame& frame : action.frames) {
      total +=
          frame.layers.capacity() * sizeof(ActLayer) + frame.anchors.capacity() * sizeof(ActAnchor);
    }
  }
  return total;
}

// The fix of the action file's image numbers. Undoing and redoing trade the file kept here with
// the document's, so each gives back exactly the bytes the other had. When another action file
// has been opened since, it is left alone.
class ActionFixEdit final : public Edit {
 public:
  ActionFixEdit(ActionFileSlot& slot, ActFile before)
      : slot_(slot), generation_(slot.generation), other_(std::move(before)) {}

  std::u16string_view Name() const override { return messages::kFixActionName; }
  void Undo(FrameSequence&) override { Exchange(); }
  void Redo(FrameSequence&) override { Exchange(); }
  std::size_t HeldBytes() const override { return sizeof(*this) + ActBytes(other_); }
  int FocusIndex() const override { return -1; }
  bool ChangesCount() const override { return false; }

 private:
  void Exchange() {
    if (slot_.generation == generation_ && slot_.act) std::swap(*slot_.act, other_);
  }

  ActionFileSlot& slot_;
  std::uint64_t generation_;
  ActFile other_;  // the file before the fix while it stands, the fixed one while undone
};

}  // namespace

void CMainCommands::OnLoadActionFile() {
  const auto path =
      AskForFile(FileRequestKind::kOpen, u"act", filters::kAct, BaseNameWith(u".act"));
  if (!path) return;
  LoadActionFileFrom(*path);
}

void CMainCommands::LoadActionFileFrom(const std::u16string& path) {
  // An action file only means something with the images it draws.
  if (m_document.frames.empty()) {
    window_.SetStatusText(messages::kActionNeedsSprite);
    return;
  }
  const auto file = NativePath(path);
  ActFile act;
  const Status status = file ? LoadAct(*file, act) : Status::Fail(FormatError::kNotRegularFile);
  if (!status.ok()) {
    window_.SetStatusPieces({{messages::kActionLoadFailed, {ReasonText(status)}}});
    return;
  }
  const StatusPieces missing = MissingImageWarning(act, m_document.frames);
  m_document.actions.Take(std::move(act), path);
  window_.SetStatusPieces(Then(messages::kLoaded, missing));
  window_.ShowFrame(m_current);
}

void CMainCommands::SayLoadedWithActionFile(const std::u16string& path, std::u16string_view said) {
  const auto file = NativePath(path);
  const fs::path beside = file ? ActionFileBeside(*file) : fs::path();
  if (beside.empty()) {
    window_.SetStatusText(said);
    return;
  }
  ActFile act;
  const Status status = LoadAct(beside, act);
  if (!status.ok()) {
    window_.SetStatusPieces(Then(said, {{messages::kActionLoadFailed, {ReasonText(status)}}}));
    return;
  }
  StatusPieces added{
      {messages::kActionLoaded, {NumberText(static_cast<long long>(act.actions.size()))}}};
  const StatusPieces missing = MissingImageWarning(act, m_document.frames);
  if (!missing.empty()) {
    added.push_back({messages::kThen, {}});
    Append(added, missing);
  }
  m_document.actions.Take(std::move(act), beside.u16string());
  window_.SetStatusPieces(Then(said, added));
}

FrameChangeProbe CMainCommands::ProbeFrames(FrameChangeKind kind, std::uint32_t index) const {
  return ProbeFrameChange(m_document.frames, kind, index);
}

void CMainCommands::CheckActionFile(const FrameChangeProbe& probe, const StatusPieces& said) {
  ActionFileSlot& slot = m_document.actions;
  if (!slot.Held()) return;
  const ActionCheck check = CheckAfterFrameChange(*slot.act, m_document.frames, probe);
  if (check.warning.empty()) return;
  window_.SetStatusPieces(Then(said, check.warning));
  if (!check.moved || !window_.AskToFixActionFile(check.warning)) return;

  ActFixup fixup;
  try {
    ActFile fixed = *slot.act;
    fixup = ApplyImageChanges(fixed, check.changes);
    auto edit = std::make_unique<ActionFixEdit>(slot, std::move(*slot.act));
    *slot.act = std::move(fixed);
    Record(std::move(edit));
  } catch (const std::bad_alloc&) {
    return;  // nothing changed; the warning stands
  }
  StatusPieces added{{messages::kActionFixed, {NumberText(fixup.shifted)}}};
  if (fixup.cleared > 0) {
    added.push_back({messages::kThen, {}});
    added.push_back({messages::kActionLayersCleared, {NumberText(fixup.cleared)}});
  }
  const StatusPieces missing = MissingImageWarning(*slot.act, m_document.frames);
  if (!missing.empty()) {
    added.push_back({messages::kThen, {}});
    Append(added, missing);
  }
  window_.SetStatusPieces(Then(said, added));
  if (!m_document.frames.empty()) window_.ShowFrame(m_current);
}

bool CMainCommands::SaveActionFileBeside(const fs::path& sprite) {
  ActionFileSlot& slot = m_document.actions;
  if (!slot.Unsaved()) return true;
  fs::path target = ActionFileBeside(sprite);
  if (target.empty()) {
    // Beside "WALK.SPR" goes "WALK.ACT".
    const std::u16string extension = sprite.extension().u16string();
    const bool upper = !extension.empty() && extension == u".SPR";
    target = sprite;
    target.replace_extension(upper ? u".ACT" : u".act");
  }
  if (!SaveAct(*slot.act, target).ok()) {
    window_.SetStatusText(messages::kActionSaveFailed);
    ShowModified();
    return false;
  }
  slot.MarkWritten(target.u16string());
  return true;
}

}  // namespace tessel
