#pragma once
// `CPlayback`: one record query or one playback of a client handle, over the
// Playback interface of the client core. It posts the request, waits for its
// reply on an event of its own (its reply callback is registered on the
// interface for the object's life) and hands the played blocks to the
// caller's data callback.
//
// A query collects the whole file list: while a reply is full (kFullReply
// files or more), ends before the asked range does and the list is below its
// limit, the reply callback asks again from the last file's end and the
// caller keeps waiting; the merged list is kept in the handle's record lists.
//
// Owner: the handle's playback list once a playback started; the calling
// function for a query or a start. The Playback interface belongs to the SDK
// entity and the record lists to the client object, both outliving every
// playback. Threads: requests on the caller's thread; the reply callback on
// the client core's callback thread; the data trampoline on a media thread.
// Lock order: reply lock, then the record lists' lock; the callback lock
// alone. A request is posted with the reply lock held and its sequence made
// pending before the lock is released, so no reply can overtake its waiter.
#include <cstdint>
#include <vector>

#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DEvent.h"
#include "platform/dsl/DMutex.h"

namespace VPSdk {

class IVPSDKPlayback;
class VPSDKCBMessage;
class PDLLRecordLists;

class CPlayback {
 public:
  // A reply with fewer files than this ends a query.
  static constexpr size_t kFullReply = 500;

  // playback, lists: not owned, outlive the object.
  CPlayback(int32_t handle, IVPSDKPlayback* playback, PDLLRecordLists& lists);
  ~CPlayback();
  CPlayback(const CPlayback&) = delete;
  CPlayback& operator=(const CPlayback&) = delete;

  // 0 with the camera's list kept (its size in *outCount), or 1010, 1011,
  // or the platform's code. A follow-up query that cannot be posted ends the
  // query with 1011; the files collected so far stay kept.
  int32_t Query(const VPSDKRecordQuery& query, int32_t timeoutMs, int32_t* outCount);
  // 0 with the playback sequence in *outSeq (written once posted), 1013 or
  // 1014 for a file not in the kept list, or 1010, 1011, the platform's
  // code (the start is then undone).
  int32_t StartByFile(const VPSDKPlaybackFileInfo& info, VPSDKMediaDataCallback callback, void* user,
                      int32_t timeoutMs, int32_t* outSeq);
  int32_t StartByTime(const VPSDKPlaybackTimeInfo& info, VPSDKMediaDataCallback callback, void* user,
                      int32_t timeoutMs, int32_t* outSeq);
  int32_t Pause(int32_t timeoutMs);
  int32_t Resume(int32_t timeoutMs);
  // 0 and the playback is over (no block reaches the caller any more), or
  // the failure (the playback goes on and can be stopped again).
  int32_t Stop(int32_t timeoutMs);
  // Posts the stop and forgets the caller, without waiting (teardown).
  void Abandon();

  int32_t PlaybackSequence();

 private:
  static int32_t OnReply(int32_t reserved, VPSDKCBMessage* body, void* user);
  static int OnData(int32_t sessionId, int32_t mediaType, const char* cameraId, int32_t param, const uint8_t* data,
                    int32_t length, void* user);

  // Posts with the reply lock held and makes the answer pending; the answer.
  template <class Post>
  int32_t PostPending(Post post);
  bool RemovePending(int32_t seq);
  int32_t AwaitReply(int32_t seq, int32_t timeoutMs);
  // A start's steps after the post: wait, and undo a failed start.
  int32_t FinishStart(int32_t seq, int32_t timeoutMs, int32_t* outSeq);
  void SetCallback(VPSDKMediaDataCallback callback, void* user, int32_t seq);
  // Under the reply lock: merges a query reply; true when the query is over.
  bool CollectLocked(const VPSDKCBMessage& body, int32_t* result);

  dsl::DMutex m_replyLock;
  std::vector<int32_t> m_pending;  // guarded by m_replyLock
  int32_t m_nResult = -1;          // guarded by m_replyLock
  dsl::DAutoEvent m_resultEvent;
  const int32_t m_nHandle;
  IVPSDKPlayback* const m_pPlayback;  // the entity's; never null
  PDLLRecordLists& m_lists;           // the client object's
  // The query being collected; guarded by m_replyLock.
  bool m_querying = false;
  int32_t m_querySeq = -1;
  VPSDKRecordQuery m_query{};

  dsl::DMutex m_callbackLock;
  VPSDKMediaDataCallback m_dataCallback = nullptr;  // guarded by m_callbackLock
  void* m_pUser = nullptr;                          // guarded by m_callbackLock
  int32_t m_nPlaySeq = -1;                          // guarded by m_callbackLock
};

}  // namespace VPSdk
