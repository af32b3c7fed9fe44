#include "platform/client/vpsdk/PDLLVpsdk_fun.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/DeviceTree.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/PESClientMdl.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/client/vpsdk/Playback/CPlayback.h"
#include "platform/client/vpsdk/RealStream/CRealStream.h"
#include "platform/client/vpsdk/PDLLTranslate.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

// The process-wide handle table. Made once and never destroyed: a client left
// in it at exit is not torn down behind the program's back.
struct HandleTable {
  std::mutex mutex;
  std::map<int32_t, std::shared_ptr<CPDLLVpsdk>> clients;  // guarded by mutex
  std::atomic<int32_t> counter{0};
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// The client's modules join the entities' registry once, before the first
// entity is made.
void RegisterModules() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterCMSClientModule();
    RegisterDMSClientModule();
    RegisterADSClientModule();
    RegisterPESClientModule();
    RegisterTransitModule();
  });
}

// Tree option of the login record: 1 keeps the tree parsers' merge option.
constexpr int32_t kProtocolKeepsMerge = 1;

// Wipes a secret in place so no copy of it outlives its use.
template <size_t N>
void Wipe(char (&text)[N]) {
  explicit_bzero(text, N);
}

}  // namespace

std::shared_ptr<CPDLLVpsdk> LookupHandle(int32_t handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.clients.find(handle);
  return it == t.clients.end() ? nullptr : it->second;
}

// ---- CPDLLVpsdk ---------------------------------------------------------------

CPDLLVpsdk::CPDLLVpsdk(const PlatformConfig& config) : m_config(config) {}

CPDLLVpsdk::~CPDLLVpsdk() { m_pMessageQueue.reset(); }

IVPSDKFuncBase* CPDLLVpsdk::Interface(int32_t number) const {
  for (size_t i = 0; i < kInterfaces.size(); ++i) {
    if (kInterfaces[i] == number) return m_interfaces[i];
  }
  return nullptr;
}

int32_t CPDLLVpsdk::Init() {
  if (m_pSdkEntity != nullptr) return VPSDK_RET_INIT_FAILED;
  std::unique_lock<std::shared_mutex> use(m_useLock);
  auto* entity = dynamic_cast<VPSDKEntityImpl*>(CreateSDKEntity(m_config));
  if (entity == nullptr) return VPSDK_RET_INIT_FAILED;
  entity->Init();
  for (size_t i = 0; i < kInterfaces.size(); ++i) {
    m_interfaces[i] = entity->GetInterface(kInterfaces[i]);
    if (m_interfaces[i] == nullptr && kInterfaces[i] != VPSDK_INTERFACE_CALL) {
      entity->UnInit();
      ReleaseSDKEntity(entity);
      m_interfaces.fill(nullptr);
      return VPSDK_RET_INIT_FAILED;
    }
  }
  m_pSdkEntity = entity;
  m_pGeneral = dynamic_cast<VPSDKGeneral*>(m_interfaces[0]);
  for (IVPSDKFuncBase* facade : m_interfaces) {
    if (facade) facade->SetCallback(&CPDLLVpsdk::VPSDKCallback, this);
  }
  // The TV-wall task is bound before the queue is published, so a result
  // that finds the queue finds the task too.
  auto queue = dsl::MakeRef<pdll::CPDLLMessageQueue>(m_nHandle);
  m_tvWallTask = dsl::MakeRef<pdll::CPDLLTvWallTask>(m_nHandle);
  queue->BindTvWallTask(m_tvWallTask);
  m_pMessageQueue = std::move(queue);
  m_pMessageQueue->Start();
  return 0;
}

void CPDLLVpsdk::ForgetInterfaces() {
  m_interfaces.fill(nullptr);
  m_pGeneral = nullptr;
}

int32_t CPDLLVpsdk::UnInit() {
  std::unique_lock<std::shared_mutex> use(m_useLock);
  // No result may reach a half-destroyed object: unregister first.
  for (IVPSDKFuncBase* facade : m_interfaces) {
    if (facade) facade->RemoveCallback(&CPDLLVpsdk::VPSDKCallback, this);
  }
  CloseAllRealStreams();
  StopAllPlaybacks();
  EmptyAudioCells();  // the transit module they name goes with the entity
  ForgetInterfaces();
  if (m_pMessageQueue) m_pMessageQueue->Stop();
  if (m_pSdkEntity) {
    m_pSdkEntity->UnInit();
    ReleaseSDKEntity(m_pSdkEntity);
    m_pSdkEntity = nullptr;
  }
  if (m_pMessageQueue) m_pMessageQueue->BindTvWallTask(nullptr);
  m_tvWallTask.reset();
  DSL_LOG_INFO("UnInit After m_pMessageQueue->Stop()");
  return 0;
}

int32_t CPDLLVpsdk::VPSDKCallback(int32_t, VPSDKCBMessage* body, void* user) {
  auto* self = static_cast<CPDLLVpsdk*>(user);
  if (self == nullptr) {
    DSL_LOG_ERR("CPDLLVpsdk::VPSDKCallback(...) pUserParam == NULL");
    return -1;
  }
  // A wait from inside the delivery would wait for itself.
  pdll::UserCallbackScope scope;
  if (body == nullptr || !self->m_pMessageQueue) return 0;
  if (auto* status = dynamic_cast<ADSCommStatusMsg*>(body); status && status->m_status == ADSClientMdl::kCommLoggedIn) {
    const std::string serverId(status->m_serverId, strnlen(status->m_serverId, sizeof status->m_serverId));
    self->m_alarmSubscription.Restore(dynamic_cast<VPSDKAlarm*>(self->Interface(VPSDK_INTERFACE_ALARM)), serverId,
                                      static_cast<uint32_t>(status->m_sequence));
  }
  // Every alarm server's answer to a subscription or a cancellation is read
  // here, before the caller's wait ends, into the one answer it hears; the
  // answers that follow the caller's (a notice) concern the subscription only.
  const auto* enable = dynamic_cast<SetAlarmEnableMsg*>(body);
  const auto* cancel = dynamic_cast<NotifySchemeInvalidateMsg*>(body);
  if (enable != nullptr || cancel != nullptr) {
    const auto& answers = enable ? enable->m_serverAnswers : cancel->m_serverAnswers;
    const int32_t toCome = enable ? enable->m_serversToCome : cancel->m_serversToCome;
    const int32_t read = self->m_alarmSubscription.ServersAnswered(
        body->m_cmd, static_cast<uint32_t>(body->m_sequence), answers, toCome, body->m_retVal);
    if (body->m_msgKind == VPSDK_MSG_NOTIFY) return 0;
    body->m_retVal = read;
  }
  return pdll::TranslateMessage(*body, *self->m_pMessageQueue);
}

}  // namespace VPSdk

// ---- The function interface -----------------------------------------------------

using VPSdk::CPDLLVpsdk;
using VPSdk::LookupHandle;

int VPSDK_Create(int type, int* outHandle) { return VPSDK_Create(type, outHandle, VPSdk::PlatformConfig{}); }

int VPSDK_Create(int type, int* outHandle, const VPSdk::PlatformConfig& config) {
  if (type != kVPSDKClientType) return VPSDK_RET_INVALID_CREATE_TYPE;
  VPSdk::RegisterModules();
  auto client = std::make_shared<CPDLLVpsdk>(config);
  VPSdk::HandleTable& t = VPSdk::Table();
  const int32_t handle = ++t.counter;
  client->m_nHandle = handle;
  if (outHandle) *outHandle = handle;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    t.clients[handle] = client;
  }
  if (client->Init() != 0) {
    std::lock_guard<std::mutex> lock(t.mutex);
    t.clients.erase(handle);
    return VPSDK_RET_INIT_FAILED;
  }
  return VPSDK_RET_SUCCESS;
}

int VPSDK_Destroy(int handle) {
  VPSdk::HandleTable& t = VPSdk::Table();
  std::shared_ptr<CPDLLVpsdk> client;
  {
    // Out of the table first: a second destroy, or any later call, is refused.
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.clients.find(handle);
    if (it == t.clients.end()) return VPSDK_RET_INVALID_HANDLE;
    client = it->second;
    t.clients.erase(it);
  }
  if (client->UnInit() != 0) {
    std::lock_guard<std::mutex> lock(t.mutex);
    t.clients[handle] = client;
    return VPSDK_RET_UNINIT_FAILED;
  }
  // Calls still in flight keep their reference; the object dies with the last.
  return VPSDK_RET_SUCCESS;
}

int VPSDK_Login(int handle, const tagLoginInfo* info, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (info == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  if (auto* entity = client->Entity()) entity->SetConfig(info->nProtocol == VPSdk::kProtocolKeepsMerge ? 0 : 1, 0, 0, 0);
  auto queue = client->Queue();
  VPSdk::VPSDKGeneral* general = client->General();
  if (general == nullptr || !queue) return VPSDK_RET_NOT_READY;
  VPSdk::VPSDKLoginRecord record;
  VPSdk::BoundedCopy(record.addr, info->szIp);
  record.port = static_cast<int32_t>(info->nPort);
  VPSdk::BoundedCopy(record.userName, info->szUsername);
  VPSdk::BoundedCopy(record.password, info->szPassword);
  record.protocol = info->nProtocol;
  record.loginType = static_cast<int32_t>(info->iType);
  VPSdk::BoundedCopy(record.phoneNumber, info->szPhone);
  VPSdk::BoundedCopy(record.imei, info->szIMEINo);
  VPSdk::BoundedCopy(record.phoneType, info->szPhonetype);
  VPSdk::BoundedCopy(record.phoneMac, info->szPhoneMac);
  const int32_t seq = general->LoginWithInfo(record);
  VPSdk::Wipe(record.password);
  VPSdk::Wipe(record.imei);
  VPSdk::Wipe(record.phoneMac);
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  return queue->WaitForReply(timeoutMs, seq);
}

int VPSDK_Logout(int handle, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  // The alarm subscription was the login's: the next login's alarm sessions
  // start without it.
  client->AlarmSubscription().End();
  VPSdk::VPSDKGeneral* general = client->General();
  if (general) {
    if (VPSdk::IDeviceTree* tree = general->GetGroupParser()) tree->Clear();
  }
  auto queue = client->Queue();
  if (general == nullptr || !queue) return VPSDK_RET_NOT_READY;
  // Registered before the post, so even an immediate answer finds its waiter.
  const int32_t seq = static_cast<int32_t>(client->Entity()->GetSequence());
  queue->AcquireWaiter(seq);
  if (general->Logout(seq) < 0) {
    (void)queue->WaitTimeOut(0, seq);  // frees the record nobody will answer
    return VPSDK_RET_SUCCESS;
  }
  (void)queue->WaitTimeOut(timeoutMs, seq);
  return VPSDK_RET_SUCCESS;
}

namespace {

template <class Callback>
int SetSlot(int handle, Callback callback, void* user,
            int32_t (VPSdk::pdll::CPDLLMessageQueue::*set)(Callback, void*)) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  auto queue = client->Queue();
  if (!queue) return VPSDK_RET_NOT_READY;
  if (callback == nullptr) return VPSDK_RET_INVALID_PARAM;
  return ((*queue).*set)(callback, user);
}

}  // namespace

int VPSDK_SetIssueCallback(int handle, VPSDKIssueCallback callback, void* user) {
  return SetSlot(handle, callback, user, &VPSdk::pdll::CPDLLMessageQueue::SetIssueCallback);
}

int VPSDK_SetAlarmCallback(int handle, VPSDKAlarmCallback callback, void* user) {
  return SetSlot(handle, callback, user, &VPSdk::pdll::CPDLLMessageQueue::SetAlarmCallback);
}

int VPSDK_SetStreamDropCallback(int handle, VPSDKStreamDropCallback callback, void* user) {
  return SetSlot(handle, callback, user, &VPSdk::pdll::CPDLLMessageQueue::SetStreamDropCallback);
}

int VPSDK_SetTalkParamCallback(int handle, VPSDKTalkParamCallback callback, void* user) {
  return SetSlot(handle, callback, user, &VPSdk::pdll::CPDLLMessageQueue::SetTalkParamCallback);
}

int VPSDK_SetTalkEndCallback(int handle, VPSDKTalkEndCallback callback, void* user) {
  return SetSlot(handle, callback, user, &VPSdk::pdll::CPDLLMessageQueue::SetTalkEndCallback);
}
