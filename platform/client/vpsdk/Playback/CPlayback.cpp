/*
 * Turns the client core's asynchronous playback interface into blocking calls for record queries
 * and single playbacks. PostPending posts a request and notes its sequence; the calling thread
 * then sleeps in AwaitReply until OnReply, on a core thread, matches that sequence, stores the
 * result and sets the event. A long query continues from inside the reply, each page being merged
 * into the shared record lists that StartByFile later reads by index. Media data takes a separate
 * path, through OnData to the caller's callback. The reply lock guards the pending sequences, the
 * result and the query state; the callback lock guards the callback, its user pointer and the
 * playback sequence.
 */
#include "platform/client/vpsdk/Playback/CPlayback.h"

#include <algorithm>
#include <string>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/vpsdk/PDLLMessageQueue.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/Playback/PDLLRecordLists.h"

namespace VPSdk {

namespace {

// The core's right word skips the channel check when set; this client always
// keeps the check, whatever the caller's flag says.
constexpr int32_t kKeepChannelCheck = 0;
// The plain record form of the query, no extras.
constexpr int32_t kPlainRecords = 0;
constexpr int32_t kNoStreamType = 0;
constexpr const char* kNoText = "";
// Playback options: transport, direction, speed mode, and the by-time bytes.
constexpr int32_t kTransMode = 1;
constexpr uint8_t kForward = 0;
constexpr int32_t kNormalSpeedMode = 0;
constexpr int32_t kTimeStreamType = 1;
constexpr uint8_t kTimeReverse = 0;
constexpr uint8_t kTimePbRight = 0;
constexpr uint8_t kTimeFlag = 1;
constexpr int32_t kPlayModeWord = 0;
constexpr float kNormalSpeed = 1.0f;


using pdll::TextOf;

}  // namespace

// `playback` is used without a check, so it must not be null. The core is given `this`, so the
// object must stay at its address until the destructor removes the same function and pointer pair.
CPlayback::CPlayback(int32_t handle, IVPSDKPlayback* playback, PDLLRecordLists& lists)
    : m_nHandle(handle), m_pPlayback(playback), m_lists(lists) {
  m_pPlayback->SetCallback(&CPlayback::OnReply, this);
}

CPlayback::~CPlayback() { m_pPlayback->RemoveCallback(&CPlayback::OnReply, this); }

int32_t CPlayback::PlaybackSequence() {
  dsl::DAutoLock<dsl::DMutex> lock(m_callbackLock);
  return m_nPlaySeq;
}

// The three values change together, so OnData never pairs a callback with another call's user
// pointer. OnData holds this lock while it calls out, so clearing the callback also waits for a
// data call running on another thread.
void CPlayback::SetCallback(VPSDKMediaDataCallback callback, void* user, int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_callbackLock);
  m_dataCallback = callback;
  m_pUser = user;
  m_nPlaySeq = seq;
}

// Posts under the reply lock. A reply that comes at once then blocks in OnReply until its sequence
// is in m_pending; without the lock it would be turned away as unknown and the caller would wait
// until the timeout.
template <class Post>
int32_t CPlayback::PostPending(Post post) {
  dsl::DAutoLock<dsl::DMutex> reply(m_replyLock);
  const int32_t seq = post();
  if (seq < 0) return seq;
  // Resetting after the post is in time, since OnReply cannot set the event before this lock is
  // released.
  m_resultEvent.Reset();
  m_nResult = -1;
  m_pending.push_back(seq);
  return seq;
}

// The caller must hold the reply lock. False means nobody here waits for that sequence.
bool CPlayback::RemovePending(int32_t seq) {
  auto it = std::find(m_pending.begin(), m_pending.end(), seq);
  if (it == m_pending.end()) return false;
  m_pending.erase(it);
  return true;
}

// Waits without the reply lock, which OnReply needs to deliver the result. There is one event and
// one result per object, so each wait ends by clearing every pending sequence.
int32_t CPlayback::AwaitReply(int32_t seq, int32_t timeoutMs) {
  const bool signalled = m_resultEvent.Wait(timeoutMs < 0 ? -1 : timeoutMs) == 1;
  dsl::DAutoLock<dsl::DMutex> reply(m_replyLock);
  m_resultEvent.Reset();
  // A query's follow-ups stay pending under their own sequences: none of
  // them may end a later wait.
  const bool stillPending = RemovePending(seq) || m_querying;
  m_pending.clear();
  m_querying = false;
  // A reply can land between the end of the wait and the taking of the lock. It has then removed
  // its sequence and ended the query, so its result counts and no timeout is reported.
  if (!signalled && stillPending) return VPSDK_RET_TIMEOUT;
  return m_nResult < 0 ? VPSDK_RET_SEND_FAILED : m_nResult;
}

// ---- Query ------------------------------------------------------------------------

int32_t CPlayback::Query(const VPSDKRecordQuery& query, int32_t timeoutMs, int32_t* outCount) {
  const std::string camera = TextOf(query.channelId);
  // Dropped before asking, so a failed query cannot leave an older result to be read as the new
  // one.
  m_lists.Remove(camera);
  // The query state is set inside the post, under the reply lock, because OnReply reads it on
  // another thread.
  const int32_t seq = PostPending([&] {
    m_query = query;
    m_querying = true;
    const int32_t posted =
        m_pPlayback->QueryRecord(camera.c_str(), query.recordSource, query.recordType, query.beginTime,
                                 query.endTime, kKeepChannelCheck, kNoStreamType, kNoText, kPlainRecords, nullptr);
    // Stays the first request's sequence through all follow-ups, so each Merge() of this query
    // carries the same number.
    m_querySeq = posted;
    if (posted < 0) m_querying = false;
    return posted;
  });
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  // The timeout covers the whole chain of requests, as the event is set only after the last reply.
  // Pages merged before a failure or timeout stay in the list.
  const int32_t result = AwaitReply(seq, timeoutMs);
  if (result != 0) return result;
  size_t count = 0;
  m_lists.Read(camera, [&](const PDLLRecordList& list) { count = list.entries.size(); });
  if (outCount) *outCount = static_cast<int32_t>(count);
  return 0;
}

// Runs on a core thread with the reply lock held by OnReply. True means the query is over, false
// that a follow-up was posted; *result changes only when the follow-up is refused.
bool CPlayback::CollectLocked(const VPSDKCBMessage& body, int32_t* result) {
  const auto* reply = dynamic_cast<const QueryRecordMsg*>(&body);
  if (reply == nullptr || body.m_retVal != 0) return true;
  std::vector<PDLLRecordEntry> entries;
  entries.reserve(reply->m_records.size());
  for (const RecordFileInfo& file : reply->m_records) entries.push_back(RecordEntryOf(file));
  const std::string camera = TextOf(m_query.channelId);
  const size_t kept = m_lists.Merge(camera, m_querySeq, entries);
  // The query ends when the list has reached its limit, or when a reply is shorter than a full
  // one, which means nothing is left to fetch.
  if (kept >= PDLLRecordLists::kMaxEntries || entries.size() < kFullReply) return true;
  const uint64_t lastEnd = entries.back().endTime;
  // The next request starts where the last entry ended. With a query up to 5000 and a last end of
  // 4200, it asks for 4200 to 5000; a last end of 5001 stops the chain.
  if (static_cast<int64_t>(lastEnd) > m_query.endTime) return true;
  const int32_t next = m_pPlayback->QueryRecord(camera.c_str(), m_query.recordSource, m_query.recordType,
                                                static_cast<int64_t>(lastEnd), m_query.endTime, kKeepChannelCheck,
                                                kNoStreamType, kNoText, kPlainRecords, nullptr);
  if (next < 0) {
    // The rest of the list cannot be asked for: the caller learns it is cut.
    *result = VPSDK_RET_SEND_FAILED;
    return true;
  }
  // OnReply still holds the reply lock, so the follow-up's reply cannot be looked up before its
  // sequence is stored here.
  m_pending.push_back(next);
  return false;
}

// ---- Playback ---------------------------------------------------------------------

int32_t CPlayback::FinishStart(int32_t seq, int32_t timeoutMs, int32_t* outSeq) {
  // A negative sequence means the post was refused: nothing to wait for or stop, just the callback
  // to clear.
  if (seq < 0) {
    SetCallback(nullptr, nullptr, -1);
    return VPSDK_RET_SEND_FAILED;
  }
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_callbackLock);
    m_nPlaySeq = seq;
  }
  // Written before the wait, as data may reach the callback ahead of the reply. After a failed
  // start it therefore holds the sequence of a playback that was stopped again.
  if (outSeq) *outSeq = seq;
  const int32_t result = AwaitReply(seq, timeoutMs);
  if (result == 0) return 0;
  // Undo: the platform may have started it after all.
  (void)m_pPlayback->StopPlayback(seq);
  SetCallback(nullptr, nullptr, -1);
  return result;
}

// Plays an entry of the list an earlier query kept for this channel. VPSDK_RET_NOT_FOUND means
// there is no such list, VPSDK_RET_NO_DATA that the index is past its end: index 40 in a list of
// 40 entries, for instance.
int32_t CPlayback::StartByFile(const VPSDKPlaybackFileInfo& info, VPSDKMediaDataCallback callback, void* user,
                               int32_t timeoutMs, int32_t* outSeq) {
  if (info.fileIndex < 0) return VPSDK_RET_INVALID_PARAM;
  SetCallback(callback, user, -1);
  PDLLRecordEntry entry{};
  int32_t found = VPSDK_RET_NOT_FOUND;
  m_lists.Read(TextOf(info.channelId), [&](const PDLLRecordList& list) {
    found = static_cast<size_t>(info.fileIndex) < list.entries.size() ? 0 : VPSDK_RET_NO_DATA;
    // Copied, so the start below does not depend on the list staying unchanged after Read()
    // returns.
    if (found == 0) entry = list.entries[static_cast<size_t>(info.fileIndex)];
  });
  if (found != 0) {
    SetCallback(nullptr, nullptr, -1);
    return found;
  }
  PlaybackFileInfo file;
  InitPlaybackParam(&file);
  file.recordSource = static_cast<int32_t>(entry.flag);
  // The caller's recordSource goes into playMode, while the file's own recordSource comes from the
  // entry's flag.
  file.playMode = info.recordSource;
  BoundedCopy(file.fileName, entry.textA);
  file.ssId = static_cast<int32_t>(entry.value32);
  BoundedCopy(file.diskId, entry.textB);
  file.handle = static_cast<int64_t>(entry.last);
  // Each zero time falls back to the entry's own. For an entry from 900 to 1800, a begin of 1000
  // with an end of 0 asks for 1000 to 1800.
  file.beginTime = info.beginTime != 0 ? info.beginTime : static_cast<int64_t>(entry.beginTime);
  file.endTime = info.endTime != 0 ? info.endTime : static_cast<int64_t>(entry.endTime);
  const std::string camera = TextOf(info.channelId);
  const int32_t seq = PostPending([&] {
    return m_pPlayback->StartPlaybackByFileInfo(camera.c_str(), &file, &CPlayback::OnData, this, kKeepChannelCheck,
                                                kTransMode, kForward, kNormalSpeedMode);
  });
  return FinishStart(seq, timeoutMs, outSeq);
}

// Needs no earlier query, since the channel and the time range go straight to the core.
int32_t CPlayback::StartByTime(const VPSDKPlaybackTimeInfo& info, VPSDKMediaDataCallback callback, void* user,
                               int32_t timeoutMs, int32_t* outSeq) {
  SetCallback(callback, user, -1);
  const std::string camera = TextOf(info.channelId);
  const int32_t seq = PostPending([&] {
    return m_pPlayback->StartPlaybackByTime(camera.c_str(), info.recordType, info.beginTime, info.endTime,
                                            info.recordSource, &CPlayback::OnData, this, kKeepChannelCheck,
                                            kTimeStreamType, kNoText, kTransMode, kTimeReverse, kTimePbRight,
                                            kTimeFlag);
  });
  return FinishStart(seq, timeoutMs, outSeq);
}

int32_t CPlayback::Pause(int32_t timeoutMs) {
  // Read before posting, so the callback lock is never held together with the reply lock. The
  // request gets its own sequence, and that is the one waited for.
  const int32_t play = PlaybackSequence();
  const int32_t seq = PostPending([&] { return m_pPlayback->PausePlayback(play, kPlayModeWord); });
  return seq < 0 ? VPSDK_RET_SEND_FAILED : AwaitReply(seq, timeoutMs);
}

// Resumes at normal speed.
int32_t CPlayback::Resume(int32_t timeoutMs) {
  const int32_t play = PlaybackSequence();
  const int32_t seq = PostPending([&] { return m_pPlayback->ResumePlayback(play, kNormalSpeed, kPlayModeWord); });
  return seq < 0 ? VPSDK_RET_SEND_FAILED : AwaitReply(seq, timeoutMs);
}

// The callback and sequence are cleared only on success. After a failure data keeps flowing and
// the object can still be found by its sequence, so the stop can be repeated.
int32_t CPlayback::Stop(int32_t timeoutMs) {
  const int32_t play = PlaybackSequence();
  const int32_t seq = PostPending([&] { return m_pPlayback->StopPlayback(play); });
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  const int32_t result = AwaitReply(seq, timeoutMs);
  if (result == 0) SetCallback(nullptr, nullptr, -1);
  return result;
}

// Stops without waiting for a reply. The sequence is read first because clearing sets it to -1;
// the callback goes before the request, so no data reaches the caller from then on.
void CPlayback::Abandon() {
  const int32_t play = PlaybackSequence();
  SetCallback(nullptr, nullptr, -1);
  if (play >= 0) (void)m_pPlayback->StopPlayback(play);
}

// ---- Client core's threads -----------------------------------------------------------

int32_t CPlayback::OnReply(int32_t, VPSDKCBMessage* body, void* user) {
  auto* self = static_cast<CPlayback*>(user);
  if (self == nullptr || body == nullptr) return -1;
  pdll::UserCallbackScope scope;
  dsl::DAutoLock<dsl::DMutex> reply(self->m_replyLock);
  // Replies to requests that are not this object's, or that it no longer waits for, are turned
  // away with -1.
  if (!self->RemovePending(body->m_sequence)) return -1;
  int32_t result = body->m_retVal;
  if (body->m_cmd == VPSDK_CMD_QUERY_RECORD && self->m_querying) {
    // Returning without setting the event keeps the thread in Query() asleep until the last page
    // is in.
    if (!self->CollectLocked(*body, &result)) return 0;  // a follow-up is on its way
    self->m_querying = false;
  }
  self->m_nResult = result;
  self->m_resultEvent.Set();
  return 0;
}

// Runs on a core thread and holds the callback lock while in the caller's code, so a slow callback
// delays PlaybackSequence() and with it any search of the client's playback list. Data without a
// callback is dropped.
int CPlayback::OnData(int32_t sessionId, int32_t mediaType, const char* cameraId, int32_t param, const uint8_t* data,
                      int32_t length, void* user) {
  auto* self = static_cast<CPlayback*>(user);
  if (self == nullptr) return -1;
  dsl::DAutoLock<dsl::DMutex> lock(self->m_callbackLock);
  if (self->m_dataCallback) {
    pdll::UserCallbackScope scope;
    self->m_dataCallback(self->m_nHandle, sessionId, mediaType, cameraId, param,
                         reinterpret_cast<char*>(const_cast<uint8_t*>(data)), length, self->m_pUser);
  }
  return 0;
}

}  // namespace VPSdk
