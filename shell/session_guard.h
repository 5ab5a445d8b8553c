// Keeps unsaved changes when the desktop ends the program. At logout Qt asks the window to
// commit its data: with the session manager's permission the user is asked as on Exit; without
// it, or when the program is sent SIGTERM, a recovery copy of the document is written, which
// the next start offers (OfferRecoveryCopies).
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>

class QSessionManager;
class QSocketNotifier;

namespace tessel {

class CMainDlg;

class SessionGuard : public QObject {
  Q_OBJECT

 public:
  // `dataFolder` holds recovery copies of documents never saved, and the list of copies. Only
  // the first guard alive at a time handles SIGTERM.
  SessionGuard(CMainDlg& window, std::filesystem::path dataFolder);
  ~SessionGuard() override;
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;

  // The program's data folder for recovery copies.
  static std::filesystem::path DefaultDataFolder();

  // What the session manager's requests and SIGTERM lead to; public for the tests.
  void CommitData(QSessionManager& manager);
  void Terminate();

 private:
  // Writes a recovery copy unless nothing is unsaved or the user has answered the question.
  void KeepChanges();

  CMainDlg& window_;
  std::filesystem::path dataFolder_;
  bool answered_ = false;  // the user answered the question for this logout
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tessel
