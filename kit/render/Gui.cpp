#include "kit/render/Gui.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::render {

namespace {
// QGuiApplication keeps references to these for its whole life.
int gArgc = 1;
char gArgv0[] = "vt";
char* gArgv[] = {gArgv0, nullptr};
// Qt keeps per-user runtime files in XDG_RUNTIME_DIR and complains on every
// start when the session has none (a container, a plain ssh login). Give it
// the private folder it would make itself, so that nothing is said.
void ensureRuntimeFolder() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  std::string folder = (std::filesystem::temp_directory_path() / ("runtime-" + std::to_string(getuid()))).string();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || st.st_uid != getuid() || (st.st_mode & 077) != 0) return;
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}
// What Qt says while the application is made: a platform that cannot start
// (no display where DISPLAY points, or its access refused) is fatal to Qt,
// which then aborts (with a core dump, after advising a reinstall). Said as
// what it is, and ended with status 1.
QtMessageHandler gBeforeStart = nullptr;
void onStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: no window can be made: the display %s cannot be used (Qt: %s); ending\n",
                 program_invocation_short_name, display && *display ? display : "(none)",
                 text.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (gBeforeStart) gBeforeStart(type, context, text);
}
}  // namespace

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::string ensureGui() {
  if (!QGuiApplication::instance()) {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if ((!chosen || !*chosen) && !hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ensureRuntimeFolder();
    // Deliberately never destroyed: views may be drawn until the process ends.
    gBeforeStart = qInstallMessageHandler(onStartMessage);
    new QGuiApplication(gArgc, gArgv);
    qInstallMessageHandler(gBeforeStart);
  }
  return QGuiApplication::platformName().toStdString();
}

}  // namespace kit::render
