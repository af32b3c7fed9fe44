// The live-stream functions of the interface and the handle's stream list.
#include <algorithm>

#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/RealStream/CRealStream.h"

namespace VPSdk {

IVPSDKReal* CPDLLVpsdk::Real() const { return dynamic_cast<IVPSDKReal*>(Interface(VPSDK_INTERFACE_REAL)); }

// Null when the interface or the entity is absent, which the caller reports as
// VPSDK_RET_NOT_READY. The lambda captures the bare entity pointer, so the entity must outlive
// every call the stream makes through it.
std::unique_ptr<CRealStream> CPDLLVpsdk::MakeRealStream() {
  IVPSDKReal* real = Real();
  VPSDKEntityImpl* entity = m_pSdkEntity;
  if (real == nullptr || entity == nullptr) return nullptr;
  return std::make_unique<CRealStream>(m_nHandle, real,
                                       [entity] { return static_cast<int32_t>(entity->GetSequence()); });
}

void CPDLLVpsdk::AddRealStream(std::unique_ptr<CRealStream> stream) {
  dsl::DAutoLock<dsl::DMutex> lock(m_realLock);
  m_realStreams.push_back(std::move(stream));
}

// Ownership passes to the caller: dropping the result destroys the stream, and with it closes it.
// Of two concurrent closes of one sequence, just one gets the stream.
std::unique_ptr<CRealStream> CPDLLVpsdk::TakeRealStream(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_realLock);
  auto it = std::find_if(m_realStreams.begin(), m_realStreams.end(),
                         [&](const auto& s) { return s->StreamSequence() == seq; });
  if (it == m_realStreams.end()) return nullptr;
  std::unique_ptr<CRealStream> stream = std::move(*it);
  m_realStreams.erase(it);
  return stream;
}

size_t CPDLLVpsdk::RealStreamCount() {
  dsl::DAutoLock<dsl::DMutex> lock(m_realLock);
  return m_realStreams.size();
}

void CPDLLVpsdk::CloseAllRealStreams() {
  // Each destruction closes its stream, waiting up to kCloseOnUnInitMs.
  std::vector<std::unique_ptr<CRealStream>> streams;
  {
    // The lock covers the swap alone. Held during the closing waits, it would block every other
    // user of the stream list for as long as they last.
    dsl::DAutoLock<dsl::DMutex> lock(m_realLock);
    streams.swap(m_realStreams);
  }
  streams.clear();
}

}  // namespace VPSdk

using VPSdk::CPDLLVpsdk;
using VPSdk::LookupHandle;

int VPSDK_StartRealStream(int handle, int* outSeq, const VPSDKRealInfo* info, VPSDKMediaDataCallback callback,
                          void* user, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (info == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  // Without a queue no stream is made at all, so both missing parts end in the same
  // VPSDK_RET_NOT_READY below.
  std::unique_ptr<VPSdk::CRealStream> stream = client->Queue() ? client->MakeRealStream() : nullptr;
  if (!stream) return VPSDK_RET_NOT_READY;
  const int32_t result = stream->Open(*info, callback, user, timeoutMs, outSeq);
  if (result != 0) return result;  // the stream dies here
  // Listed only after Open() succeeded; until then a close of this sequence finds nothing.
  client->AddRealStream(std::move(stream));
  return VPSDK_RET_SUCCESS;
}

int VPSDK_CloseRealStream(int handle, int seq, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  // Checked before the stream is taken, so a return here leaves it on the list and the close can
  // be repeated.
  if (client->Real() == nullptr || !client->Queue()) return VPSDK_RET_NOT_READY;
  std::unique_ptr<VPSdk::CRealStream> stream = client->TakeRealStream(seq);
  if (!stream) return VPSDK_RET_SEND_FAILED;
  const int32_t result = stream->Close(timeoutMs);
  if (result != 0) {
    client->AddRealStream(std::move(stream));  // still open: it can be closed again
    return result;
  }
  return VPSDK_RET_SUCCESS;
}
