#pragma once
// KWFileTransfers: the files a session moves in slices, and the cache folder
// that downloads are written into. Uploads keep the slice last sent; downloads
// keep which of the slices 1..limit have been written, so a download is done
// when every slice is in place, never because the last one arrived. One piece
// size per transfer places every slice and counts them; a slice covers its
// place only with exactly the bytes of that place (the piece size, the rest
// of the file for the last), and one longer than its place is refused, so no
// slice can spill over its neighbour or past the file's end. The whole-file
// form knows no length of its own: its one reply announces the slice count,
// and the last slice's length ends the file.
//
// File ids come from the server: only plain names (no "/", "..", NUL) become
// files, opened inside the cache folder without following a link. Owned by
// the session; every member runs on the connection queue.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/wire/Message.h"

namespace messaging::session {

// One file in transfer.
struct KWFileRecord {
  enum class Kind { Upload, SlicedDownload, WholeDownload };
  Kind kind = Kind::Upload;
  std::string filePath;
  std::string fileId;
  std::string toUid;
  int64_t fileType = 0;
  int64_t targetType = 0;
  uint64_t fileLength = 0;
  std::optional<std::string> thumbnail;
  std::string extent;
  uint32_t limit = 0;
  // Whole-file form: the reply announces `limit` and, by its last slice, the length.
  bool limitFromReply = false;
  uint32_t index = 0;  // uploads: the slice last sent
  uint32_t piecesize = 0;
  std::vector<bool> written;  // downloads: slice i is written[i - 1]
  uint32_t writtenCount = 0;

  bool isDownload() const { return kind != Kind::Upload; }
  bool complete() const { return !limitFromReply && writtenCount == limit; }
  // The lowest slice not written yet (limit + 1 when none is missing).
  uint32_t firstMissing() const;
};

// What a download reply did.
struct KWDownloadStep {
  // Refused: a slice longer than its place, or a whole-file reply that is
  // not the file (slices missing, outside the announced count, or not filling
  // their places); nothing of such a reply is written.
  enum class Outcome { Done, More, NothingUsable, Refused, OpenFailed };
  Outcome outcome = Outcome::NothingUsable;
  uint32_t highest = 0;  // the highest slice number written by this reply
};

class KWFileTransfers {
 public:
  explicit KWFileTransfers(std::string cachePath) : cachePath_(std::move(cachePath)) {}

  // ceil(length / piecesize); 0 for an empty file or a piece size of 0.
  static uint32_t limitFor(uint64_t length, uint32_t piecesize);
  // A name that may become a file in the cache folder.
  static bool isSafeFileId(std::string_view fid);

  void file(KWFileRecord record) { records_[record.fileId] = std::move(record); }
  KWFileRecord* find(const std::string& fid);
  void erase(const std::string& fid) { records_.erase(fid); }
  bool isDownload(const std::string& fid) const;

  // The first slice of an upload reply the server may have asked for
  // (1..limit); none when the reply names no such slice.
  static std::optional<uint32_t> nextUploadSlice(const KWFileRecord& record, const wire::FileData& reply);

  // Writes a download reply's slices into "<cachePath>/<fileId>": a sliced
  // download into the file as it is (created with the file's length when
  // absent), a whole-file download into a file made anew, only once the
  // reply holds every slice. A sliced download skips slices outside
  // 1..limit and those shorter than their place (asked again later).
  KWDownloadStep writeDownload(KWFileRecord& record, const wire::FileData& reply);
  std::string localPath(const std::string& fid) const { return cachePath_ + "/" + fid; }

 private:
  int openLocal(const std::string& fid, bool anew, uint64_t length) const;
  // Takes the slice count and length a whole-file reply announces; false
  // when the reply does not announce one file.
  static bool takeAnnouncedLength(KWFileRecord& record, const wire::FileData& reply);

  std::string cachePath_;
  std::map<std::string, KWFileRecord> records_;  // file id -> transfer
};

}  // namespace messaging::session
