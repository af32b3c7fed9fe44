/*
 * Prepares the target of a snapshot and writes it with plain POSIX and stdio calls. The functions
 * share nothing but the replaceable free-space query, which a mutex guards; the path checks read
 * at most kSnapshotPathLimit bytes.
 */
#include "platform/play/SnapshotFiles.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace playsdk {
namespace {

std::optional<uint64_t> StatvfsFreeSpace(const std::string& folder) {
  struct statvfs info{};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.f_bavail) * info.f_bsize;
}

std::mutex& QueryMutex() {
  static std::mutex mutex;
  return mutex;
}

FreeSpaceQuery& Query() {
  static FreeSpaceQuery query;
  return query;
}

bool IsCut(char c) { return c == '/' || c == '\\'; }

}  // namespace

int CreateParentDirectories(const char* path) {
  if (!path) return 0;
  const size_t length = strnlen(path, kSnapshotPathLimit);
  if (length >= kSnapshotPathLimit) return 0;
  // For "/a/b/c.jpg" the cuts at 2 and 4 give "/a", then "/a/b". Starting at 1 avoids an empty
  // folder name from a leading slash.
  for (size_t i = 1; i < length; ++i) {
    if (!IsCut(path[i])) continue;
    const std::string folder(path, i);
    struct stat info{};
    if (stat(folder.c_str(), &info) != 0) mkdir(folder.c_str(), 0755);
  }
  return 1;
}

void SetFreeSpaceQuery(FreeSpaceQuery query) {
  std::lock_guard<std::mutex> lock(QueryMutex());
  Query() = std::move(query);
}

int HasFreeSpace(const char* path, uint64_t bytes) {
  if (!path) return 0;
  const size_t length = strnlen(path, kSnapshotPathLimit);
  if (length >= kSnapshotPathLimit) return 0;
  const std::string text(path, length);
  const size_t cut = text.find_last_of('/');
  if (cut == std::string::npos) return 0;
  // "/file" lies in the root folder.
  const std::string folder = cut == 0 ? std::string("/") : text.substr(0, cut);
  // The query is copied under the lock and called outside it, so a slow query holds up no other
  // caller.
  FreeSpaceQuery query;
  {
    std::lock_guard<std::mutex> lock(QueryMutex());
    query = Query();
  }
  const std::optional<uint64_t> available = query ? query(folder) : StatvfsFreeSpace(folder);
  return available.value_or(0) >= bytes ? 1 : 0;
}

bool WriteWholeFile(const char* path, const uint8_t* data, size_t length) {
  if (!path || (!data && length > 0)) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = length == 0 || std::fwrite(data, 1, length, file) == length;
  // Flush and close stand left of && so that both run even after a failed write; they also bring
  // out errors of buffered bytes, such as a full disk.
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path);
  return ok;
}

}  // namespace playsdk
