#include "messaging/session/KWFileTransfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace messaging::session {

uint32_t KWFileRecord::firstMissing() const {
  const auto it = std::find(written.begin(), written.end(), false);
  return static_cast<uint32_t>(it - written.begin()) + 1;
}

uint32_t KWFileTransfers::limitFor(uint64_t length, uint32_t piecesize) {
  if (piecesize == 0) return 0;
  return static_cast<uint32_t>(length / piecesize + (length % piecesize ? 1 : 0));
}

bool KWFileTransfers::isSafeFileId(std::string_view fid) {
  return !fid.empty() && fid.find('/') == std::string_view::npos && fid.find('\0') == std::string_view::npos &&
         fid.find("..") == std::string_view::npos && fid != ".";
}

KWFileRecord* KWFileTransfers::find(const std::string& fid) {
  auto it = records_.find(fid);
  return it == records_.end() ? nullptr : &it->second;
}

bool KWFileTransfers::isDownload(const std::string& fid) const {
  auto it = records_.find(fid);
  return it != records_.end() && it->second.isDownload();
}

std::optional<uint32_t> KWFileTransfers::nextUploadSlice(const KWFileRecord& record, const wire::FileData& reply) {
  for (const auto& slice : reply.slice())
    if (slice.index() >= 1 && static_cast<uint32_t>(slice.index()) <= record.limit)
      return static_cast<uint32_t>(slice.index());
  return std::nullopt;
}

int KWFileTransfers::openLocal(const std::string& fid, bool anew, uint64_t length) const {
  if (!isSafeFileId(fid)) return -1;
  const int dir = ::open(cachePath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
  int fd = anew ? -1 : ::openat(dir, fid.c_str(), kFlags);
  if (fd < 0) {
    // Absent (or to be made anew): created empty, then sized.
    fd = ::openat(dir, fid.c_str(), kFlags | O_CREAT | (anew ? O_TRUNC : 0), 0600);
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::close(dir);
  return fd;
}

namespace {
bool writeAll(int fd, const std::string& data, uint64_t offset) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

KWDownloadStep KWFileTransfers::writeDownload(KWFileRecord& record, const wire::FileData& reply) {
  KWDownloadStep step;
  const bool whole = record.kind == KWFileRecord::Kind::WholeDownload;
  uint64_t total = 0;
  for (const auto& slice : reply.slice()) total += slice.data().size();
  const int fd = openLocal(record.fileId, whole, whole ? total : record.fileLength);
  if (fd < 0) {
    step.outcome = KWDownloadStep::Outcome::OpenFailed;
    return step;
  }
  uint32_t added = 0;
  for (const auto& slice : reply.slice()) {
    if (slice.index() < 1 || static_cast<uint32_t>(slice.index()) > record.limit) continue;  // 0 would wrap the offset
    const auto i = static_cast<uint32_t>(slice.index());
    const uint64_t offset = static_cast<uint64_t>(i - 1) * record.piecesize;
    if (!writeAll(fd, slice.data(), offset)) continue;
    step.highest = std::max(step.highest, i);
    if (!record.written[i - 1]) {
      record.written[i - 1] = true;
      ++record.writtenCount;
      ++added;
    }
  }
  ::close(fd);
  if (record.complete())
    step.outcome = KWDownloadStep::Outcome::Done;
  else
    step.outcome = added > 0 && !whole ? KWDownloadStep::Outcome::More : KWDownloadStep::Outcome::NothingUsable;
  return step;
}

}  // namespace messaging::session
