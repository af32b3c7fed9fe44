// KWSessionManager: messages, voice pieces and files.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <random>

#include "kit/foundation/Clock.h"
#include "messaging/api/KChatErrors.h"
#include "messaging/session/KWSessionManager.h"
#include "messaging/session/KWSessionTags.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/transport/Timeouts.h"

namespace messaging::session {

namespace Errors = api::KChatErrors;

namespace {
// A whole small file (a thumbnail); nothing when it cannot be read.
std::optional<std::string> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Read afresh on each call, so a changed setting applies to the next transfer, while one under way
// keeps the size stored in its record.
uint32_t configuredPieceSize() { return transport::KWCoreManager::sharedInstance()->fields().piecesize; }

// Slices of an upload after the first, and the requests for further batches
// of a download, are covered by the operation's timer, not a tag of their own.
constexpr double kSliceWriteTimeoutSeconds = 5;
constexpr int64_t kUntaggedSendWrite = 0;
// The write time-out of a file meta's sync request.
constexpr double kFileMetaTimeoutSeconds = 120;
// Downloads of fewer slices come whole in one reply.
constexpr uint32_t kMinSlicedDownload = 6;

}  // namespace

// ---- Messages and voice

void KWSessionManager::sendMessage(const std::string& target, int64_t targetType, int64_t type, int64_t tag,
                                   std::string content, std::string ext, double timeout) {
  // The missing span id marks a plain message; queueMessage then leaves the span and sequence
  // fields of the record unset.
  KWOutgoingMessage m{target, targetType, type, tag, std::move(content), std::move(ext), timeout, std::nullopt, 0};
  onQueueCounted([this, m = std::move(m)] { queueMessage(m); });
}

void KWSessionManager::sendVoice(const std::string& target, int64_t targetType, std::string content, std::string ext,
                                 const std::string& spanId, int64_t sequenceNo, int64_t tag, double timeout) {
  KWOutgoingMessage m{target, targetType, kVoiceKind, tag, std::move(content), std::move(ext), timeout, spanId,
                      sequenceNo};
  onQueueCounted([this, m = std::move(m)] { queueMessage(m); });
}

void KWSessionManager::queueMessage(const KWOutgoingMessage& given) {
  KWOutgoingMessage m = given;
  m.timeout = transport::timeoutOr(m.timeout, kDefaultMessageTimeoutSeconds);
  // Two identifiers are in play: the fresh number is the record's index and write tag, while the
  // caller's tag names the timer and is what the app hears. mutableTagDict_ leads from the first
  // to the second.
  const uint64_t number = uuid();
  const std::string index = std::to_string(number);
  const std::string tagText = std::to_string(m.tag);
  mutableTagDict_[index] = tagText;
  timers_->setupCallerTimer(m.timeout, m.tag);
  wire::ExtContent ext;
  ext.set_thumbnail("");
  ext.set_content(m.ext);
  ext.set_length(0);
  wire::Meta record;
  record.set_index(index);
  record.set_from(userId_);
  record.set_to(m.target);
  // The type travels as a single byte holding its low eight bits: 65 becomes "A", and 258 would
  // become the byte 2.
  record.set_type(std::string(1, static_cast<char>(static_cast<uint8_t>(m.type))));
  record.set_content(m.content);
  wire::appendBytes(ext, *record.mutable_contentext());
  if (m.spanId) {
    record.set_spanid(*m.spanId);
    record.set_sequenceno(static_cast<int32_t>(m.sequenceNo));
  }
  queueRecord(m.target, m.targetType, std::move(record), m.timeout, static_cast<int64_t>(number));
  if (!services_.innerAnalysis) return;
  if (m.spanId)
    services_.innerAnalysis->startRecordSendVoice(tagText);
  else
    services_.innerAnalysis->startRecordSendMessage(tagText);
}

void KWSessionManager::queueRecord(const std::string& target, int64_t targetType, wire::Meta record, double timeout,
                                   int64_t writeTag) {
  const std::string folder = targetType == KWTargetChatRoom ? KWSyncFlow::getChatRoomId(userId_, target)
                                                            : KWSyncFlow::getFolderId(userId_, target);
  // A packet goes out here if the sync flow hands back a request. Otherwise the record is left
  // with the flow, and this call's time-out and write tag are not used.
  if (auto request = syncFlow_.queueClientChange(folder, std::move(record)))
    send(wire::KWSyncMessage(request->command, request->toSyncReq()).messageData(), timeout, writeTag);
}

// Turns a write confirmation into onSendPreBack with the caller's tag. Messages are found by
// number directly; the first slice of an upload takes two steps, number to file id to tag. With
// number 7 filed for file "f" and "f" filed under tag 3, the app hears 3.
void KWSessionManager::onReceiveSocketWriteTag(int64_t tag) {
  const std::string key = std::to_string(tag);
  std::optional<std::string> tagText;
  if (auto it = mutableTagDict_.find(key); it != mutableTagDict_.end()) tagText = it->second;
  if (auto it = mutableFileTagDict_.find(key); it != mutableFileTagDict_.end()) tagText = it->second;
  if (auto file = mutableUuidByFileDict_.find(key); file != mutableUuidByFileDict_.end())
    if (auto it = mutableFileTagDict_.find(file->second); it != mutableFileTagDict_.end()) tagText = it->second;
  // Later slices go out under kUntaggedSendWrite, so their confirmations stop here unless
  // something is filed under "0".
  if (!tagText) return;
  const int64_t value = tag32(*tagText);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onSendPreBack) d.onSendPreBack(sdk, value);
  });
}

// ---- Files

uint32_t KWSessionManager::getLimitByFileLength(uint64_t length) {
  // Uses the same count rule as startUpload, so the result matches the slice count of an upload
  // started under the same configured piece size.
  return KWFileTransfers::limitFor(length, configuredPieceSize());
}

std::string KWSessionManager::getFileId(const std::string& uid, const std::string& receiver) {
  // The generator is shared between calls. startUpload calls this while holding signedInMutex_,
  // which also keeps two uploads from advancing it at once.
  static std::mt19937 random{std::random_device{}()};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      kit::Clock::wallClockNow().time_since_epoch()).count();
  // The time is whole seconds times 1000, followed by a number from 1000 to 1999. Uid "a",
  // receiver "b", second 5 and a remainder of 42 give "a-b-5000-1042". Ids for the same pair
  // within one second differ by the last part alone.
  return uid + "-" + receiver + "-" + std::to_string(static_cast<uint64_t>(seconds) * 1000) + "-" +
         std::to_string(random() % 1000 + 1000);
}

std::optional<std::string> KWSessionManager::sendFile(const std::string& receiver,
                                                      const std::optional<std::string>& fid, const std::string& path,
                                                      std::string extent, uint32_t index, int64_t type,
                                                      int64_t targetType, int64_t tag, double timeout) {
  // The length 0 is overwritten by startUpload with the size on disk. A missing file id becomes an
  // empty one, which makes startUpload create it.
  return startUpload({receiver, fid.value_or(""), path, std::nullopt, std::move(extent), 0, index, type, targetType,
                      tag, timeout});
}

std::optional<std::string> KWSessionManager::sendFileWithThumbnail(
    const std::string& receiver, const std::optional<std::string>& fid, const std::string& path,
    const std::string& nailpath, std::string extent, uint32_t index, int64_t type, int64_t targetType, int64_t tag,
    double timeout) {
  return startUpload({receiver, fid.value_or(""), path, nailpath, std::move(extent), 0, index, type, targetType, tag,
                      timeout});
}

std::optional<std::string> KWSessionManager::startUpload(UploadStart start) {
  struct stat attributes {};
  // A path that cannot be examined ends the call before anything is filed, timed or sent. The
  // caller learns of it from the empty result, as no callback follows.
  if (::stat(start.path.c_str(), &attributes) != 0) return std::nullopt;
  start.length = static_cast<uint64_t>(attributes.st_size);
  start.timeout = transport::timeoutOr(start.timeout, kDefaultFileTimeoutSeconds);
  if (start.fid.empty()) {
    // This part still runs on the calling thread, not the queue, so the signed-in user is read
    // under its lock.
    std::lock_guard lock(signedInMutex_);
    start.fid = getFileId(signedInUser_, start.receiver);
  }
  // Copied before start is moved into the lambda, so the id can still be returned.
  const std::string fid = start.fid;
  onQueueCounted([this, start = std::move(start)] {
    const std::string tagText = std::to_string(start.tag);
    const uint64_t number = uuid();
    // Lets the confirmation of the first slice's write find the file id, and through it the tag.
    mutableUuidByFileDict_[std::to_string(number)] = start.fid;
    std::optional<std::string> thumbnail;
    if (start.nailpath && !(thumbnail = readWhole(*start.nailpath))) return;
    KWFileRecord record;
    record.filePath = start.path;
    record.fileId = start.fid;
    record.toUid = start.receiver;
    record.fileType = start.type;
    record.targetType = start.targetType;
    record.fileLength = start.length;
    record.thumbnail = std::move(thumbnail);
    record.extent = start.extent;
    // The piece size is fixed in the record: the slice count and the later slices must come from
    // the same size, even if the setting changes midway.
    record.piecesize = configuredPieceSize();
    record.limit = KWFileTransfers::limitFor(record.fileLength, record.piecesize);
    record.index = start.index;
    mutableFileTagDict_[start.fid] = tagText;
    transfers_.file(record);
    timers_->setupCallerTimer(start.timeout, start.tag);
    // The caller chooses the first slice, so an upload can begin past the start of the file.
    sendSlice(record, start.index, start.timeout, static_cast<int64_t>(number));
    if (services_.innerAnalysis) services_.innerAnalysis->startRecordSendFile(tagText);
  });
  return fid;
}

void KWSessionManager::sendSlice(const KWFileRecord& record, uint32_t index, double timeout, int64_t writeTag) {
  // Read now: at most one slice of an upload is in memory and in flight.
  if (auto packet = wire::KWSendFileMessage::initWithFile(record.filePath, record.fileId, record.limit, index,
                                                          record.piecesize))
    send(packet->messageData(), timeout, writeTag);
}

// Drives the upload: a reply that names slices leads to at most one further slice, and a reply
// that names none leads to publishing the file.
void KWSessionManager::onProcessSendFileData(const wire::FileData& reply) {
  KWFileRecord* record = transfers_.find(reply.fid());
  if (!record || record->isDownload()) return;  // the upload has ended meanwhile
  auto tagText = mutableFileTagDict_.find(reply.fid());
  if (tagText != mutableFileTagDict_.end()) {
    const int64_t tag = tag32(tagText->second);
    // Taken before the index moves on, so progress names the slice last sent. If slice 3 of 10 was
    // out, the app hears 3 of 10 even when the reply asks for 4.
    const uint32_t index = record->index, limit = record->limit;
    report([&](Delegate& d, api::KChatSDK* sdk) {
      if (d.onFileProgress) d.onFileProgress(sdk, tag, index, limit, std::nullopt);
    });
  }
  if (reply.slice_size() > 0) {
    // Only a slice of the file is sent: a number outside it would wrap the offset.
    if (auto next = KWFileTransfers::nextUploadSlice(*record, reply)) {
      // Moved on before the send, so the next reply reports progress for this slice.
      record->index = *next;
      sendSlice(*record, *next, kSliceWriteTimeoutSeconds, kUntaggedSendWrite);
    }
    // Returns even if no slice was accepted, so a reply that still names slices does not publish
    // the file.
    return;
  }
  // The server holds every slice: publish the file.
  queueFileMeta(*record, kUntaggedSendWrite);
}

void KWSessionManager::sendFileMeta(const std::string& receiver, int64_t type, int64_t targetType,
                                    const std::string& fid, std::optional<std::string> thumbnail, std::string extent,
                                    uint64_t length, uint32_t piecesize, int64_t writeTag) {
  // Filled with the fields that queueFileMeta reads. The path and slice count stay at their
  // defaults, and the record is not added to transfers_.
  KWFileRecord record;
  record.fileId = fid;
  record.toUid = receiver;
  record.fileType = type;
  record.targetType = targetType;
  record.thumbnail = std::move(thumbnail);
  record.extent = std::move(extent);
  record.fileLength = length;
  record.piecesize = piecesize;
  onQueue([this, record = std::move(record), writeTag] { queueFileMeta(record, writeTag); });
}

void KWSessionManager::queueFileMeta(const KWFileRecord& record, int64_t writeTag) {
  wire::ExtContent ext;
  ext.set_thumbnail(record.thumbnail.value_or(""));
  ext.set_content(record.extent);
  ext.set_length(static_cast<int32_t>(record.fileLength));
  ext.set_piecesize(static_cast<int32_t>(record.piecesize));
  wire::Meta meta;
  // The file id serves as both index and content. Upload and forward tags are filed under that
  // same id, so the index leads back to the caller's tag.
  meta.set_index(record.fileId);
  meta.set_from(userId_);
  meta.set_to(record.toUid);
  meta.set_type(std::string(1, static_cast<char>(static_cast<uint8_t>(record.fileType))));
  meta.set_content(record.fileId);
  wire::appendBytes(ext, *meta.mutable_contentext());
  queueRecord(record.toUid, record.targetType, std::move(meta), kFileMetaTimeoutSeconds, writeTag);
}

std::string KWSessionManager::forwardFileToUser(const std::string& receiver, const std::string& fid,
                                                const std::string& path, const std::string& nailpath,
                                                std::string extent, uint64_t length, uint32_t piecesize,
                                                int64_t type, int64_t targetType, int64_t tag, double timeout) {
  KWFileRecord record;
  record.filePath = path;
  record.fileId = fid;
  record.toUid = receiver;
  record.fileType = type;
  record.targetType = targetType;
  record.fileLength = static_cast<uint32_t>(length);
  record.extent = std::move(extent);
  record.piecesize = piecesize;
  record.limit = KWFileTransfers::limitFor(length, piecesize);
  timeout = transport::timeoutOr(timeout, kDefaultFileTimeoutSeconds);
  onQueueCounted([this, record = std::move(record), nailpath, tag, timeout]() mutable {
    // What counts is whether the thumbnail could be read, not its length: an empty file still
    // passes.
    if (!(record.thumbnail = readWhole(nailpath))) return;
    const std::string tagText = std::to_string(tag);
    // Kept apart from the upload tags, so forwarding a file whose upload is still running does not
    // overwrite that upload's tag.
    mutableForwardTagDict_[record.fileId] = tagText;
    timers_->setupCallerTimer(timeout, tag);
    if (services_.innerAnalysis) services_.innerAnalysis->startRecordSendFile(tagText);
    queueFileMeta(record, tag);  // no slice: the server holds the file
  });
  return fid;
}

void KWSessionManager::getFile(const std::string& fid, uint64_t filelength, uint32_t pieceSize, int64_t tag,
                               uint32_t index, double timeout) {
  onQueueCounted([=, this] { startDownload(fid, filelength, pieceSize, tag, index, timeout, false); });
}

void KWSessionManager::getFile(const std::string& fid, uint64_t filelength, int64_t tag, double timeout) {
  // Piece size 0 makes startDownload take the configured one. The length is passed along but not
  // read in the whole-file form.
  onQueueCounted([=, this] { startDownload(fid, filelength, 0, tag, 1, timeout, true); });
}

// The checks come first, and the tables are filled once the request is known to be allowed and to
// fit. Refusals go straight to doGetFile rather than endDownload, so a download of the same id
// already under way keeps its entries.
void KWSessionManager::startDownload(const std::string& fid, uint64_t length, uint32_t pieceSize, int64_t tag,
                                     uint32_t index, double givenTimeout, bool whole) {
  const double timeout = transport::timeoutOr(givenTimeout, kDefaultFileTimeoutSeconds);
  const std::string tagText = std::to_string(tag);
  if (!KWFileTransfers::isSafeFileId(fid)) {
    // The id names the local file: one that could leave the cache folder is refused.
    timers_->setupCallerTimer(timeout, tag);
    // doGetFile reports only after releasing the tag, which is why the timer is started even for a
    // refusal.
    return doGetFile(tagText, fid, Errors::make(Errors::kFileOpen));
  }
  KWFileRecord record;
  record.fileId = fid;
  // One size counts the slices and places them.
  record.piecesize = pieceSize ? pieceSize : configuredPieceSize();
  record.index = index;
  using wire::KWGetFileMessage;
  bool fits = true;
  if (whole) {
    // The whole-file form takes no length from its caller: the reply
    // announces the file, and a reply past the frame cap ends as a loss.
    record.limitFromReply = true;
  } else {
    record.fileLength = length;
    record.limit = KWFileTransfers::limitFor(length, record.piecesize);
    // Five slices come whole if one reply can hold them; six are asked for in batches, as are five
    // that do not fit in one reply.
    const bool wholeFits = KWGetFileMessage::replyFits(record.limit, record.piecesize, fid.size());
    // A small file comes whole unless its one reply would pass the frame cap.
    if (record.limit < kMinSlicedDownload && wholeFits) whole = true;
    // Tests the reply that will really be asked for: the whole file or one batch.
    fits = whole ? wholeFits
                 : KWGetFileMessage::replyFits(KWGetFileMessage::batchSize(record.limit), record.piecesize,
                                               fid.size());
  }
  if (!fits) {
    // Its reply could not be read: refused before it is asked, heard at once.
    timers_->setupCallerTimer(timeout, tag);
    return doGetFile(tagText, fid, Errors::make(Errors::kGetFile));
  }
  record.kind = whole ? KWFileRecord::Kind::WholeDownload : KWFileRecord::Kind::SlicedDownload;
  // One cleared flag per slice of the count known so far; in the whole-file form the count is
  // still to come with the reply.
  record.written.assign(record.limit, false);
  mutableFileTagDict_[fid] = tagText;
  // Built before the record is moved into transfers_, since it reads the record's limit.
  const std::string request = whole ? wire::KWGetFileMessage(fid).messageData()
                                    : wire::KWGetFileMessage(fid, record.limit, index).messageData();
  transfers_.file(std::move(record));
  timers_->setupCallerTimer(timeout, tag);
  send(request, timeout, tag);
}

void KWSessionManager::onProcessGetFileData(const wire::FileData& reply) {
  const std::string& fid = reply.fid();
  // Copied rather than referenced, because endDownload erases the table entry before it uses the
  // tag.
  std::optional<std::string> tagText;
  if (auto it = mutableFileTagDict_.find(fid); it != mutableFileTagDict_.end()) tagText = it->second;
  KWFileRecord* record = transfers_.find(fid);
  if (!record || !record->isDownload()) return;  // no download of this file under way
  // Every failure ends the download: it leaves the running tasks with its report.
  if (reply.slice_size() == 0) return endDownload(tagText, fid, Errors::make(Errors::kGetFile));
  const KWDownloadStep step = transfers_.writeDownload(*record, reply);
  using Outcome = KWDownloadStep::Outcome;
  if (step.outcome == Outcome::OpenFailed) return endDownload(tagText, fid, Errors::make(Errors::kFileOpen));
  if (step.outcome == Outcome::Refused) return endDownload(tagText, fid, Errors::make(Errors::kGetFile));
  // Reported before the outcome is acted on, so progress for the last slice is issued ahead of
  // onGetFile. A whole-file download gives no progress here.
  if (tagText && record->kind == KWFileRecord::Kind::SlicedDownload) {
    const int64_t tag = tag32(*tagText);
    const uint32_t limit = record->limit;
    report([&](Delegate& d, api::KChatSDK* sdk) {
      if (d.onFileProgress) d.onFileProgress(sdk, tag, step.highest, limit, std::nullopt);
    });
  }
  switch (step.outcome) {
    case Outcome::Done:
      return endDownload(tagText, fid, std::nullopt);
    case Outcome::More:
      // From the first slice still missing, so a skipped slice is asked again.
      return send(wire::KWGetFileMessage(fid, record->limit, record->firstMissing()).messageData(),
                  kSliceWriteTimeoutSeconds, kUntaggedSendWrite);
    default:
      // A refused slice, or slices missing that no further request would
      // bring: the download fails, once, and leaves the running tasks.
      return endDownload(tagText, fid, Errors::make(Errors::kGetFile));
  }
}

void KWSessionManager::endDownload(const std::optional<std::string>& tagText, const std::string& fid,
                                   const api::Error& error) {
  // Erased before the report, so the tables no longer show the download when it is made. The
  // arguments must not refer into the entries removed here; onProcessGetFileData passes the
  // reply's id and its own copy of the tag.
  mutableFileTagDict_.erase(fid);
  transfers_.erase(fid);
  doGetFile(tagText, fid, error);
}

void KWSessionManager::doGetFile(const std::optional<std::string>& tagText, const std::string& fid,
                                 const api::Error& error) {
  // Releasing the tag decides whether the caller is still waiting. With no tag, or one that can no
  // longer be released, nothing is reported, so a download that already got its answer is not
  // reported twice.
  if (!tagText || !releaseTagText(*tagText)) return;
  const int64_t tag = tag32(*tagText);
  report([&](Delegate& d, api::KChatSDK* sdk) {
    if (d.onGetFile) d.onGetFile(sdk, fid, tag, error);
  });
}

}  // namespace messaging::session
