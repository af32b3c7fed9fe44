#pragma once
// `DGP::DGPImp`: the organisation tree of one platform login as a single
// document: the department tree, a second department tree, and the device
// manager with every device, unit and channel. The central-management client
// loads the platform's organisation XML into it and edits it as the platform
// notifies changes; the client core and the client interface read it. It is
// reached only through the parser facade (`DGP::DGroupParser`), which owns it.
//
// Every operation runs entirely under one recursive mutex, so readers on any
// thread never see a tree that is being loaded or edited. Loading merges into
// what is there; a full reload is Clear then LoadXml. XML that does not parse
// gives -102, departments nested too deep -103; both leave the tree as it was.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/client/tree/DGPDep.h"
#include "platform/client/tree/DGPDevice.h"
#include "platform/client/tree/DGPRecords.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DStr.h"

namespace dsl::pugi {
// The pugixml writer of GetXml: appends what pugixml writes to one string.
class xml_string_writer : public ::pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { result.append(static_cast<const char*>(data), size); }
  std::string result;
};
}  // namespace dsl::pugi

namespace DGP {

// The result of LoadXml for data that is no well-formed XML.
constexpr int32_t kErrBadXml = -102;
// The result of LoadXml for departments nested deeper than DGPDep::kMaxDepth
// below the department that would read them; the tree is unchanged.
constexpr int32_t kErrTooDeep = -103;

class DGPImp {
 public:
  DGPImp();
  virtual ~DGPImp();
  DGPImp(const DGPImp&) = delete;
  DGPImp& operator=(const DGPImp&) = delete;

  // Document.
  int32_t LoadXml(const char* data, size_t length, int32_t rootFlag);
  int32_t GetXml(dsl::DStr& out);
  void Clear();

  // Departments.
  int32_t GetDepModifyTime(const char* coding, dsl::DStr& out);
  int32_t AddDepChild(const char* coding, int32_t kind, const char* id);
  int32_t RemoveDepChild(const char* coding, int32_t kind, const char* id);
  int32_t GetParentDepCoding(const char* coding, dsl::DStr& out);
  int32_t GetRootDepInfo(DepInfo& out);
  int32_t GetDepInfo(const char* coding, DepInfo& out);
  int32_t GetDepChildCount(const char* coding, int32_t kind);
  int32_t GetDepChildDepInfo(const char* coding, int32_t index, DepInfo& out);
  int32_t GetDepChildId(const char* coding, int32_t index, int32_t isChannel, dsl::DStr& out);
  int32_t GetListedDeviceCount();
  int32_t GetListedDeviceIds(dsl::DStr* out, int32_t count);
  int32_t AddSecondDepChild(const char* coding, int32_t kind, const char* id);
  int32_t RemoveSecondDepChild(const char* coding, int32_t kind, const char* id);
  int32_t GetSecondParentDepCoding(const char* coding, dsl::DStr& out);

  // Devices and units.
  int32_t GetDeviceInfo(const char* deviceId, DeviceInfo* out);
  int32_t RemoveDevice(const char* deviceId);
  int32_t SetDeviceStatus(const char* deviceId, int32_t status);
  int32_t GetUnitCount(const char* deviceId, int32_t unitType, int32_t& count);
  int32_t GetUnitChannelCount(const char* deviceId, int32_t unitType, int32_t unitIndex);
  int32_t GetUnitChannelNum(const char* deviceId, int32_t unitType, int32_t unitIndex);
  int32_t GetUnitExtChannelCount(const char* deviceId, int32_t unitType);

  // Channels.
  int32_t GetChannelInfo(const char* channelId, ChannelInfo* out);
  int32_t GetChannelInfoByIndex(const char* deviceId, int32_t unitType, int32_t unitIndex, int32_t position,
                                ChannelInfo* out);
  int32_t GetChannelInfoByIndex2(const char* deviceId, int32_t unitType, int32_t unitIndex, int32_t channelNo,
                                 ChannelInfo* out);
  int32_t GetChannelExtInfo(const char* channelId, BayChannelInfo* out, int32_t* size);
  int32_t GetChannelExtInfoByIndex(const char* deviceId, int32_t unitType, int32_t position, BayChannelInfo* out,
                                   int32_t* size);
  bool IsNodeExist(const char* id, bool isDevice);
  bool IsExtChannelExist(const char* id, bool isDevice);
  int32_t SetChannelStatus(const char* channelId, int32_t unitType, int32_t status);
  int32_t SetExtChannelStatus(const char* channelId, int32_t status);

 private:
  // The unit of a device, or none.
  dsl::DRef<DGPDevUnit> FindUnit(const char* deviceId, int32_t unitType, int32_t unitIndex);
  // Lets the channel fill the record when the record is made for unitType.
  static int32_t FillChannel(DGPChnl* channel, int32_t unitType, ChannelInfo* out);
  static int32_t FillExtChannel(DGPChnl* channel, int32_t unitType, BayChannelInfo* out, int32_t* size);

  dsl::DMutex lock_;
  // The two listed-device sets outlive the departments that point at them:
  // declared before the roots, so destroyed after them.
  IdSet listedDevices_;
  IdSet secondListedDevices_;
  dsl::DRef<DGPDep> tree_;
  dsl::DRef<DGPDep> secondTree_;
  DGPDevMgr devices_;
  bool hasSecondTree_ = false;
};

}  // namespace DGP
