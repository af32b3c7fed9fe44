#pragma once
// `DGP::DGroupParser`: the only face of the device and organisation tree that
// the rest of the client sees. The client core creates and owns its parsers;
// the central-management client loads and edits the tree through them, the
// callback module applies status and removal notifications, the server
// manager and the transit module ask for a channel's device or record, and
// the client interface fills its records from them. Each parser owns one
// tree document and forwards almost every call to it unchanged (the document
// takes its lock); it adds the operations on channel ids and the merge flag.
//
// Any thread may call it. The merge flag is set by the configuring thread
// before the tree is used.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/client/tree/DGPImp.h"
#include "platform/client/tree/DGPRecords.h"
#include "platform/dsl/DStr.h"

namespace DGP {

class DGroupParser {
 public:
  DGroupParser();
  virtual ~DGroupParser();
  DGroupParser(const DGroupParser&) = delete;
  DGroupParser& operator=(const DGroupParser&) = delete;

  void Clear() { imp_->Clear(); }
  // 0, -102 when the data is no well-formed XML, or -103 when its departments
  // nest too deep (DGPDep::kMaxDepth); the tree is then unchanged.
  int32_t LoadXml(const char* data, size_t length, int32_t rootFlag) { return imp_->LoadXml(data, length, rootFlag); }
  int32_t GetXml(dsl::DStr& out) { return imp_->GetXml(out); }
  int32_t GetDepModifyTime(const char* coding, dsl::DStr& out) { return imp_->GetDepModifyTime(coding, out); }
  int32_t AddDepChild(const char* coding, int32_t kind, const char* id) { return imp_->AddDepChild(coding, kind, id); }
  int32_t RemoveDepChild(const char* coding, int32_t kind, const char* id) {
    return imp_->RemoveDepChild(coding, kind, id);
  }
  int32_t GetParentDepCoding(const char* coding, dsl::DStr& out) { return imp_->GetParentDepCoding(coding, out); }
  int32_t GetRootDepInfo(DepInfo& out) { return imp_->GetRootDepInfo(out); }
  int32_t GetDepChildCount(const char* coding, int32_t kind) { return imp_->GetDepChildCount(coding, kind); }
  int32_t GetDepChildDepInfo(const char* coding, int32_t index, DepInfo& out) {
    return imp_->GetDepChildDepInfo(coding, index, out);
  }
  int32_t GetDepInfo(const char* coding, DepInfo& out) { return imp_->GetDepInfo(coding, out); }
  // 0 or -1; the out text is emptied when the call fails.
  int32_t GetDepChildId(const char* coding, int32_t index, int32_t isChannel, dsl::DStr& out);
  int32_t GetListedDeviceCount() { return imp_->GetListedDeviceCount(); }
  int32_t GetListedDeviceIds(dsl::DStr* out, int32_t count) { return imp_->GetListedDeviceIds(out, count); }
  // The third "$" field from the end as a number; -1 with fewer than two "$".
  // Reads no tree and takes no lock.
  int32_t GetUnitTypeOfChannelId(const char* channelId);
  // The device part of a channel id; with the merge flag 0, ids that name no
  // channel of the tree pass through as device ids.
  int32_t GetDeviceIdOfChannelId(const dsl::DStr& id, dsl::DStr& out);
  bool IsNodeExist(const char* id, bool isDevice) { return imp_->IsNodeExist(id, isDevice); }
  int32_t GetDeviceInfo(const char* deviceId, DeviceInfo* out) { return imp_->GetDeviceInfo(deviceId, out); }
  int32_t RemoveDevice(const char* deviceId) { return imp_->RemoveDevice(deviceId); }
  int32_t SetDeviceStatus(const char* deviceId, int32_t status) { return imp_->SetDeviceStatus(deviceId, status); }
  int32_t SetChannelStatus(const char* channelId, int32_t unitType, int32_t status) {
    return imp_->SetChannelStatus(channelId, unitType, status);
  }
  int32_t GetUnitChannelCount(const char* deviceId, int32_t unitType, int32_t unitIndex) {
    return imp_->GetUnitChannelCount(deviceId, unitType, unitIndex);
  }
  int32_t GetUnitChannelNum(const char* deviceId, int32_t unitType, int32_t unitIndex) {
    return imp_->GetUnitChannelNum(deviceId, unitType, unitIndex);
  }
  int32_t GetChannelInfo(const char* channelId, ChannelInfo* out) { return imp_->GetChannelInfo(channelId, out); }
  int32_t GetChannelInfoByIndex(const char* deviceId, int32_t unitType, int32_t unitIndex, int32_t position,
                                ChannelInfo* out) {
    return imp_->GetChannelInfoByIndex(deviceId, unitType, unitIndex, position, out);
  }
  int32_t GetChannelInfoByIndex2(const char* deviceId, int32_t unitType, int32_t unitIndex, int32_t channelNo,
                                 ChannelInfo* out) {
    return imp_->GetChannelInfoByIndex2(deviceId, unitType, unitIndex, channelNo, out);
  }
  int32_t GetUnitCount(const char* deviceId, int32_t unitType, int32_t& count) {
    return imp_->GetUnitCount(deviceId, unitType, count);
  }
  int32_t GetUnitExtChannelCount(const char* deviceId, int32_t unitType) {
    return imp_->GetUnitExtChannelCount(deviceId, unitType);
  }
  // size: in, the record's size (must be sizeof(BayChannelInfo)).
  int32_t GetChannelExtInfo(const char* channelId, BayChannelInfo* out, int32_t* size) {
    return imp_->GetChannelExtInfo(channelId, out, size);
  }
  int32_t GetChannelExtInfoByIndex(const char* deviceId, int32_t unitType, int32_t position, BayChannelInfo* out,
                                   int32_t* size) {
    return imp_->GetChannelExtInfoByIndex(deviceId, unitType, position, out, size);
  }
  bool IsExtChannelExist(const char* id, bool isDevice) { return imp_->IsExtChannelExist(id, isDevice); }
  int32_t SetExtChannelStatus(const char* channelId, int32_t status) {
    return imp_->SetExtChannelStatus(channelId, status);
  }
  // Stores the low byte of value.
  void SetMergeFlag(int32_t value) { mergeFlag_ = static_cast<uint8_t>(value); }
  int32_t AddSecondDepChild(const char* coding, int32_t kind, const char* id) {
    return imp_->AddSecondDepChild(coding, kind, id);
  }
  int32_t RemoveSecondDepChild(const char* coding, int32_t kind, const char* id) {
    return imp_->RemoveSecondDepChild(coding, kind, id);
  }
  int32_t GetSecondParentDepCoding(const char* coding, dsl::DStr& out) {
    return imp_->GetSecondParentDepCoding(coding, out);
  }

 private:
  std::unique_ptr<DGPImp> imp_;  // owned, lives as long as the parser
  uint8_t mergeFlag_ = 1;
};

}  // namespace DGP
