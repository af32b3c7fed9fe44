#pragma once
// `VPSDKServerInfo`: the facade of interface 13, the state of the
// platform's servers, and `VPSDKExtra_M`, the facade of interface 10, the
// extra features' recording control. Each operation posts one numbered
// message (a row of VPSDKServerInfo.def or VPSDKExtra.def) to the central
// module and returns its sequence at once, or -1 when nothing was posted;
// the answer reaches the callbacks registered for the interface.
//
// Owned by the entity (made through RegisterCentralFacades' makers); any
// thread may call them, they keep no state of their own.
#include <cstdint>

#include "platform/client/core/FacadeTable.h"

namespace VPSdk {

class IVPSDKServerInfo : public virtual IVPSDKFuncBase {
 public:
  // Every server of the domain and its subordinate platforms (level as the
  // platform takes it).
  virtual int32_t QueryServerList(const char* domainId, int32_t level) = 0;
  // One storage server's figures.
  virtual int32_t QuerySSInfo(const char* domainId, const char* serverCode) = 0;
  virtual int32_t RestartServer(const char* domainId, const char* serverCode, int32_t serverType) = 0;
};

class VPSDKServerInfo : public VPSDKTableFacade, public IVPSDKServerInfo {
 public:
  explicit VPSDKServerInfo(VPSDKEntityImpl* entity);

  int32_t QueryServerList(const char* domainId, int32_t level) override;
  int32_t QuerySSInfo(const char* domainId, const char* serverCode) override;
  int32_t RestartServer(const char* domainId, const char* serverCode, int32_t serverType) override;

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

class IVPSDKExtra_M : public virtual IVPSDKFuncBase {
 public:
  // Recording on the platform of a camera's stream: a stream type of 1
  // stays 1, any other starts the second stream (2).
  virtual int32_t StartRecord(const char* cameraId, int32_t streamType) = 0;
  virtual int32_t StopRecord(const char* cameraId, int32_t streamType) = 0;
};

class VPSDKExtra_M : public VPSDKTableFacade, public IVPSDKExtra_M {
 public:
  explicit VPSDKExtra_M(VPSDKEntityImpl* entity);

  int32_t StartRecord(const char* cameraId, int32_t streamType) override;
  int32_t StopRecord(const char* cameraId, int32_t streamType) override;

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

// Registers the makers of the facades that post to the central module (these
// two, the TV wall's and the others named beside them) with the entity.
void RegisterCentralFacades();

}  // namespace VPSdk
