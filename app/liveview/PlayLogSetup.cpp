#include "app/liveview/PlayLogSetup.h"

#include "kit/foundation/Paths.h"
#include "platform/play/PlayLogFile.h"

namespace app::liveview {

std::filesystem::path playLogFile() { return kit::Paths::dataRoot() / "Library" / "Logs" / "play.log"; }

void installPlayLog() { playsdk::InstallPlayLogFile(playLogFile()); }

}  // namespace app::liveview
