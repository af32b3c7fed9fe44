#pragma once
// Where the play pipeline's error lines go in the programs (the application
// and the sample program): what a play port refuses (a stream it cannot
// parse, a codec without a decoder, a picture too large) and what fails is
// said only in the play library's log, which writes nowhere until a program
// installs a place for it. installPlayLog() sends every error line to
// standard error and to the file playLogFile(). Main thread, once, at
// start-up before anything plays.
#include <filesystem>

namespace app::liveview {

// "Library/Logs/play.log" under the data root, beside the user defaults
// (Library/Preferences) and the keychain (Library/Keychains).
std::filesystem::path playLogFile();
void installPlayLog();

}  // namespace app::liveview
