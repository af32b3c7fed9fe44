#pragma once
// The file checks of a snapshot: making the folders of the target path and
// asking whether its file system has room, and writing the image itself.
// Plain functions, safe from any thread. The free-space question goes through
// a replaceable query (statvfs by default) so that tests can answer it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace playsdk {

// Paths this long or longer are refused (the platform's fixed path buffer).
constexpr size_t kSnapshotPathLimit = 1024;

// Creates every missing folder on the path, outer one first; the last component
// (the file name) is never created. A slash or backslash in the first position
// is not a cut. Failures to create are ignored: 1, or 0 for a null path or one
// of kSnapshotPathLimit bytes or more.
int CreateParentDirectories(const char* path);

// Bytes available to the user on the file system holding the folder; nothing
// when it cannot be asked.
using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::string& folder)>;
// Replaces the query (an empty function restores statvfs). Tests only, while no
// snapshot runs.
void SetFreeSpaceQuery(FreeSpaceQuery query);

// 1 when the file system holding the path's folder (the text before its last
// slash) has at least `bytes` available, else 0. A file system that cannot be
// asked counts as full; a path without a slash or of kSnapshotPathLimit bytes
// or more is refused (0).
int HasFreeSpace(const char* path, uint64_t bytes);

// Replaces the file at path with the bytes. Every write is checked: on any
// failure the partial file is removed and the answer is false.
bool WriteWholeFile(const char* path, const uint8_t* data, size_t length);

}  // namespace playsdk
