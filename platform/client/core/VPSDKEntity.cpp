/*
 * Builds and runs the root object of a client instance. The constructor makes the modules, then
 * the socket engine and timer manager, then the facades clients use most directly; Init hands the
 * engine to modules and starts them, UnInit stops them, and the destructor stops again and frees
 * in a fixed order. Three process-wide registries, guarded by one mutex, decide which module and
 * facade classes are made, so they have to be filled before an entity is constructed. A count of
 * live entities decides when the registered process-wide releases run.
 */
#include "platform/client/core/VPSDKEntity.h"

#include <csignal>
#include <map>

#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ExtraModule.h"
#include "platform/client/core/NotSupportedModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/tree/DGPUnitTypes.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

// Guards the three maps below. It is not recursive, so code here copies what it needs under the
// lock and calls makers and releases after letting go; otherwise a maker that registers something
// would deadlock.
std::mutex gRegistryMutex;
// A function-local static is built on first use, so registering from another file's static
// initialiser finds a constructed map. The two maps below follow the same pattern.
std::map<int32_t, ModuleMaker>& ModuleMakers() {
  static std::map<int32_t, ModuleMaker> makers;
  return makers;
}
std::map<int32_t, FacadeMaker>& FacadeMakers() {
  static std::map<int32_t, FacadeMaker> makers;
  return makers;
}

std::map<std::string, std::function<void()>>& LastEntityReleases() {
  static std::map<std::string, std::function<void()>> releases;
  return releases;
}

std::atomic<int32_t> gLiveEntities{0};

// Interface numbers that have a facade, and those made at construction.
constexpr int32_t kInterfaceNumbers[] = {
    VPSDK_INTERFACE_GENERAL,      VPSDK_INTERFACE_REAL,        VPSDK_INTERFACE_PTZ,     VPSDK_INTERFACE_PLAYBACK,
    VPSDK_INTERFACE_TALK,         VPSDK_INTERFACE_INTELLIGENT, VPSDK_INTERFACE_ALARM,   VPSDK_INTERFACE_BAY,
    VPSDK_INTERFACE_TVWALL,       VPSDK_INTERFACE_EXTRA_M,     VPSDK_INTERFACE_PEC,     VPSDK_INTERFACE_GBT28181,
    VPSDK_INTERFACE_SERVER_INFO,  VPSDK_INTERFACE_SNVD,        VPSDK_INTERFACE_PRISON,  VPSDK_INTERFACE_EXTRA_A,
    VPSDK_INTERFACE_ALARM_BUSINESS, VPSDK_INTERFACE_IVSPC_STAT, VPSDK_INTERFACE_CALL};
// Six listed numbers are left out here (BAY, SNVD, PRISON, ALARM_BUSINESS, IVSPC_STAT and CALL);
// their facades are made at the first GetInterface call that asks for them.
constexpr int32_t kEagerInterfaces[] = {
    VPSDK_INTERFACE_GENERAL, VPSDK_INTERFACE_REAL,    VPSDK_INTERFACE_PTZ,       VPSDK_INTERFACE_PLAYBACK,
    VPSDK_INTERFACE_TALK,    VPSDK_INTERFACE_INTELLIGENT, VPSDK_INTERFACE_ALARM, VPSDK_INTERFACE_TVWALL,
    VPSDK_INTERFACE_EXTRA_A, VPSDK_INTERFACE_EXTRA_M, VPSDK_INTERFACE_PEC,       VPSDK_INTERFACE_GBT28181,
    VPSDK_INTERFACE_SERVER_INFO};

// GetInterface relies on this check before it indexes m_facades with the number, so a number added
// to the list must stay below kFacadeSlots (51).
bool IsInterfaceNumber(int32_t n) {
  for (int32_t k : kInterfaceNumbers) {
    if (k == n) return true;
  }
  return false;
}

constexpr int kUnitTypeFirst = DGP::kFirstRecordUnit;
constexpr int kUnitTypeLast = DGP::kLastRecordUnit;

}  // namespace

void RegisterModuleMaker(int32_t kind, ModuleMaker maker) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  if (maker) {
    ModuleMakers()[kind] = std::move(maker);
  } else {
    ModuleMakers().erase(kind);
  }
}

// Never returns null: a missing maker, or one that returns null, falls through to the built-in
// choices. The entity's constructor and Init depend on this, since they use the modules without
// checking.
VPSDKModulePtr MakeModule(int32_t kind, VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId) {
  ModuleMaker maker;
  {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = ModuleMakers().find(kind);
    if (it != ModuleMakers().end()) maker = it->second;
  }
  if (maker) {
    if (VPSDKModulePtr module = maker(entity, engine, userId)) return module;
  }
  if (kind == VPSDK_MODULE_KIND_EXTRA) return VPSDKModulePtr(new ExtraModule(entity));
  return VPSDKModulePtr(new NotSupportedModule(kind, entity));
}

void RegisterLastEntityRelease(const std::string& name, std::function<void()> release) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  LastEntityReleases()[name] = std::move(release);
}

void RegisterFacadeMaker(int32_t interfaceNumber, FacadeMaker maker) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  if (maker) {
    FacadeMakers()[interfaceNumber] = std::move(maker);
  } else {
    FacadeMakers().erase(interfaceNumber);
  }
}

int32_t VPSDKEntityImpl::LiveEntityCount() { return gLiveEntities.load(); }

// Modules receive a pointer to an entity still under construction: when a maker runs, the
// configuration and trees exist, but the engine, the timer manager and the later modules do not. A
// SetTimer call made from such a maker gets -1.
VPSDKEntityImpl::VPSDKEntityImpl(const PlatformConfig& config)
    : m_platformConfig(config),
      m_auxTree(MakeDeviceTree()),
      m_mainTree(MakeDeviceTree()),
      m_orgTree51(MakeDeviceTree()),
      m_devTree52(MakeDeviceTree()) {
  ++gLiveEntities;
  // The engine argument is null because the engine is created only after the modules. Init passes
  // it to the CMS, PCS, server manager and SNVD modules through SetNetEngine.
  m_cmsClient = MakeModule(VPSDK_MODULE_KIND_CMS, this, nullptr, 0);
  m_pcsClient = MakeModule(VPSDK_MODULE_KIND_PCS, this, nullptr, 0);
  m_serverMgr = dsl::MakeRef<ServerMgrMdl>(this);
  m_transit = MakeModule(VPSDK_MODULE_KIND_TRANSIT, this, nullptr, 0);
  m_callback = dsl::MakeRef<MsgCallbackModule>(this);
  m_extra = MakeModule(VPSDK_MODULE_KIND_EXTRA, this, nullptr, 0);
  m_snvdClient = MakeModule(VPSDK_MODULE_KIND_CMS_SNVD, this, nullptr, 0);
  m_scsClient = MakeModule(VPSDK_MODULE_KIND_SCS, this, nullptr, 0);
  m_netEngine = std::make_unique<dsl::DNetEngine>();
  m_timerMgr = std::make_unique<dsl::DTimerMgr>();
  m_configMode = 0;
  // Comes last so that facade makers see an entity with its modules, engine and timer manager in
  // place.
  for (int32_t n : kEagerInterfaces) GetInterface(n);
}

// The explicit resets matter: the engine and timer manager are declared after the modules, so
// implicit destruction would free them first, while modules could still be using them. Facades go
// before the modules because they reach them through the entity.
VPSDKEntityImpl::~VPSDKEntityImpl() {
  --gLiveEntities;
  UnInit();
  for (auto& slot : m_facades) delete slot.exchange(nullptr);
  m_cmsClient.reset();
  m_pcsClient.reset();
  m_serverMgr.reset();
  m_transit.reset();
  m_callback.reset();
  m_extra.reset();
  m_snvdClient.reset();
  m_scsClient.reset();
  m_netEngine.reset();
  m_timerMgr.reset();
  // The last entity takes the libraries' process-wide state with it.
  if (gLiveEntities.load() <= 0) {
    std::map<std::string, std::function<void()>> releases;
    {
      std::lock_guard<std::mutex> lock(gRegistryMutex);
      // Works on a copy so the releases run without the registry lock. The entries stay registered
      // and run again if entities are created later and the last of those goes.
      releases = LastEntityReleases();
    }
    for (auto& [name, release] : releases) release();
  }
}

// The engine starts first, so it is already running when modules receive it and start. Each module
// given an engine or a name gets it before its own Start.
int32_t VPSDKEntityImpl::Init() {
  DSL_LOG_DEBUG("[PSDK] init");
  if (m_netEngine) m_netEngine->Start(dsl::DNetEngine::kBackendSelect, kSocketLimit, kNetThreads);
  m_callback->Start();
  m_transit->Start();
  m_cmsClient->SetNetEngine(m_netEngine.get());
  m_cmsClient->Start();
  m_pcsClient->SetNetEngine(m_netEngine.get());
  m_pcsClient->SetName("pcsClient");
  m_pcsClient->Start();
  m_serverMgr->SetNetEngine(m_netEngine.get());
  m_serverMgr->SetName("serverMgr");
  m_serverMgr->Start();
  m_extra->Start();
  m_snvdClient->SetNetEngine(m_netEngine.get());
  m_snvdClient->SetName("cmsForSnvd");
  m_snvdClient->Start();
  m_scsClient->SetName("scsmdl");
  m_scsClient->Start();
  return 0;
}

// Normally runs twice, once from the client and once from the destructor, so the stop calls of
// modules and engine must tolerate repetition. The engine stops last, after the modules that use
// it.
int32_t VPSDKEntityImpl::UnInit() {
  DSL_LOG_DEBUG("[PSDK] uninit");
  if (m_pcsClient) m_pcsClient->StopMdl();
  if (m_serverMgr) m_serverMgr->StopMdlMgr();
  if (m_callback) m_callback->Stop();
  if (m_transit) m_transit->Stop();
  if (m_cmsClient) m_cmsClient->StopMdl();
  if (m_scsClient) m_scsClient->StopMdl();
  if (m_extra) m_extra->Stop();
  if (m_snvdClient) m_snvdClient->StopMdl();
  if (m_netEngine) m_netEngine->Stop();
  return 0;
}

// The first load is the lock-free fast path; the second, under the mutex, catches a facade made by
// another thread while this one waited. The release store pairs with the acquire loads, so a
// reader that sees the pointer also sees the finished object. A facade stays in its slot until
// destruction, so registering a maker afterwards does not change this entity.
IVPSDKFuncBase* VPSDKEntityImpl::GetInterface(int32_t number) {
  if (!IsInterfaceNumber(number)) return nullptr;
  if (IVPSDKFuncBase* facade = m_facades[number].load(std::memory_order_acquire)) return facade;
  dsl::DAutoLock<dsl::DMutex> lock(m_entityMutex);
  if (IVPSDKFuncBase* facade = m_facades[number].load(std::memory_order_acquire)) return facade;
  std::unique_ptr<IVPSDKFuncBase> made;
  FacadeMaker maker;
  {
    std::lock_guard<std::mutex> registry(gRegistryMutex);
    auto it = FacadeMakers().find(number);
    if (it != FacadeMakers().end()) maker = it->second;
  }
  // The maker runs with the entity mutex held but the registry mutex free. A registered maker wins
  // even for the general interface; without a result from it, that number gets VPSDKGeneral and
  // the others the plain base facade.
  if (maker) made = maker(this);
  if (!made && number == VPSDK_INTERFACE_GENERAL) made = std::make_unique<VPSDKGeneral>(this);
  if (!made) made = std::make_unique<VPSDKFuncBaseImp>(number, this);
  IVPSDKFuncBase* facade = made.release();
  m_facades[number].store(facade, std::memory_order_release);
  return facade;
}

// Mode 1 turns merging off in the main and auxiliary trees only. The values are stored even when
// GetCMSClient returns null, so modules can still read them through the getters; the two server
// list calls are then skipped.
int32_t VPSDKEntityImpl::SetConfig(int32_t mode, int32_t noCheck, int32_t disableAds, int32_t enableDms) {
  m_configMode = mode;
  m_noCheck = noCheck;
  m_dmsListSwitch = enableDms;
  if (mode == 1) {
    m_mainTree->SetMergeFlag(false);
    m_auxTree->SetMergeFlag(false);
  }
  if (ICMSClient* cms = GetCMSClient()) {
    if (disableAds == 1) cms->DisableAdsServerList();
    if (enableDms == 1) cms->EnableDmsServerList();
  }
  return 0;
}

int32_t VPSDKEntityImpl::SetScsContactAddress(const char* text) {
  if (text != nullptr && m_scsClient) m_scsContact = text;
  return 0;
}

int VPSDKEntityImpl::SetTimer(VPSDKModule* module, int periodMs) {
  // The cast selects the overload below; without it, this function would call itself without end.
  return SetTimer(static_cast<dsl::DTimerHandler*>(module), periodMs);
}

// A period of 0 creates the timer but leaves it idle until StartTimer: SetTimer(h, 0) returns an
// id that does not fire yet, SetTimer(h, 500) one already started. A null handler or negative
// period gives -1.
int VPSDKEntityImpl::SetTimer(dsl::DTimerHandler* handler, int periodMs) {
  if (handler == nullptr || periodMs < 0 || !m_timerMgr) return -1;
  const int id = m_timerMgr->CreateTimer(handler);
  if (id >= 0 && periodMs > 0) m_timerMgr->StartTimer(id, periodMs);
  return id;
}

int VPSDKEntityImpl::StartTimer(int id, int periodMs) { return m_timerMgr ? m_timerMgr->StartTimer(id, periodMs) : 0; }
int VPSDKEntityImpl::StopTimer(int id) { return m_timerMgr ? m_timerMgr->StopTimer(id) : 0; }
int VPSDKEntityImpl::KillTimer(int id) { return m_timerMgr ? m_timerMgr->KillTimer(id) : 0; }

// The channel must be found in the main tree even for mask -1, because that test follows the
// lookup. One shared bit is enough: with rights 5, mask 6 passes (5 & 6 = 4) and mask 2 fails (5 &
// 2 = 0). Mask 0 shares no bit and is refused.
int32_t VPSDKEntityImpl::CheckChannelRight(const char* channelId, int32_t rightMask, int32_t) {
  if (channelId == nullptr || channelId[0] == 0) return VPSDK_RET_EMPTY_CHANNEL;
  const int32_t unitType = m_mainTree->GetUnitTypeOfChannelId(channelId);
  if (unitType < kUnitTypeFirst || unitType > kUnitTypeLast) return VPSDK_RET_NOT_IN_TREE;
  int64_t rights = 0;
  if (m_mainTree->GetChannelRights(channelId, unitType, &rights) != 0) return VPSDK_RET_NOT_IN_TREE;
  if (rightMask == -1) return VPSDK_RET_OK;
  return (rights & static_cast<int64_t>(rightMask)) ? VPSDK_RET_OK : VPSDK_RET_NO_RIGHT;
}

// The cast succeeds only if the module's class also derives from ICMSClient, so callers have to
// check for null.
ICMSClient* VPSDKEntityImpl::GetCMSClient() const { return dynamic_cast<ICMSClient*>(m_cmsClient.get()); }

VPSDKModule* VPSDKEntityImpl::GetModuleOfKind(int32_t kind) const {
  switch (kind) {
    case VPSDK_MODULE_KIND_MSG_CALLBACK:
      return m_callback.get();
    case VPSDK_MODULE_KIND_CMS:
      return m_cmsClient.get();
    case VPSDK_MODULE_KIND_PCS:
      return m_pcsClient.get();
    // These three kinds have one module per server, made by the server manager, so requests for
    // them go to the manager. The extra and SNVD modules are not reachable here and have their own
    // getters.
    case VPSDK_MODULE_KIND_DMS:
    case VPSDK_MODULE_KIND_ADS:
    case VPSDK_MODULE_KIND_PES:
      return m_serverMgr.get();
    case VPSDK_MODULE_KIND_TRANSIT:
      return m_transit.get();
    case VPSDK_MODULE_KIND_SCS:
      return m_scsClient.get();
    default:
      return nullptr;
  }
}

IVPSDKEntity* CreateSDKEntity(const PlatformConfig& config) {
  dsl::DLogger::AddUser();
  // Applies to the whole process: a background process reading from its terminal then gets a read
  // error instead of being stopped.
  signal(SIGTTIN, SIG_IGN);
  auto* entity = new VPSDKEntityImpl(config);
  DSL_LOG_INFO("crate VPSDKEntity %p", static_cast<void*>(entity));
  return entity;
}

int32_t ReleaseSDKEntity(IVPSDKEntity* entity) {
  DSL_LOG_INFO("[PSDK] release VPSDKEntity %p", static_cast<void*>(entity));
  delete entity;
  // Follows the delete because the destructor still logs through UnInit.
  dsl::DLogger::ReleaseUser();
  return 0;
}

}  // namespace VPSdk
