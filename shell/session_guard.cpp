/*
 * Connects the two ways a desktop can end the program to the main window. Qt's session requests
 * arrive as direct calls, while SIGTERM passes through a socket pair so that the real work runs
 * from the event loop. Both lead to KeepChanges, except that a logout which allows interaction
 * asks the user instead, and an answer that lets it proceed turns later recovery copies off.
 */
#include "shell/session_guard.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "commands/recovery.h"
#include "shell/main_dlg.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tessel {
namespace {

#ifdef Q_OS_UNIX
// The signal handler may only write to a socket; the notifier turns that into a call on the
// window thread.
int g_signalSockets[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(g_signalSockets[0], &byte, 1);
}
#endif

}  // namespace

SessionGuard::SessionGuard(CMainDlg& window, std::filesystem::path dataFolder)
    : window_(window), dataFolder_(std::move(dataFolder)) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The session manager goes by what was decided when the signal returns, so the slot has to run
    // inside the emission; a queued call would come too late to cancel.
    connect(app, &QGuiApplication::commitDataRequest, this, &SessionGuard::CommitData,
            Qt::DirectConnection);
    connect(
        app, &QGuiApplication::saveStateRequest, this, [this](QSessionManager&) { KeepChanges(); },
        Qt::DirectConnection);
  }
#ifdef Q_OS_UNIX
  // The pair is shared by the whole process. A descriptor that is already open belongs to another
  // guard, and this one then keeps a null notifier_, which tells the destructor that it owns
  // nothing.
  if (g_signalSockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSockets) == 0) {
    notifier_ = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      char byte = 0;
      [[maybe_unused]] const auto n = ::read(g_signalSockets[1], &byte, 1);
      Terminate();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
  }
#endif
}

SessionGuard::~SessionGuard() {
#ifdef Q_OS_UNIX
  if (notifier_ != nullptr) {
    // The default action comes back before the sockets close, so the handler cannot write to a
    // closed descriptor. Resetting both to -1 lets a later guard set up its own pair.
    std::signal(SIGTERM, SIG_DFL);
    ::close(g_signalSockets[0]);
    ::close(g_signalSockets[1]);
    g_signalSockets[0] = g_signalSockets[1] = -1;
  }
#endif
}

std::filesystem::path SessionGuard::DefaultDataFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return std::filesystem::path(folder.toStdU16String());
}

void SessionGuard::CommitData(QSessionManager& manager) {
  if (!window_.HasUnsavedChanges()) return;
  if (manager.allowsInteraction()) {
    const bool mayGo = window_.MayDiscardChanges();
    // Permission to interact is held until release, so it is given back as soon as the question
    // has closed, whatever the answer.
    manager.release();
    if (mayGo) {
      answered_ = true;
    } else {
      manager.cancel();  // the user wants to stay: the logout stops
    }
    return;
  }
  KeepChanges();
}

void SessionGuard::Terminate() {
  KeepChanges();
  // The question has been answered or the changes are kept: close without asking again.
  window_.done(QDialog::Rejected);
}

void SessionGuard::KeepChanges() {
  if (answered_ || !window_.HasUnsavedChanges()) return;
  WriteRecoveryCopy(window_.m_document, dataFolder_);
}

}  // namespace tessel
