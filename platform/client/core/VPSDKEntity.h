#pragma once
// The SDK entity: the root object of one video-platform client instance.
// It owns every module (CMS client, PCS client, server manager, media
// transit, callback module, extra module, SNVD CMS client, SCS client), the
// socket engine and timer manager they share, the device trees and the
// facades. The client interface creates one per handle with
// CreateSDKEntity, calls Init, takes facades with GetInterface, and ends
// with UnInit and ReleaseSDKEntity, serialising those calls per handle.
//
// How a module library plugs in: modules this library does not implement
// (CMS, transit, DMS, ADS, PES, PCS, extra, SNVD, SCS) are made through
// makers registered with RegisterModuleMaker(kind, maker) before the entity
// is created (DMS, ADS and PES modules are made later by the server
// manager, through the same registry). A kind without a maker gets the
// not-supported stand-in (NotSupportedModule.h), which answers every request
// with VPSDK_RET_NOT_SUPPORTED. Facades other than the general one can be
// supplied the same way with RegisterFacadeMaker.
//
// Threads: GetSequence, GetInterface and the timer calls may come from any
// thread; construction, Init, UnInit and destruction from the owner only.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/client/core/DeviceTree.h"
#include "platform/client/core/PlatformConfig.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/VPSDKFuncBase.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DNetEngine.h"
#include "platform/dsl/DTimerMgr.h"

namespace VPSdk {

class MsgCallbackModule;
class ServerMgrMdl;
class ICMSClient;

class IVPSDKEntity {
 public:
  virtual int32_t Init() = 0;
  virtual int32_t UnInit() = 0;
  virtual IVPSDKFuncBase* GetInterface(int32_t number) = 0;
  virtual int32_t SetConfig(int32_t mode, int32_t noCheck, int32_t disableAds, int32_t enableDms) = 0;
  virtual void SetIgnoreTreeChange(bool flag) = 0;
  virtual int32_t SetTreeCompress(int32_t value) = 0;
  virtual uint32_t GetSequence() = 0;
  virtual void SetTreeBufferSize(int32_t mib) = 0;
  virtual int32_t SetScsContactAddress(const char* text) = 0;
  virtual ~IVPSDKEntity() = default;
};

// Makes a module of one kind for an entity. engine and userId are given to
// the per-server modules of the server manager (DMS, ADS, PES); the entity's
// own modules get the entity's engine and 0.
using ModuleMaker = std::function<VPSDKModulePtr(VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId)>;
// Installs (or, with an empty function, removes) the maker of a module kind.
// Process-wide; call before creating entities.
void RegisterModuleMaker(int32_t kind, ModuleMaker maker);
// A module of the kind from its maker, or the not-supported stand-in.
VPSDKModulePtr MakeModule(int32_t kind, VPSDKEntityImpl* entity, dsl::DNetEngine* engine, int32_t userId);

using FacadeMaker = std::function<std::unique_ptr<IVPSDKFuncBase>(VPSDKEntityImpl* entity)>;
void RegisterFacadeMaker(int32_t interfaceNumber, FacadeMaker maker);

// What a module library releases of its own process-wide state when the last
// entity has gone (the transit's packet pools): run by that entity's
// destructor, after its modules. One release per name; registering a name
// again replaces it. Process-wide; call before creating entities.
void RegisterLastEntityRelease(const std::string& name, std::function<void()> release);

class VPSDKEntityImpl : public IVPSDKEntity {
 public:
  static constexpr int kSocketLimit = 2048;
  static constexpr int kNetThreads = 4;
  static constexpr int32_t kDefaultTreeBufferMiB = 64;

  explicit VPSDKEntityImpl(const PlatformConfig& config = {});
  ~VPSDKEntityImpl() override;
  VPSDKEntityImpl(const VPSDKEntityImpl&) = delete;
  VPSDKEntityImpl& operator=(const VPSDKEntityImpl&) = delete;

  // IVPSDKEntity
  int32_t Init() override;
  int32_t UnInit() override;
  IVPSDKFuncBase* GetInterface(int32_t number) override;
  int32_t SetConfig(int32_t mode, int32_t noCheck, int32_t disableAds, int32_t enableDms) override;
  void SetIgnoreTreeChange(bool flag) override { m_ignoreTreeChange = flag; }
  int32_t SetTreeCompress(int32_t value) override {
    m_treeCompress = value;
    return 0;
  }
  uint32_t GetSequence() override { return NextSequence(); }
  void SetTreeBufferSize(int32_t mib) override { m_treeBufferMiB = mib; }
  int32_t SetScsContactAddress(const char* text) override;

  // The next request sequence number (atomic; the first is 1; wraps).
  uint32_t NextSequence() { return m_sequence.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Test seam: the value the counter continues from.
  void SetSequenceForTest(uint32_t last) { m_sequence.store(last); }

  // Timers of modules: a timer whose handler is the module's OnTimer.
  int SetTimer(VPSDKModule* module, int periodMs);
  int SetTimer(dsl::DTimerHandler* handler, int periodMs);
  int StartTimer(int id, int periodMs);
  int StopTimer(int id);
  int KillTimer(int id);
  dsl::DTimerMgr* GetTimerMgr() { return m_timerMgr.get(); }

  // 0 held; 48 empty id; 9 not in the tree or not a unit type 1..8; 7 none
  // of the asked rights (mask -1 asks for nothing in particular).
  int32_t CheckChannelRight(const char* channelId, int32_t rightMask, int32_t flag = 0);

  // Modules (counted references owned by the entity).
  VPSDKModule* GetCMSClientMdl() const { return m_cmsClient.get(); }
  VPSDKModule* GetPCSClientMdl() const { return m_pcsClient.get(); }
  ServerMgrMdl* GetServerMgrMdl() const { return m_serverMgr.get(); }
  VPSDKModule* GetTransitModule() const { return m_transit.get(); }
  MsgCallbackModule* GetMsgCallbackModule() const { return m_callback.get(); }
  VPSDKModule* GetExtraModule() const { return m_extra.get(); }
  VPSDKModule* GetSnvdClientMdl() const { return m_snvdClient.get(); }
  VPSDKModule* GetSCSClientMdl() const { return m_scsClient.get(); }
  // The CMS module's direct interface, or null while the stand-in runs.
  ICMSClient* GetCMSClient() const;
  // The module serving a module kind from the facades' point of view, or null.
  VPSDKModule* GetModuleOfKind(int32_t kind) const;

  dsl::DNetEngine* GetNetEngine() { return m_netEngine.get(); }

  // Trees.
  IDeviceTree& GetMainTree() { return *m_mainTree; }
  IDeviceTree& GetAuxTree() { return *m_auxTree; }
  IDeviceTree& GetOrgTree51() { return *m_orgTree51; }
  IDeviceTree& GetDevTree52() { return *m_devTree52; }

  // Configuration read by the modules.
  const PlatformConfig& GetPlatformConfig() const { return m_platformConfig; }
  int32_t GetConfigMode() const { return m_configMode; }
  int32_t GetNoCheck() const { return m_noCheck; }
  int32_t GetDmsListSwitch() const { return m_dmsListSwitch; }
  bool GetIgnoreTreeChange() const { return m_ignoreTreeChange; }
  int32_t GetTreeCompress() const { return m_treeCompress; }
  int32_t GetTreeBufferSize() const { return m_treeBufferMiB; }
  const std::string& GetScsContactAddress() const { return m_scsContact; }

  // Live entities in the process.
  static int32_t LiveEntityCount();

 private:
  const PlatformConfig m_platformConfig;  // given at creation; modules read it when they are made
  std::unique_ptr<IDeviceTree> m_auxTree;
  dsl::DRef<VPSDKModule> m_cmsClient;
  dsl::DRef<ServerMgrMdl> m_serverMgr;
  dsl::DRef<VPSDKModule> m_transit;
  dsl::DRef<MsgCallbackModule> m_callback;
  dsl::DRef<VPSDKModule> m_pcsClient;
  dsl::DRef<VPSDKModule> m_extra;
  dsl::DRef<VPSDKModule> m_snvdClient;
  dsl::DRef<VPSDKModule> m_scsClient;
  static constexpr int kFacadeSlots = 51;  // interface numbers 0..50
  // Facades by interface number; filled once under the entity mutex, read
  // without it. Owned by the entity.
  std::array<std::atomic<IVPSDKFuncBase*>, kFacadeSlots> m_facades{};
  mutable dsl::DMutex m_entityMutex;                              // guards facade creation
  std::atomic<uint32_t> m_sequence{0};
  std::unique_ptr<dsl::DNetEngine> m_netEngine;
  std::unique_ptr<dsl::DTimerMgr> m_timerMgr;
  std::unique_ptr<IDeviceTree> m_mainTree;
  std::unique_ptr<IDeviceTree> m_orgTree51;
  std::unique_ptr<IDeviceTree> m_devTree52;
  int32_t m_configMode = 0;
  int32_t m_noCheck = 0;
  int32_t m_dmsListSwitch = 0;
  std::atomic<bool> m_ignoreTreeChange{false};
  int32_t m_treeCompress = 0;
  int32_t m_treeBufferMiB = kDefaultTreeBufferMiB;
  std::string m_scsContact;
};

// Creates an entity with its configuration (one more logger user; SIGTTIN
// ignored).
IVPSDKEntity* CreateSDKEntity(const PlatformConfig& config = {});
// Destroys it (one logger user less). Always 0.
int32_t ReleaseSDKEntity(IVPSDKEntity* entity);

}  // namespace VPSdk
