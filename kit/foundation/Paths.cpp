/*
 * Works out where the application's files lie and reads, replaces and moves files. Folder paths
 * hang from dataRoot, which takes the override when one is set and the data_root setting
 * otherwise, and the named folders are made as they are asked for. Writing goes to a temporary
 * file that is flushed and then renamed over the target, so a reader sees the old content or the
 * new, not a part of it.
 */
#include "kit/foundation/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Settings.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultDataRoot = "~/.local/share/vt";

std::mutex gRootMutex;
fs::path gRootOverride;

fs::path folder(const fs::path& p) {
  Paths::ensureFolder(p);
  return p;
}

// Reads errno, so call it before anything else can change it.
std::string errnoText(const std::string& what, const fs::path& p) {
  return what + " " + p.string() + ": " + std::strerror(errno);
}

}  // namespace

fs::path Paths::expandHome(std::string_view p) {
  // A name such as "~other/x" stays as it is; "~" and "~/" both give the bare home folder.
  if (p == "~" || p.substr(0, 2) == "~/") {
    const char* home = std::getenv("HOME");
    fs::path base = home && *home ? home : "/tmp";
    return p.size() <= 2 ? base : base / std::string(p.substr(2));
  }
  return fs::path(std::string(p));
}

fs::path Paths::dataRoot() {
  {
    std::lock_guard lock(gRootMutex);
    if (!gRootOverride.empty()) return gRootOverride;
  }
  return expandHome(Settings::shared().string("data_root", kDefaultDataRoot));
}

void Paths::setDataRoot(const fs::path& root) {
  std::lock_guard lock(gRootMutex);
  // An empty root takes the override away, and dataRoot goes back to the setting.
  gRootOverride = root;
}

fs::path Paths::documents() { return folder(dataRoot() / "Documents"); }
fs::path Paths::library() { return folder(dataRoot() / "Library"); }
fs::path Paths::applicationSupport() { return folder(dataRoot() / "Library" / "Application Support"); }
fs::path Paths::caches() { return folder(dataRoot() / "Library" / "Caches"); }
fs::path Paths::preferences() { return folder(dataRoot() / "Library" / "Preferences"); }
fs::path Paths::temporary() { return folder(dataRoot() / "tmp"); }

Status Paths::ensureFolder(const fs::path& dir, bool privateFolder) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return success();
  fs::create_directories(dir, ec);
  if (ec) return Status::failure("cannot create folder " + dir.string() + ": " + ec.message());
  // Just the last folder is narrowed, not the parents made with it; a folder that already existed
  // has returned above with its mode unchanged.
  if (privateFolder) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  return success();
}

Status writeFileAtomically(const fs::path& file, std::string_view data, fs::perms perms) {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (auto st = Paths::ensureFolder(dir); !st) return st;
  // In the target's own folder, because rename cannot cross file systems; mkstemp overwrites the
  // X's in place.
  std::string tmpl = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return Status::failure(errnoText("cannot create a temporary file for", file));
  const fs::path tmp = tmpl;
  auto fail = [&](const std::string& what) {
    // Taken first, as close and unlink may change errno.
    std::string text = errnoText(what, file);
    ::close(fd);
    ::unlink(tmp.c_str());
    return Status::failure(text);
  };
  if (::fchmod(fd, static_cast<mode_t>(perms)) != 0) return fail("cannot set the mode of");
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    // write may take less than asked: with 4 of 10 bytes written, the next round sends 6 from
    // offset 4.
    done += static_cast<size_t>(n);
  }
  // Before the rename, or a crash could leave the final name on data that never reached the disk.
  if (::fsync(fd) != 0) return fail("cannot flush");
  // Not through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    std::string text = errnoText("cannot close", file);
    ::unlink(tmp.c_str());
    return Status::failure(text);
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    std::string text = errnoText("cannot replace", file);
    ::unlink(tmp.c_str());
    return Status::failure(text);
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return success();
}

Result<std::string> readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Result<std::string>::failure(errnoText("cannot read", file));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return Result<std::string>::failure(errnoText("cannot read", file));
  return ss.str();
}

Result<fs::path> moveAside(const fs::path& file) {
  const std::time_t t = std::chrono::system_clock::to_time_t(Clock::wallClockNow());
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
  fs::path target = file;
  target += std::string(".corrupt-") + stamp;
  std::error_code ec;
  // Two files moved in the same second must not collide, as rename would replace the first: the
  // second gets "-1" after the stamp.
  for (int i = 1; fs::exists(target, ec) && i < 1000; ++i) {
    target = file;
    target += std::string(".corrupt-") + stamp + "-" + std::to_string(i);
  }
  fs::rename(file, target, ec);
  if (ec) return Result<fs::path>::failure("cannot move " + file.string() + " aside: " + ec.message());
  return target;
}

}  // namespace kit
