/*
 * Draws a sprite's actions into GIF files or one PNG run, putting off the costly and lasting
 * steps. RenderFile turns exceptions into failures around Render, which reads the action file,
 * plans the actions and their outputs, tests for existing outputs, and only then loads the sprite,
 * creates the folder and draws. The planning helpers report by string: empty means success,
 * anything else is the reason given in the failed result. RenderOutputOf derives from a path the
 * kind that steers the plan.
 */
#include "cli/render_job.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "cli/paths.h"
#include "cli/png_run.h"
#include "formats/act.h"
#include "formats/error.h"
#include "formats/spr.h"
#include "render/compose.h"
#include "render/gif/gif_export.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

// Appends to the native name instead of replacing an extension, so a dotted stem stays whole:
// "walk.v2" and ".act" give "walk.v2.act". The suffix has to be ASCII, as each char becomes one
// native code unit.
fs::path WithSuffix(const fs::path& folder, const fs::path& stem, const std::string& suffix) {
  auto name = stem.native();
  for (const char c : suffix)
    name.push_back(static_cast<fs::path::value_type>(c));
  return folder / fs::path(name);
}

std::string ReadAct(const fs::path& sprite, const RenderSettings& settings, ActFile& act) {
  const fs::path path = settings.act.empty() ? ActionFileBeside(sprite) : settings.act;
  if (path.empty()) {
    return "no action file beside it (" +
           Display(WithSuffix({}, SpriteStem(sprite, InputKind::kSpr), ".act")) + ")";
  }
  if (const Status status = LoadAct(path, act); !status.ok()) {
    return Display(path.filename()) + ": " + Describe(status);
  }
  return {};
}

// The actions to draw, and the files they go to.
struct Plan {
  // For GIF files outputs[i] belongs to actions[i]; a PNG run has one action and an output for
  // each of its frames.
  std::vector<std::uint32_t> actions;
  std::vector<fs::path> outputs;
};

// Expects an empty plan. On success both lists hold at least one entry, which Render relies on
// when it takes actions[0] and outputs.front().
std::string MakePlan(const fs::path& sprite, RenderOutput kind, const fs::path& out,
                     const RenderSettings& settings, const ActFile& act, Plan& plan) {
  const auto count = static_cast<std::uint32_t>(act.actions.size());
  if (settings.action && *settings.action >= count) {
    return "no action " + std::to_string(*settings.action) + " (the action file has " +
           std::to_string(count) + ")";
  }
  if (kind == RenderOutput::kFolder && !settings.action) {
    for (std::uint32_t a = 0; a < count; ++a) {
      if (!act.actions[a].frames.empty()) plan.actions.push_back(a);
    }
    if (plan.actions.empty()) return "no action has frames";
  } else {
    const std::uint32_t action = settings.action.value_or(0);
    // Reached only when the action defaults to 0 and the file has none; a chosen number was
    // checked above.
    if (action >= count) return "the action file has no actions";
    if (act.actions[action].frames.empty()) {
      return "action " + std::to_string(action) + " has no frames";
    }
    plan.actions.push_back(action);
  }
  switch (kind) {
    case RenderOutput::kGif:
      plan.outputs.push_back(out);
      break;
    case RenderOutput::kPngRun:
      for (std::size_t k = 0; k < act.actions[plan.actions[0]].frames.size(); ++k)
        plan.outputs.push_back(PngRunFile(out, k));
      break;
    case RenderOutput::kFolder:
      for (const std::uint32_t a : plan.actions)
        plan.outputs.push_back(ActionGifIn(out, sprite, a));
      break;
  }
  return {};
}

ConvertResult Render(const fs::path& sprite, RenderOutput kind, const fs::path& out,
                     const RenderSettings& settings) {
  // The action file first: it names the outputs, and a rerun over rendered sprites stops at the
  // first one that exists without reading the sprite.
  ActFile act;
  if (std::string reason = ReadAct(sprite, settings, act); !reason.empty())
    return ConvertResult::Fail(reason);
  Plan plan;
  if (std::string reason = MakePlan(sprite, kind, out, settings, act, plan); !reason.empty()) {
    return ConvertResult::Fail(reason);
  }
  // A run counts as there only with its first file; what is left of one without it is replaced.
  const std::size_t decisive = kind == RenderOutput::kPngRun ? 1 : plan.outputs.size();
  std::vector<bool> existed;
  // When this loop runs to its end, existed has one entry per output, which the clean-up below
  // needs to spare files that were there before a forced render.
  for (std::size_t k = 0; k < plan.outputs.size(); ++k) {
    existed.push_back(PathExists(plan.outputs[k]));
    if (existed.back() && k < decisive && !settings.force)
      return ConvertResult::Skip(plan.outputs[k]);
  }
  FrameSequence sprites;
  Status why;
  // Loaded before the folder is created, so that an unreadable sprite leaves no new folder behind.
  if (LoadSpr(sprites, sprite, &why) < 0) return ConvertResult::Fail(Describe(why));
  const fs::path parent = plan.outputs.front().parent_path();
  // A bare file name such as "walk.gif" has no parent and goes to the current folder, so there is
  // nothing to create.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
      return ConvertResult::Fail("cannot create the folder " + Display(parent) + ": " +
                                 ec.message());
  }

  const ActionImages images = MakeActionImages(sprites);
  if (kind == RenderOutput::kPngRun) {
    ComposedAction composed;
    const Status status = ComposeAction(act, plan.actions[0], images, settings.scale, composed);
    if (!status.ok()) return ConvertResult::Fail(Describe(status));
    // The run is replaced whole or not at all: nothing to take back afterwards.
    if (std::string failure = SavePngRunReporting(composed.frames, out); !failure.empty()) {
      return ConvertResult::Fail(failure);
    }
    return ConvertResult::Done(static_cast<std::int32_t>(composed.frames.size()));
  }
  Palette palette;
  const bool indexedOnly = IndexedOnlyPalette(sprites, palette);
  std::string failure;
  std::int32_t frames = 0;
  for (std::size_t written = 0; written < plan.actions.size(); ++written) {
    const std::uint32_t a = plan.actions[written];
    const Status status = SaveActionGif(act, a, images, indexedOnly ? &palette : nullptr,
                                        settings.scale, plan.outputs[written]);
    if (!status.ok()) {
      failure = Display(plan.outputs[written].filename()) + ": " + Describe(status);
      break;
    }
    frames += static_cast<std::int32_t>(act.actions[a].frames.size());
  }
  if (!failure.empty()) {
    // Take back what this render created: a folder holds all of a sprite's actions or none.
    for (std::size_t k = 0; k < plan.outputs.size(); ++k) {
      std::error_code ec;
      // Outputs after the failed one may not exist; removing a missing file does nothing, and ec
      // keeps a failed removal from throwing and hiding the first failure.
      if (!existed[k]) fs::remove(plan.outputs[k], ec);
    }
    return ConvertResult::Fail(failure);
  }
  return ConvertResult::Done(frames);
}

}  // namespace

std::optional<RenderOutput> RenderOutputOf(const fs::path& out) {
  std::error_code ec;
  // Tested before the suffixes, so an existing folder called "walk.gif" still counts as a folder.
  // A path ending in a separator has an empty filename and need not exist yet.
  if (out.filename().empty() || fs::is_directory(out, ec)) return RenderOutput::kFolder;
  if (NameEndsWith(out, u".gif")) return RenderOutput::kGif;
  if (NameEndsWith(out, u"_000.png")) return RenderOutput::kPngRun;
  return std::nullopt;
}

fs::path ActionGifIn(const fs::path& folder, const fs::path& sprite, std::uint32_t action) {
  char suffix[24];
  // Fits for every action number: "_a", at most 10 digits, ".gif" and the closing zero take 17 of
  // the 24 bytes.
  std::snprintf(suffix, sizeof suffix, "_a%02u.gif", static_cast<unsigned>(action));
  return WithSuffix(folder, SpriteStem(sprite, InputKind::kSpr), suffix);
}

ConvertResult RenderFile(const fs::path& sprite, RenderOutput kind, const fs::path& out,
                         const RenderSettings& settings) {
  // bad_alloc derives from std::exception, so it has to be caught first to get its own wording.
  try {
    return Render(sprite, kind, out, settings);
  } catch (const std::bad_alloc&) {
    return ConvertResult::Fail("out of memory");
  } catch (const std::exception& e) {
    return ConvertResult::Fail(e.what());
  }
}

}  // namespace tessel::cli
