// The talk functions of the interface and the handle's talk state: the data
// callbacks by talk sequence (under the talk lock, which the trampoline holds
// while it calls the caller), the send function and its audio cells.
#include <cstring>

#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTalk.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

namespace VPSdk {

namespace {
// Relay options of the start: neither to all nor restricted.
constexpr uint8_t kNoRelay = 0;
}  // namespace

IVPSDKTalk* CPDLLVpsdk::Talk() const { return dynamic_cast<IVPSDKTalk*>(Interface(VPSDK_INTERFACE_TALK)); }

// Replaces any entry already held for the sequence. A null callback is stored too: the trampoline
// drops its data, but the entry still counts in TalkCallbackCount().
void CPDLLVpsdk::SetTalkCallback(int32_t seq, VPSDKMediaDataCallback callback, void* user) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  m_talkCallbacks[seq] = {callback, user};
}

// The trampoline holds the same lock during its call, so this waits for a callback running on
// another thread. Once it returns, no further call is made for the sequence.
void CPDLLVpsdk::EraseTalkCallback(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  m_talkCallbacks.erase(seq);
}

size_t CPDLLVpsdk::TalkCallbackCount() {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  return m_talkCallbacks.size();
}

// Each cell is its own heap object, so pointers already handed out stay valid when the vector
// grows.
int32_t CPDLLVpsdk::NewAudioCell(IVPSDKTalk* talk) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  m_audioCells.push_back(std::make_unique<tagAudioUserParam>());
  return talk->GetAudioSendFunc(&m_talkSendFunc, m_audioCells.back().get()) == 0 ? 0 : -1;
}

// Hands out the newest cell. Either out pointer may be null. When the function is known but there
// is no cell yet, *func is written even though the answer is VPSDK_RET_NOT_READY.
int32_t CPDLLVpsdk::TalkSendFunc(void** func, void** cell) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  if (m_talkSendFunc == nullptr) return VPSDK_RET_NOT_READY;
  if (func) *func = reinterpret_cast<void*>(m_talkSendFunc);
  if (m_audioCells.empty()) return VPSDK_RET_NOT_READY;
  if (cell) *cell = m_audioCells.back().get();
  return 0;
}

// The cells are cleared, not freed, because callers may still hold the pointers TalkSendFunc()
// gave them.
void CPDLLVpsdk::EmptyAudioCells() {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  for (auto& cell : m_audioCells) cell->transit = nullptr;
}

// `user` is the client pointer passed to StartTalk. Data for a sequence with no entry is dropped,
// which covers both a stopped talk and audio that arrives before SetTalkCallback() has run.
int CPDLLVpsdk::TalkTrampoline(int32_t seq, int32_t mediaType, const char* nodeId, int32_t param,
                               const uint8_t* data, int32_t length, void* user) {
  auto* self = static_cast<CPDLLVpsdk*>(user);
  if (self == nullptr) return 0;
  dsl::DAutoLock<dsl::DMutex> lock(self->m_talkLock);
  auto it = self->m_talkCallbacks.find(seq);
  if (it == self->m_talkCallbacks.end() || it->second.first == nullptr) return 0;
  pdll::UserCallbackScope scope;
  it->second.first(self->m_nHandle, seq, mediaType, nodeId, param, reinterpret_cast<char*>(const_cast<uint8_t*>(data)),
                   length, it->second.second);
  return 0;
}

}  // namespace VPSdk

using VPSdk::CPDLLVpsdk;
using VPSdk::LookupHandle;

int VPSDK_StartTalk(int handle, int* outSeq, const tagGetTalkStreamInfo* param, VPSDKMediaDataCallback callback,
                    void* user, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (param == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  VPSdk::IVPSDKTalk* talk = client->Talk();
  auto queue = client->Queue();
  if (talk == nullptr || !queue) return VPSDK_RET_NOT_READY;
  char camera[sizeof param->szCameraId];
  VPSdk::BoundedCopy(camera, param->szCameraId);
  const int32_t seq = talk->StartTalk(camera, param->nTalkType, param->nAudioType, param->nBitsType,
                                      param->nSampleType, param->nTransType, &CPDLLVpsdk::TalkTrampoline,
                                      client.get(), VPSdk::kNoRelay, VPSdk::kNoRelay);
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  // Registered before the wait, so audio that arrives ahead of the reply already reaches the
  // caller.
  client->SetTalkCallback(seq, callback, user);
  const int32_t result = queue->WaitForReply(timeoutMs, seq);
  if (result != 0) {
    (void)talk->StopTalk(camera, param->nTalkType, seq);
    // A caller told the start failed gets none of its audio.
    client->EraseTalkCallback(seq);
    return result;
  }
  // VPSDK_StopTalk is given only the sequence; this record supplies the camera and talk type its
  // request needs.
  queue->AddTalk(seq, camera, param->nTalkType);
  if (outSeq) *outSeq = seq;
  (void)client->NewAudioCell(talk);
  return VPSDK_RET_SUCCESS;
}

// The stop request has a sequence of its own, apart from the talk's: `request` pairs the reply
// with the waiter, while `seq` names the talk to end.
int VPSDK_StopTalk(int handle, int seq, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  VPSdk::IVPSDKTalk* talk = client->Talk();
  auto queue = client->Queue();
  if (talk == nullptr || !queue) return VPSDK_RET_NOT_READY;
  VPSdk::pdll::PDLLTalkRecord record;
  if (!queue->FindTalk(seq, &record)) return VPSDK_RET_NOT_READY;
  VPSdk::VPSDKEntityImpl* entity = client->Entity();
  const int32_t request = entity ? static_cast<int32_t>(entity->GetSequence()) : -1;
  // The waiter must exist before the request is posted, or a quick reply would find nobody to
  // wake.
  queue->AcquireWaiter(request);
  const int32_t posted = talk->StopTalkWithSequence(record.strCameraId.c_str(), record.nTalkType, seq, request);
  // A refused post returns with the talk record and the callback untouched, so the talk goes on
  // and can be stopped again.
  if (posted < 0) {
    (void)queue->WaitTimeOut(0, request);  // frees the waiter nobody will answer
    return posted;
  }
  const int32_t result = queue->WaitTimeOut(timeoutMs, request);
  // The record goes only on success, so after a timeout the stop can be repeated with the same
  // sequence. The callback is erased either way: the caller gets no more audio once a stop was
  // posted.
  if (result == 0) queue->RemoveTalk(seq);
  client->EraseTalkCallback(seq);
  // With no talk left to feed, a send through any cell handed out does nothing.
  if (client->TalkCallbackCount() == 0) client->EmptyAudioCells();
  return result;
}

// Needs no wait and takes only the talk lock. Before the first successful start has fetched the
// function, it answers VPSDK_RET_NOT_READY.
int VPSDK_GetTalkSendFunc(int handle, void** outSendFunc, void** outUserParam) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  return client->TalkSendFunc(outSendFunc, outUserParam);
}
