// The record-query and playback functions of the interface and the handle's
// playback list.
#include <algorithm>
#include <memory>

#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/Playback/CPlayback.h"

namespace VPSdk {

// Null when Interface() has no such object or it is of another type, since dynamic_cast passes
// null through. Callers must test the result, and they report it as VPSDK_RET_NOT_READY.
IVPSDKPlayback* CPDLLVpsdk::Playback() const {
  return dynamic_cast<IVPSDKPlayback*>(Interface(VPSDK_INTERFACE_PLAYBACK));
}

// Called once a start has succeeded, and again by VPSDK_StopPlayback to put back a playback whose
// stop failed.
void CPDLLVpsdk::AddPlayback(std::shared_ptr<CPlayback> playback) {
  dsl::DAutoLock<dsl::DMutex> lock(m_playbackLock);
  m_playbacks.push_back(std::move(playback));
}

// Hands out a shared reference, so the object stays alive for the finder even if a concurrent stop
// takes it off the list. The lock order is list lock first, then each object's callback lock,
// which PlaybackSequence() takes.
std::shared_ptr<CPlayback> CPDLLVpsdk::FindPlayback(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_playbackLock);
  auto it = std::find_if(m_playbacks.begin(), m_playbacks.end(),
                         [&](const auto& p) { return p->PlaybackSequence() == seq; });
  return it == m_playbacks.end() ? nullptr : *it;
}

// Search and removal happen under one lock, so of two threads stopping the same sequence just one
// gets the object and the other gets null.
std::shared_ptr<CPlayback> CPDLLVpsdk::TakePlayback(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_playbackLock);
  auto it = std::find_if(m_playbacks.begin(), m_playbacks.end(),
                         [&](const auto& p) { return p->PlaybackSequence() == seq; });
  if (it == m_playbacks.end()) return nullptr;
  std::shared_ptr<CPlayback> playback = std::move(*it);
  m_playbacks.erase(it);
  return playback;
}

// The list is swapped into a local vector, so Abandon(), which posts a stop request, runs without
// the list lock. An object that nobody else shares dies when the vector does.
void CPDLLVpsdk::StopAllPlaybacks() {
  std::vector<std::shared_ptr<CPlayback>> playbacks;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_playbackLock);
    playbacks.swap(m_playbacks);
  }
  for (const auto& p : playbacks) p->Abandon();
}

namespace {

// What every playback function needs: the client, its use lock held, and
// its Playback interface. `code` is 0 when all are there.
struct PlaybackAccess {
  // Declared before `use`, so it is destroyed after it: the client must still exist when the lock
  // on its mutex is released.
  std::shared_ptr<CPDLLVpsdk> client;
  std::shared_lock<std::shared_mutex> use;
  IVPSDKPlayback* playback = nullptr;
  int code = VPSDK_RET_SUCCESS;
};

// The wait check comes before the use lock, so a refused thread never blocks on that lock. Callers
// must look at `code` before they touch `playback`, and must keep the returned struct alive for as
// long as they use the pointer.
PlaybackAccess OpenPlayback(const std::shared_ptr<CPDLLVpsdk>& client) {
  PlaybackAccess access;
  access.client = client;
  if (!pdll::MayWaitHere()) {
    access.code = VPSDK_RET_SEND_FAILED;
    return access;
  }
  access.use = std::shared_lock<std::shared_mutex>(client->UseLock());
  access.playback = client->Playback();
  if (access.playback == nullptr || !client->Queue()) access.code = VPSDK_RET_NOT_READY;
  return access;
}

// Shared body of both start functions; `start` selects the CPlayback method. The order of the
// checks decides the answer: a null callback on a client that is not ready gives
// VPSDK_RET_NOT_READY, not VPSDK_RET_INVALID_PARAM.
template <class Info>
int StartPlayback(int handle, int* outSeq, const Info* info, VPSDKMediaDataCallback callback, void* user,
                  int timeoutMs,
                  int32_t (CPlayback::*start)(const Info&, VPSDKMediaDataCallback, void*, int32_t, int32_t*)) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (info == nullptr) return VPSDK_RET_INVALID_PARAM;
  PlaybackAccess access = OpenPlayback(client);
  if (access.code != VPSDK_RET_SUCCESS) return access.code;
  if (callback == nullptr) return VPSDK_RET_INVALID_PARAM;
  auto playback = std::make_shared<CPlayback>(handle, access.playback, client->RecordLists());
  // This blocks until the reply or the timeout. Data can reach the callback in that time, but the
  // playback is not listed yet, so a pause or stop from another thread finds nothing and gets
  // VPSDK_RET_SEND_FAILED.
  const int32_t result = ((*playback).*start)(*info, callback, user, timeoutMs, outSeq);
  if (result != 0) return result;  // undone; the object dies here
  client->AddPlayback(std::move(playback));
  return VPSDK_RET_SUCCESS;
}

// Pause and resume: the object stays in the list whatever the answer.
int ControlPlayback(int handle, int seq, int timeoutMs, int32_t (CPlayback::*control)(int32_t)) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  // The lookup comes before the access check, so an unknown sequence gives VPSDK_RET_SEND_FAILED
  // even on a client that is not ready. The local reference keeps the object alive through the
  // wait.
  std::shared_ptr<CPlayback> playback = client->FindPlayback(seq);
  if (!playback) return VPSDK_RET_SEND_FAILED;
  PlaybackAccess access = OpenPlayback(client);
  if (access.code != VPSDK_RET_SUCCESS) return access.code;
  return ((*playback).*control)(timeoutMs);
}

}  // namespace

}  // namespace VPSdk

using VPSdk::CPDLLVpsdk;
using VPSdk::LookupHandle;

// Uses a temporary CPlayback for the exchange. The entries outlive it in the client's
// RecordLists(), where VPSDK_GetRecordInfo and VPSDK_StartPlaybackByFile read them.
int VPSDK_QueryRecord(int handle, const VPSDKRecordQuery* query, int* outCount, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (query == nullptr) return VPSDK_RET_INVALID_PARAM;
  VPSdk::PlaybackAccess access = VPSdk::OpenPlayback(client);
  if (access.code != VPSDK_RET_SUCCESS) return access.code;
  // Declared after `access`, so its destructor unregisters the reply callback while the use lock
  // is still held.
  VPSdk::CPlayback once(handle, access.playback, client->RecordLists());
  return once.Query(*query, timeoutMs, outCount);
}

// Sends no request: it copies one page of the list an earlier query left. With 120 entries, nBegin
// 100 and nCount 50, it writes 20 records, numbered 100 to 119, and sets nRetCount to 20. An
// nBegin at or past the end is a success with nRetCount 0.
int VPSDK_GetRecordInfo(int handle, tagRecordInfo* io) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (io == nullptr) return VPSDK_RET_INVALID_PARAM;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  if (client->Playback() == nullptr) return VPSDK_RET_NOT_READY;
  // A null array is accepted when nCount is 0, because the copy loop then never runs.
  if (io->nCount > 0 && io->pSingleRecord == nullptr) return VPSDK_RET_INVALID_PARAM;
  const std::string camera = VPSdk::pdll::TextOf(io->szCameraId);
  const bool kept = client->RecordLists().Read(camera, [&](const VPSdk::PDLLRecordList& list) {
    VPSdk::BoundedCopy(io->szCameraId, list.cameraId.c_str());
    const size_t size = list.entries.size();
    const size_t begin = io->nBegin;
    // Entries from nBegin on go to the start of the caller's array, never
    // more than nCount of them; nRetCount counts those written.
    const size_t count = begin < size ? std::min<size_t>(io->nCount, size - begin) : 0;
    for (size_t i = 0; i < count; ++i) {
      const VPSdk::PDLLRecordEntry& e = list.entries[begin + i];
      tagSingleRecordInfo& out = io->pSingleRecord[i];
      // The position in the whole list, not in this page. It is the number
      // VPSDK_StartPlaybackByFile expects as fileIndex.
      out.nFileIndex = static_cast<uint32_t>(begin + i);
      out.nFileFlag = e.flag;
      out.nFileValue = e.value;
      out.uBeginTime = e.beginTime;
      out.uEndTime = e.endTime;
      out.uFileLength = e.length;
    }
    io->nRetCount = static_cast<uint32_t>(count);
  });
  return kept ? VPSDK_RET_SUCCESS : VPSDK_RET_NO_DATA;
}

int VPSDK_StartPlaybackByFile(int handle, int* outSeq, const VPSDKPlaybackFileInfo* info,
                              VPSDKMediaDataCallback callback, void* user, int timeoutMs) {
  return VPSdk::StartPlayback(handle, outSeq, info, callback, user, timeoutMs, &VPSdk::CPlayback::StartByFile);
}

int VPSDK_StartPlaybackByTime(int handle, int* outSeq, const VPSDKPlaybackTimeInfo* info,
                              VPSDKMediaDataCallback callback, void* user, int timeoutMs) {
  return VPSdk::StartPlayback(handle, outSeq, info, callback, user, timeoutMs, &VPSdk::CPlayback::StartByTime);
}

int VPSDK_PausePlayback(int handle, int seq, int timeoutMs) {
  return VPSdk::ControlPlayback(handle, seq, timeoutMs, &VPSdk::CPlayback::Pause);
}

int VPSDK_ResumePlayback(int handle, int seq, int timeoutMs) {
  return VPSdk::ControlPlayback(handle, seq, timeoutMs, &VPSdk::CPlayback::Resume);
}

// The playback leaves the list before the wait, so a second stop or a pause in that time gets
// VPSDK_RET_SEND_FAILED. Any failure, a refused access included, puts it back under the same
// sequence.
int VPSDK_StopPlayback(int handle, int seq, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  std::shared_ptr<VPSdk::CPlayback> playback = client->TakePlayback(seq);
  if (!playback) return VPSDK_RET_SEND_FAILED;
  VPSdk::PlaybackAccess access = VPSdk::OpenPlayback(client);
  int32_t result = access.code;
  if (result == VPSDK_RET_SUCCESS) result = playback->Stop(timeoutMs);
  if (result != 0) client->AddPlayback(std::move(playback));  // still playing: it can be stopped again
  return result;
}
