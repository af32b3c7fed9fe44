#pragma once
// Channels: the smallest addressable things of the tree (a camera input, a
// decoder output, an alarm input or output, a door, a voice port...). A
// channel belongs to the lists of its device unit, which creates it, reads it
// from the unit's XML and writes it back; the tree document finds a channel
// by id and lets it fill the caller's typed record. `DGP::DGPChnl` holds what
// every kind shares; each kind adds its own attributes in a small field
// struct visited once for reading, writing and copying.
//
// No lock of its own: every access comes through the tree document's mutex.
// Held through counted references (`dsl::DRef`).
#include <cstdint>
#include <map>
#include <string>

#include "platform/client/tree/DGPRecords.h"
#include "platform/client/tree/DGPUtil.h"
#include "platform/dsl/DRefObj.h"

namespace DGP {

// A secret text of a channel: read and kept as is, written masked.
struct SecretText {
  std::string value;
};

// The text that stands for a device or channel login in written XML.
inline constexpr const char* kSecretMask = "******";

class DGPChnl : public DGPBase, public dsl::DRefObj {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  // Fills the typed record; 1, or 0 when there is none.
  virtual int32_t GetInfo(ChannelInfo* info);
  // Takes values from a typed record; 1, or 0 when there is none.
  virtual int32_t SetInfo(const ChannelInfo* info);

  int32_t SetRights(uint64_t mask) {
    rights.mask = mask;
    return 0;
  }

  std::string id;
  std::string name;
  std::string desc;
  DGPRights rights;
  int32_t status = 0;
  int32_t channelType = 0;
  std::string channelSN;
  std::string cmsXmlExt;  // decoded
  std::string installPosition;
  std::map<std::string, int32_t> sortInfo;
  std::string placeName;
  std::string positionType;
};

// ---- Kind fields ---------------------------------------------------------------

struct EncFields {
  std::string cameraType;
  std::string CtrlId;
  std::string latitude;
  std::string longitude;
  std::string viewDomain;
  std::string cameraFunctions;
  std::string multicastIp;
  int32_t multicastPort = 0;
  std::string NvrChnlIp;
  std::string channelRemoteType{"0"};
  std::string subMulticastIp;
  int32_t subMulticastPort = 0;
  std::string supportOverView;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("cameraType", s.cameraType);
    v("CtrlId", s.CtrlId);
    v("latitude", s.latitude);
    v("longitude", s.longitude);
    v("viewDomain", s.viewDomain);
    v("cameraFunctions", s.cameraFunctions);
    v("multicastIp", s.multicastIp);
    v("multicastPort", s.multicastPort);
    v("NvrChnlIp", s.NvrChnlIp);
    v("channelRemoteType", s.channelRemoteType);
    v("subMulticastIp", s.subMulticastIp);
    v("subMulticastPort", s.subMulticastPort);
    v("supportOverView", s.supportOverView);
  }
};

struct BayFields {
  std::string direct;
  std::string record_location;
  std::string linkChl1;
  std::string linkChl2;
  std::string linkChl3;
  std::string linkChl4;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("direct", s.direct);
    v("record_location", s.record_location);
    v("linkChl1", s.linkChl1);
    v("linkChl2", s.linkChl2);
    v("linkChl3", s.linkChl3);
    v("linkChl4", s.linkChl4);
  }
};

struct RemoteFields {
  std::string remoteName;
  std::string remoteIP;
  int32_t remotePort = 0;
  std::string remoteUser;
  SecretText remotePassword;
  int32_t remoteChnlNum = 0;
  int32_t remoteProtocol = 0;
  int32_t remoteDefinition = 0;
  int32_t remoteVideoChnl = 0;
  int32_t remoteAudioChnl = 0;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("remoteName", s.remoteName);
    v("remoteIP", s.remoteIP);
    v("remotePort", s.remotePort);
    v("remoteUser", s.remoteUser);
    v("remotePassword", s.remotePassword);
    v("remoteChnlNum", s.remoteChnlNum);
    v("remoteProtocol", s.remoteProtocol);
    v("remoteDefinition", s.remoteDefinition);
    v("remoteVideoChnl", s.remoteVideoChnl);
    v("remoteAudioChnl", s.remoteAudioChnl);
  }
};

struct DecFields {
  int32_t maxsplitscreen = 0;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("maxsplitscreen", s.maxsplitscreen);
  }
};

struct AlarmInFields {
  int32_t alarmType = -1;
  int32_t alarmLevel = -1;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("alarmType", s.alarmType);
    v("alarmLevel", s.alarmLevel);
  }
};

struct AlarmOutFields {
  int32_t alarmType = -1;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("alarmType", s.alarmType);
  }
};

struct TvWallInFields {
  std::string cameraType;
  std::string CtrlId;
  std::string channelRemoteType{"0"};
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("cameraType", s.cameraType);
    v("CtrlId", s.CtrlId);
    v("channelRemoteType", s.channelRemoteType);
  }
};

struct NoFields {
  template <class S, class V>
  static void Visit(S&, V&&) {}
};

struct DoorCtrlFields {
  std::string DoorType;
  int32_t fingerprintValidateGrade = 0;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("DoorType", s.DoorType);
    v("fingerprintValidateGrade", s.fingerprintValidateGrade);
  }
};

struct VoiceFields {
  std::string voicechannelcn;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("voicechannelcn", s.voicechannelcn);
  }
};

struct DynFields {
  std::string code;
  std::string latitude;
  std::string mapID;
  std::string longitude;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("code", s.code);
    v("latitude", s.latitude);
    v("mapID", s.mapID);
    v("longitude", s.longitude);
  }
};

struct POSFields {
  std::string link;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("link", s.link);
  }
};

struct RoadGateFields {
  std::string sluiceType;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("sluiceType", s.sluiceType);
  }
};

struct LEDFields {
  int32_t freeParkingSpace = 0;
  std::string LEDDesc;
  template <class S, class V>
  static void Visit(S& s, V&& v) {
    v("freeParkingSpace", s.freeParkingSpace);
    v("LEDDesc", s.LEDDesc);
  }
};

// ---- Kinds -------------------------------------------------------------------------

// How a kind reads its attributes: most keep a field whose attribute is
// absent; the dynamic-sensor and point-of-sale kinds empty it.
enum class AbsentAttr { kKeep, kClear };

// A channel kind: the base plus one field struct F.
template <class F, AbsentAttr kAbsent = AbsentAttr::kKeep>
class DGPKindChnl : public DGPChnl {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;

  F ext;
};

class DGPEncChnl : public DGPKindChnl<EncFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

// A checkpoint channel: an encoder channel of channelType 2 or 3, kept in its
// unit's extension list.
class DGPBayEncChnl : public DGPEncChnl {
 public:
  DGPBayEncChnl() { channelType = 2; }
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;

  BayFields bay;
};

// An encoder channel of channelType 4 that stands for a channel of another
// platform, with that platform's address and login.
class DGPRemoteEncChnl : public DGPEncChnl {
 public:
  DGPRemoteEncChnl() { channelType = 4; }
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;

  RemoteFields remote;
};

class DGPDecChnl : public DGPKindChnl<DecFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPAlarmInChnl : public DGPKindChnl<AlarmInFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPAlarmOutChnl : public DGPKindChnl<AlarmOutFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPTvWallInChnl : public DGPKindChnl<TvWallInFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPTvWallOutChnl : public DGPKindChnl<NoFields> {};

class DGPDoorCtrlChnl : public DGPKindChnl<DoorCtrlFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPVoiceChnl : public DGPKindChnl<VoiceFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPDynChnl : public DGPKindChnl<DynFields, AbsentAttr::kClear> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPPOSChnl : public DGPKindChnl<POSFields, AbsentAttr::kClear> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPRoadGateChnl : public DGPKindChnl<RoadGateFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

class DGPLEDChnl : public DGPKindChnl<LEDFields> {
 public:
  int32_t GetInfo(ChannelInfo* info) override;
  int32_t SetInfo(const ChannelInfo* info) override;
};

}  // namespace DGP
