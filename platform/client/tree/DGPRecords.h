#pragma once
// The plain records that the device and organisation tree fills for its
// callers: the department record `DGP::DepInfo`, the device record
// `DGP::DeviceInfo` and the channel record family (`DGP::ChannelInfo` and one
// subclass per unit type). The caller builds, owns and releases each record;
// a fill assigns the members it carries and leaves the others as they are.
// They live beside the tree because the tree fills them and everything above
// (client core, client interface) reads them.
//
// `user` and `password` of a device record and `remoteUser`/`remotePassword`
// of an extended channel record are the device's login: never log them.
#include <cstdint>
#include <map>

#include "platform/dsl/DStr.h"

namespace DGP {

struct DepInfo {
  dsl::DStr coding;
  dsl::DStr name;
  dsl::DStr modifytime;
  dsl::DStr sn;
  dsl::DStr memo;
  int32_t deptype = 0;
  int32_t depsort = 0;
  int32_t chargebooth = 0;
  int32_t orgExtType = 0;
};

struct DeviceInfo {
  dsl::DStr id;
  dsl::DStr name;
  dsl::DStr manufacturer;
  dsl::DStr model;
  dsl::DStr user;
  dsl::DStr password;
  dsl::DStr ip;
  int32_t type = 1;  // the device type number
  int32_t port = 0;
  dsl::DStr reservedText1;
  dsl::DStr reservedText2;
  int32_t reservedInt1 = 0;
  int32_t reservedInt2 = 0;
  int32_t status = 0;
  dsl::DStr deviceCN;
  dsl::DStr deviceSN;
  uint64_t rights = 0;
  dsl::DStr deviceIp;
  int32_t devicePort = 0;
  dsl::DStr devMaintainer;
  dsl::DStr devMaintainerPh;
  dsl::DStr deviceLocation;
  dsl::DStr deviceLocPliceStation;
  dsl::DStr baudRate;
  dsl::DStr comCode;
  dsl::DStr desc;
  dsl::DStr shopName;
  dsl::DStr address;
  dsl::DStr firstOwner;
  dsl::DStr firstPosition;
  dsl::DStr firstPhone;
  dsl::DStr firstTel;
  int32_t serviceType = 0;
  dsl::DStr ownerGroup;
  dsl::DStr VideoType;
  dsl::DStr belong;
  int32_t role = 0;
  dsl::DStr devModel;
  dsl::DStr devVersion;
  dsl::DStr callNumber;
  dsl::DStr installCompany;
  dsl::DStr installDate;
  dsl::DStr produceDate;
  dsl::DStr placeName;
  dsl::DStr positionType;
};

// Base of the channel records. A caller asks for a channel with the record
// whose GetUnitType matches the unit type in the channel id; the tree refuses
// any other.
class ChannelInfo {
 public:
  virtual ~ChannelInfo() = default;
  virtual int32_t GetUnitType() const = 0;

  dsl::DStr id;
  dsl::DStr name;
  dsl::DStr desc;
  dsl::DStr deviceId;  // id without its last three "$" fields (derived)
  uint64_t rights = 0;
  int32_t channelIndex = 0;  // last "$" field (derived)
  int32_t unitIndex = 0;     // second "$" field from the end (derived)
  int32_t channelType = 0;
  int32_t status = 0;
  dsl::DStr channelSN;
  dsl::DStr cmsXmlExt;
  dsl::DStr installPosition;
  std::map<dsl::DStr, int32_t> sortInfo;  // department coding -> sort
  dsl::DStr placeName;
  dsl::DStr positionType;
};

class EncChannelInfo : public ChannelInfo {
 public:
  EncChannelInfo() { channelType = 1; }
  int32_t GetUnitType() const override { return 1; }

  int32_t cameraTypeCode = 0;  // 1, 2, 3 for cameraType "2", "3", "4"; else 0
  dsl::DStr CtrlId;
  dsl::DStr latitude;
  dsl::DStr longitude;
  dsl::DStr viewDomain;
  dsl::DStr cameraFunctions;
  dsl::DStr multicastIp;
  int32_t multicastPort = 0;
  dsl::DStr NvrChnlIp;
  dsl::DStr channelRemoteType{"0"};
  dsl::DStr subMulticastIp;
  int32_t subMulticastPort = 0;
  dsl::DStr supportOverView;
};

// The extended encoder record: room for the checkpoint fields (channels of
// channelType 2 or 3) and for the remote extension (channelType 4). Only
// this record receives them; a plain EncChannelInfo gets the encoder fields.
class BayChannelInfo : public EncChannelInfo {
 public:
  dsl::DStr linkChl1;
  dsl::DStr linkChl2;
  dsl::DStr linkChl3;
  dsl::DStr linkChl4;
  dsl::DStr direct;
  dsl::DStr record_location;

  dsl::DStr remoteName;
  dsl::DStr remoteIP;
  int32_t remotePort = 0;
  int32_t remoteChnlNum = 0;
  dsl::DStr remoteUser;
  dsl::DStr remotePassword;
  int32_t remoteProtocol = 0;
  int32_t remoteDefinition = 0;
  int32_t remoteVideoChnl = 0;
  int32_t remoteAudioChnl = 0;
};

class DecChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 2; }
  int32_t maxsplitscreen = 0;
};

class AlarmInChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 3; }
  int32_t alarmType = 0;
  int32_t alarmLevel = 0;
};

class AlarmOutChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 4; }
  int32_t alarmType = 0;
};

class TvWallInChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 5; }
  dsl::DStr CtrlId;
  int32_t cameraTypeCode = 0;
  dsl::DStr channelRemoteType{"0"};
};

class TvWallOutChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 6; }
};

class DoorCtrlChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 7; }
  dsl::DStr DoorType;
  int32_t fingerprintValidateGrade = 0;
};

class VoiceChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 8; }
  dsl::DStr voicechannelcn;
};

class DynChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 10; }
  dsl::DStr code;
  dsl::DStr mapID;
  dsl::DStr latitude;
  dsl::DStr longitude;
};

class POSChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 11; }
  dsl::DStr link;
};

class RoadGateChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 14; }
  dsl::DStr sluiceType;
};

class LEDChannelInfo : public ChannelInfo {
 public:
  int32_t GetUnitType() const override { return 15; }
  int32_t freeParkingSpace = 0;
  dsl::DStr LEDDesc;
};

}  // namespace DGP
