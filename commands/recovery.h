// Recovery copies: when the desktop ends the program (logout, SIGTERM) while the document has
// unsaved changes and there is no time to ask, the frames are written as an SPR file beside the
// document's file, or in the program's data folder for a document never saved, and the next
// start offers them. The program's data folder keeps the list of copies waiting.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "commands/document.h"
#include "formats/error.h"

namespace tessel {

// "hero.spr" and "hero_000.bmp" both give "hero.spr.recovery" in the same folder; a document
// never on disk gives nothing.
std::filesystem::path RecoveryPathBeside(std::u16string_view location);

struct RecoveryCopy {
  std::filesystem::path copy;  // the SPR file written
  std::u16string location;     // the document's own file, or empty
};

// Writes the document's frames as a recovery copy, beside its file when that folder can be
// written and in `dataFolder` (created when missing) otherwise, and adds it to the list there.
// Fails with kNoFrames for a document without frames (nothing to lose).
Status WriteRecoveryCopy(const Document& document, const std::filesystem::path& dataFolder,
                         RecoveryCopy* written = nullptr);

// The copies listed in `dataFolder` whose files still exist, oldest first.
std::vector<RecoveryCopy> ListRecoveryCopies(const std::filesystem::path& dataFolder);
// Takes a copy off the list and, with `removeFile`, deletes its file.
void ForgetRecoveryCopy(const std::filesystem::path& dataFolder, const std::filesystem::path& copy,
                        bool removeFile);

}  // namespace tessel
