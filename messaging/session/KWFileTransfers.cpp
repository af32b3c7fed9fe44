/*
 * Keeps the records of files moved in numbered slices and writes the downloaded ones into the
 * cache folder. A download reply passes through stages: a whole-file reply first fixes the slice
 * count and length, then every slice is checked against its place without touching the disk, and
 * only then is the file opened and written. Each slice written is marked in the record, and
 * completion is read from those marks. Slices count from 1, so slice i starts at byte (i - 1) *
 * piecesize.
 */
#include "messaging/session/KWFileTransfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace messaging::session {

uint32_t KWFileRecord::firstMissing() const {
  const auto it = std::find(written.begin(), written.end(), false);
  // Marks of true, false, true stop the search at position 1, which is slice 2.
  return static_cast<uint32_t>(it - written.begin()) + 1;
}

uint32_t KWFileTransfers::limitFor(uint64_t length, uint32_t piecesize) {
  if (piecesize == 0) return 0;
  // 2500 bytes in pieces of 1000 give 2 + 1 = 3 slices; 2000 bytes give exactly 2.
  return static_cast<uint32_t>(length / piecesize + (length % piecesize ? 1 : 0));
}

bool KWFileTransfers::isSafeFileId(std::string_view fid) {
  // A NUL is refused because c_str() would end the name there and open a different file than the
  // id names. ".." is refused anywhere, so "a..b" is no valid id either.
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
    // Sizing the file up front lets slices arrive in any order; the gaps read as zeros until they
    // are filled.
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
    // A short write only moves done forward and the loop goes on from there; an error or zero
    // gives false, and the caller then leaves the slice unmarked.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

namespace {
// The bytes slice i fills: the piece size, or what is left of the file for the last.
uint64_t placeOf(const KWFileRecord& record, uint32_t i) {
  // Callers pass i within 1..limit, so limit is at least 1 and the subtraction below cannot wrap.
  // With limit 3, pieces of 1000 and a length of 2500, slice 3 starts at 2000 and its place is 500
  // bytes.
  if (i < record.limit) return record.piecesize;
  const uint64_t start = static_cast<uint64_t>(record.limit - 1) * record.piecesize;
  return record.fileLength > start ? record.fileLength - start : 0;
}
}  // namespace

// An announced count of 3, pieces of 1000 and a last slice of 500 bytes give 2 * 1000 + 500 =
// 2500. The record changes only after every check has passed, so a refused reply leaves
// limitFromReply set and the next reply is judged afresh.
bool KWFileTransfers::takeAnnouncedLength(KWFileRecord& record, const wire::FileData& reply) {
  if (reply.slice_size() == 0 || record.piecesize == 0) return false;
  const int32_t announced = reply.slice(0).limit();
  // The whole file comes in this one reply: a count it cannot hold is a gap.
  if (announced < 1 || announced > reply.slice_size()) return false;
  const wire::DataSlice* last = nullptr;
  for (const auto& slice : reply.slice()) {
    if (slice.limit() != announced) return false;  // slices of two different files
    if (slice.index() == announced) last = &slice;
  }
  if (!last || last->data().empty() || last->data().size() > record.piecesize) return false;
  const uint64_t length = static_cast<uint64_t>(announced - 1) * record.piecesize + last->data().size();
  if (length > UINT32_MAX) return false;  // lengths are 32-bit quantities
  record.limit = static_cast<uint32_t>(announced);
  record.fileLength = length;
  record.written.assign(record.limit, false);
  record.writtenCount = 0;
  record.limitFromReply = false;
  return true;
}

KWDownloadStep KWFileTransfers::writeDownload(KWFileRecord& record, const wire::FileData& reply) {
  KWDownloadStep step;
  const bool whole = record.kind == KWFileRecord::Kind::WholeDownload;
  if (record.limitFromReply && !takeAnnouncedLength(record, reply)) {
    step.outcome = KWDownloadStep::Outcome::Refused;
    return step;
  }
  // Judged before anything is written: a reply with a slice longer than its
  // place, or a whole-file reply that is not the whole file, writes nothing.
  std::vector<bool> fills(static_cast<size_t>(reply.slice_size()), false);
  std::vector<bool> present(whole ? record.limit : 0, false);
  for (int k = 0; k < reply.slice_size(); ++k) {
    const auto& slice = reply.slice(k);
    const bool inRange = slice.index() >= 1 && static_cast<uint32_t>(slice.index()) <= record.limit;
    if (!inRange) {
      if (whole) step.outcome = KWDownloadStep::Outcome::Refused;
      continue;  // 0 would wrap the offset
    }
    const auto i = static_cast<uint32_t>(slice.index());
    const uint64_t place = placeOf(record, i);
    if (slice.data().size() > place || (whole && slice.data().size() != place)) {
      step.outcome = KWDownloadStep::Outcome::Refused;
      continue;
    }
    // In a sliced download a short slice is no reason to refuse the reply: its flag stays false,
    // the write loop passes over it, and it remains missing.
    fills[static_cast<size_t>(k)] = slice.data().size() == place;
    if (whole) present[i - 1] = true;
  }
  if (whole && std::find(present.begin(), present.end(), false) != present.end())
    step.outcome = KWDownloadStep::Outcome::Refused;
  if (step.outcome == KWDownloadStep::Outcome::Refused) return step;

  const int fd = openLocal(record.fileId, whole, record.fileLength);
  if (fd < 0) {
    step.outcome = KWDownloadStep::Outcome::OpenFailed;
    return step;
  }
  uint32_t added = 0;
  for (int k = 0; k < reply.slice_size(); ++k) {
    if (!fills[static_cast<size_t>(k)]) continue;
    const auto& slice = reply.slice(k);
    const auto i = static_cast<uint32_t>(slice.index());
    const uint64_t offset = static_cast<uint64_t>(i - 1) * record.piecesize;
    // A slice that could not be written stays unmarked, so firstMissing still finds it.
    if (!writeAll(fd, slice.data(), offset)) continue;
    step.highest = std::max(step.highest, i);
    // A slice that comes again is written again but counted once, which keeps writtenCount equal
    // to the number of true marks. A reply that only repeats slices therefore adds nothing and
    // ends as NothingUsable while others are missing.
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
