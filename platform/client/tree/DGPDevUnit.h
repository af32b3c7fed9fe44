#pragma once
// Device units: a device is divided into units (encoder inputs, decoder
// outputs, alarm inputs and outputs, TV-wall inputs and outputs, doors,
// voice ports, dynamic sensors, point-of-sale inputs, road gates, LED
// displays), each named within its device by unit type and index. A unit
// holds its channels in two lists keyed by channel id in `IdLess` order: the
// main list, and the extension list where an encoder unit keeps its
// checkpoint channels. The device owns its units through counted references.
//
// No lock of its own: the tree document's mutex serialises every access.
// Plain pointers handed out by the index and number lookups are valid while
// that lock is held.
#include <cstdint>
#include <map>
#include <string>

#include "platform/client/tree/DGPChnl.h"
#include "platform/client/tree/DGPUtil.h"
#include "platform/dsl/DRefObj.h"

namespace DGP {

using ChannelMap = std::map<std::string, dsl::DRef<DGPChnl>, IdLessCmp>;

class DGPDevUnit : public DGPBase, public dsl::DRefObj {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  // Creates or updates one channel from a record; 0.
  virtual int32_t SetChannelInfo(const char* channelId, ChannelInfo* info);
  // A new, empty channel of the kind's class, or none.
  virtual DGPChnl* CreateChannel(int32_t channelType) = 0;

  int32_t GetChannelCount() const { return static_cast<int32_t>(mainChannels.size()); }
  dsl::DRef<DGPChnl> FindChannel(const char* channelId) const;
  DGPChnl* GetChannelByIndex(int32_t n) const;
  DGPChnl* GetChannelByNo(int32_t channelNo) const;
  int32_t GetExtChannelCount() const { return static_cast<int32_t>(extChannels.size()); }
  dsl::DRef<DGPChnl> FindExtChannel(const char* channelId) const;
  DGPChnl* GetExtChannelByIndex(int32_t n) const;
  // 0 when the main or the extension list holds the channel, -1 otherwise.
  int32_t SetChannelRights(const char* channelId, uint64_t mask);
  void ReadChannelElement(pugi::xml_node element);

  int32_t index = -1;
  int32_t channelnum = -1;  // as the platform declares it, never counted
  int32_t streamType = -1;
  std::string unitName;
  ChannelMap mainChannels;
  ChannelMap extChannels;

 protected:
  // Creates a channel with the class's factory; none for the kinds that make none.
  dsl::DRef<DGPChnl> NewChannel(int32_t channelType) { return dsl::DRef<DGPChnl>(CreateChannel(channelType)); }
};

class DGPEncDevUnit : public DGPDevUnit {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  DGPChnl* CreateChannel(int32_t channelType) override;

  int32_t subType = 1;  // code 1 to 3
  int32_t zeroChnEncode = 0;
  std::string assosiatedDevCode;
};

// Decoder (2) and TV-wall output (6) units: a subType code 0 to 3.
class DGPDecDevUnit : public DGPDevUnit {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  DGPChnl* CreateChannel(int32_t) override { return new DGPDecChnl(); }

  int32_t subType = 0;
};

class DGPTvWallOutDevUnit : public DGPDevUnit {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  DGPChnl* CreateChannel(int32_t) override { return new DGPTvWallOutChnl(); }

  int32_t subType = 0;
};

class DGPDoorCtrlDevUnit : public DGPDevUnit {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  DGPChnl* CreateChannel(int32_t) override { return new DGPDoorCtrlChnl(); }

  int32_t DoorController = 0;
  int32_t fingerprintValidate = 0;
};

class DGPVoiceDevUnit : public DGPDevUnit {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  DGPChnl* CreateChannel(int32_t) override { return new DGPVoiceChnl(); }

  std::string voiceip;
  std::string voiceclientip;
  int32_t voiceport = 0;
  int32_t statusport = 0;
};

class DGPDynDevUnit : public DGPDevUnit {
 public:
  int32_t CopyFrom(const DGPBase& other) override;
  int32_t ParseXml(pugi::xml_node element) override;
  int32_t BuildXml(pugi::xml_node element) override;
  DGPChnl* CreateChannel(int32_t) override { return new DGPDynChnl(); }

  int32_t dynType = -1;
  std::string name;
  std::string desc;
  std::string code;
};

// The units whose kind adds nothing but its type and channel class.
template <int32_t kType, class Chnl>
class DGPPlainDevUnit : public DGPDevUnit {
 public:
  int32_t BuildXml(pugi::xml_node element) override {
    DGPDevUnit::BuildXml(element);
    AppendIntAttr(element, "type", kType);
    return 0;
  }
  DGPChnl* CreateChannel(int32_t) override { return new Chnl(); }
};

using DGPAlarmInDevUnit = DGPPlainDevUnit<3, DGPAlarmInChnl>;
using DGPAlarmOutDevUnit = DGPPlainDevUnit<4, DGPAlarmOutChnl>;
using DGPTvWallInDevUnit = DGPPlainDevUnit<5, DGPTvWallInChnl>;
using DGPPOSInDevUnit = DGPPlainDevUnit<11, DGPPOSChnl>;
using DGPRoadGateDevUnit = DGPPlainDevUnit<14, DGPRoadGateChnl>;
using DGPLEDDevUnit = DGPPlainDevUnit<15, DGPLEDChnl>;

// The unit class for a unit type, or none for a type without a kind.
DGPDevUnit* CreateDevUnit(int32_t unitType);

}  // namespace DGP
