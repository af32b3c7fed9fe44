#pragma once
// Alarm transfer: one alarm, with an attached data block and an optional
// picture (both as Base64 text), sent from one client to another through the
// alarm server ("cuTransferAlarm"). The sender fills the fields, attaches the
// data with setData/setPicData, builds the body with buildBody and hands
// getBody/getBodyLength to its session's send-with-body call; a receiver
// reads a forwarded alarm with parseBody. The server answers the sender with
// the alarm's id.
//
// Nothing of the body is cut: each buffer is sized from what it carries.
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

class CFLTransferAlarmRequest : public CFLTableRequest {
 public:
  CFLTransferAlarmRequest();

  // Keep the bytes as Base64 text; count (picDataLen) becomes the text's
  // length. Null or 0 bytes: no data.
  void setData(const void* bytes, uint32_t length);
  void setPicData(const void* bytes, uint32_t length);
  const char* getData() const { return data_.data(); }
  uint32_t getDataLength() const { return count; }
  const char* getPicData() const { return picData_.data(); }
  uint32_t getPicDataLength() const { return picDataLen; }

  // Builds the body: 0; -1 (the previous body kept) when a length is set
  // without its data, or a text value holds "&", "=", CR or LF (it would add
  // or break pairs at the receiver).
  int32_t buildBody();
  const char* getBody() const { return builtBody_.c_str(); }
  uint32_t getBodyLength() const { return static_cast<uint32_t>(builtBody_.size()); }

  // Reads a received body of `length` bytes: 0; -1 for a null text. The
  // attached blocks are decoded from Base64 when their stated count is not 0;
  // a text that is no Base64 leaves no data (count 0).
  int32_t parseBody(const char* body, int32_t length);

  uint32_t srcId = 0;
  char username[64] = {};
  uint32_t dstId = 0;
  int32_t handle = 0;
  char alarmChkMessage[4096] = {};
  std::string AlarmID;
  std::string DeviceID;
  std::string DeviceName;
  int32_t Channel = 0;
  std::string ChannelName;
  std::string Coding;
  uint32_t AlarmSourceType = 0;
  uint32_t Type = 0;
  uint32_t channelAlarmType = 0;
  uint32_t Status = 0;
  int64_t Time = 0;
  uint32_t DeviceType = 0;
  uint32_t AlarmLevel = 0;
  std::string Message;
  std::vector<std::string> retransNames;
  uint32_t count = 0;       // bytes of data: its Base64 text's, or the decoded ones after parseBody
  uint32_t picDataLen = 0;  // likewise for the picture

 private:
  std::string data_;     // Base64 text after setData, bytes after parseBody
  std::string picData_;
  std::string builtBody_;
};

#define CFL_TRANSFER_ALARM_REPLY_FIELDS(F, B, C) F(C, CFLText<64>, AlarmID, {}, "AlarmID", 0)
CFL_TABLE_CLASS(CFLTransferAlarmResponse, CFLTableResponse, CFL_TRANSFER_ALARM_REPLY_FIELDS)

}  // namespace cfl
