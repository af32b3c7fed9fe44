#include "kit/render/Gui.h"

#include <QGuiApplication>
#include <cstdlib>

namespace kit::render {

namespace {
// QGuiApplication keeps references to these for its whole life.
int gArgc = 1;
char gArgv0[] = "vt";
char* gArgv[] = {gArgv0, nullptr};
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
    // Deliberately never destroyed: views may be drawn until the process ends.
    new QGuiApplication(gArgc, gArgv);
  }
  return QGuiApplication::platformName().toStdString();
}

}  // namespace kit::render
