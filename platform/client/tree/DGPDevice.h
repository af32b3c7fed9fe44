#pragma once
// Devices of the tree. `DGP::DGPDevice` is one "Device" element of the
// organisation document: its attributes, its rights mask and its units (one
// per unit type and index, keyed index + type * 65536). `DGP::DGPDevMgr` is
// the set of all devices of one tree document keyed by device id (plain byte
// order); it reads and writes the document's "Devices" section and applies
// the "ChannelRight" section. The tree document owns one manager and calls it
// under its lock; neither class locks.
//
// `user` and `password` are the device's login. They are kept as read and
// copied into the caller's device record, but written XML carries only a
// mask, and they are never logged.
#include <cstdint>
#include <map>
#include <string>

#include "platform/client/tree/DGPDevUnit.h"
#include "platform/client/tree/DGPRecords.h"
#include "platform/client/tree/DGPUtil.h"
#include "platform/dsl/DRefObj.h"

namespace DGP {

class DGPDevice : public DGPBase, public dsl::DRefObj {
 public:
  // The unit key of a unit type and index.
  static int32_t UnitKey(int32_t unitType, int32_t unitIndex) {
    return static_cast<int32_t>(static_cast<uint32_t>(unitIndex) + static_cast<uint32_t>(unitType) * 65536u);
  }

  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node parent) override;

  int32_t GetDevTypeNo() const { return DGP::GetDevTypeNo(type.c_str()); }
  dsl::DRef<DGPDevUnit> GetUnit(int32_t unitType, int32_t unitIndex) const;
  int32_t GetUnitCount(int32_t unitType) const;
  int32_t SetChannelRight(const char* channelId, uint64_t mask);
  // 0 when the element was read into a unit, -1 when it was skipped.
  int32_t ParseUnitXml(pugi::xml_node element);
  // Copies the device into the caller's record.
  void FillInfo(DeviceInfo& out) const;

  std::string id;
  std::string type;
  std::string name, manufacturer, model, ip;
  int32_t port = -1;
  std::string user, password, desc;
  int32_t status = 0;
  std::string deviceCN;
  DGPRights rights;
  std::string deviceSN, logintype, regid;
  int32_t proxyport = -1;
  int32_t unitnum = -1;
  std::string deviceIp;
  int32_t devicePort = 0;
  std::string devMaintainer, devMaintainerPh, deviceLocation, deviceLocPliceStation, baudRate, comCode, shopName,
      address, firstOwner, firstPosition, firstPhone, firstTel;
  int32_t serviceType = 0;
  std::string ownerGroup, belong;
  int32_t role = 0;
  std::string VideoType{"1"};
  std::map<int32_t, dsl::DRef<DGPDevUnit>> units;
  std::string devModel, devVersion, callNumber, installCompany, installDate, produceDate, placeName, positionType;
};

class DGPDevMgr {
 public:
  virtual ~DGPDevMgr() = default;

  int32_t ParseDevicesXml(pugi::xml_node devicesElement);
  int32_t ParseRightsXml(pugi::xml_node rightsElement);
  // The device with that id; with create, a new empty device is entered
  // under the id when there is none (its id field stays empty).
  dsl::DRef<DGPDevice> GetDevice(const char* id, int32_t create);
  int32_t BuildDevicesXml(pugi::xml_node organization);
  void Clear() { devices.clear(); }
  int32_t RemoveDevice(const char* id);

  std::map<std::string, dsl::DRef<DGPDevice>> devices;
  int32_t MaxDevID = 1000;
};

}  // namespace DGP
