#pragma once
// `VPSDKPec`: the facade of interface 11, the doors, cards, road gates,
// vehicles and linked resources the central management server records.
// Each operation posts one numbered message (a row of VPSDKPec.def) to the
// central module, or for an alarm host to the server manager, and returns
// its sequence at once, or -1 when nothing was posted (a null record or id,
// no body); the answer, with a looked-up holder or the linked-resource
// document, reaches the callbacks registered for interface 11.
//
// Owned by the entity (made through RegisterCentralFacades' makers); any
// thread may call it, it keeps no state of its own.
#include <cstdint>

#include "platform/client/core/FacadeTable.h"

namespace VPSdk {

struct DoorSwipeRecord;
struct RoadGateRecord;

class IVPSDKPec : public virtual IVPSDKFuncBase {
 public:
  // A card swiped at a door, recorded as the caller wrote it.
  virtual int32_t SaveDoorInfo(const DoorSwipeRecord* record) = 0;
  // The holder of a card.
  virtual int32_t QueryCardInfo(const char* cardId) = 0;
  // The linked-resource document.
  virtual int32_t GetLinkResource() = 0;
  // A change of the linked resources: the caller's document of length bytes.
  virtual int32_t GetLinkChangeResource(const char* data, int32_t length) = 0;
  // A vehicle at a road gate, recorded as the caller wrote it.
  virtual int32_t SaveRoadGateInfo(const RoadGateRecord* record) = 0;
  // The holder of a vehicle, by its plate.
  virtual int32_t QueryCarInfo(const char* carId) = 0;
  // An alarm host set to a state for a period: the host, or its channel of
  // the target kind (2 decoder output, 3 alarm input, 4 alarm output; any
  // other kind names the host itself), by its id.
  virtual int32_t SetAHost(const char* targetId, int32_t targetKind, int32_t state, int64_t startTime,
                           int64_t endTime) = 0;
};

class VPSDKPec : public VPSDKTableFacade, public IVPSDKPec {
 public:
  explicit VPSDKPec(VPSDKEntityImpl* entity);

  int32_t SaveDoorInfo(const DoorSwipeRecord* record) override;
  int32_t QueryCardInfo(const char* cardId) override;
  int32_t GetLinkResource() override;
  int32_t GetLinkChangeResource(const char* data, int32_t length) override;
  int32_t SaveRoadGateInfo(const RoadGateRecord* record) override;
  int32_t QueryCarInfo(const char* carId) override;
  int32_t SetAHost(const char* targetId, int32_t targetKind, int32_t state, int64_t startTime,
                   int64_t endTime) override;

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

// Registers the facade's maker with the entity.
void RegisterPecFacade();

}  // namespace VPSdk
