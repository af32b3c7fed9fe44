#pragma once
// Gui: the one Qt GUI application object that drawing needs.
//
// Fonts, pictures and windows of Qt need a QGuiApplication. ensureGui() makes
// one the first time it is called (on the main thread) and keeps it for the
// life of the process. Where no display exists (no DISPLAY or WAYLAND_DISPLAY)
// and no platform was chosen, the offscreen platform is used, so tests and
// headless runs draw the same pixels as a desktop run. A display that cannot
// be used (none where DISPLAY points, or its access refused) ends the process
// with status 1 and a line on standard error saying so. Main thread only.
#include <string>

namespace kit::render {

// Makes the application object if none exists yet. Returns the name of the
// platform in use ("offscreen", "xcb", ...).
std::string ensureGui();

// Whether a display is there to open windows on.
bool hasDisplay();

}  // namespace kit::render
