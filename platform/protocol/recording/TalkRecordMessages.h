#pragma once
// Talk logs, talk records and audio broadcasts. The client stores a talk
// record (cuSaveTalkeRecord) and asks for the records of a time range
// (cuQueryTalkRecord, whose reply lists them as "talkRecordInfo" elements
// read with parseBody); a broadcast is started and stopped by its session.
//
// The free texts of a record (its remark, names and paths) are refused at
// encode when they hold "&", "=", CR or LF, which would add or break pairs.
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <list>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

CFL_TABLE_CLASS(CFLCU_TalkLogRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCU_TalkLogResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SAVE_TALK_RECORD_FIELDS(F, B, C)                   \
  F(C, std::string, szTalkRecId, {}, "szTalkRecId", 0)         \
  F(C, std::string, szChnlId, {}, "szChnlId", 0)               \
  F(C, std::string, szFileName, {}, "szFileName", 0)           \
  F(C, std::string, szFileFtpPath, {}, "szFileFtpPath", 0)     \
  F(C, int32_t, nProvider, 0, "nProvider", 0)                  \
  F(C, int32_t, nRecLength, 0, "nRecLength", 0)                \
  F(C, uint64_t, nRecStartTime, 0, "nRecStartTime", 0)         \
  F(C, uint64_t, nRecEndTime, 0, "nRecEndTime", 0)             \
  F(C, std::string, szDeptID, {}, "szDeptID", 0)               \
  F(C, std::string, szDevId, {}, "szDevId", 0)                 \
  F(C, std::string, szAudioFile, {}, "szAudioFile", 0)         \
  F(C, int32_t, nRecType, 0, "nRecType", 0)                    \
  F(C, std::string, szAlarmId, {}, "szAlarmId", 0)             \
  F(C, uint32_t, nUserId, 0, "nUserId", 0)                     \
  F(C, uint64_t, nUploadTime, 0, "nUploadTime", 0)             \
  F(C, std::string, szRemark, {}, "szRemark", 0)               \
  F(C, std::string, szChannelName, {}, "szChannelName", 0)     \
  F(C, std::string, szDeviceName, {}, "szDeviceName", 0)

// A helper form whose unsigned 64-bit values read back whole (the helper
// reads 64-bit numbers as signed).
class CFLWideFormRequest : public CFLTableRequest {
 public:
  int32_t decode(const char* bytes, int32_t count) override;

 protected:
  CFLWideFormRequest(int32_t opcode, const CFLBodyLayout& layout) : CFLTableRequest(opcode, layout) {}
};

class CFLCUSaveTalkRecordRequest : public CFLWideFormRequest {
 public:
  CFLCUSaveTalkRecordRequest();
  CFL_DECLARE_FIELDS(CFL_SAVE_TALK_RECORD_FIELDS, CFLCUSaveTalkRecordRequest)
};
CFL_TABLE_CLASS(CFLCUSaveTalkRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_TALK_RECORD_FIELDS(F, B, C)        \
  F(C, uint64_t, startTime, 0, "startTime", 0)       \
  F(C, uint64_t, endTime, 0, "endTime", 0)           \
  F(C, std::string, chnlId, {}, "chnlId", 0)         \
  F(C, std::string, alarmId, {}, "alarmId", 0)
class CFLCUQueryTalkRecordRequest : public CFLWideFormRequest {
 public:
  CFLCUQueryTalkRecordRequest();
  CFL_DECLARE_FIELDS(CFL_QUERY_TALK_RECORD_FIELDS, CFLCUQueryTalkRecordRequest)
};

// One talk record of a query reply, named after the reply's attributes.
struct TalkRecordInfo {
  std::string TalkRecId, ChnlId, FileName, FileFtpPath;
  int32_t Provider = 0;
  int32_t RecLength = 0;
  uint64_t RecStartTime = 0;
  uint64_t RecEndTime = 0;
  std::string DeptID, DevId, AudioFile;
  int32_t RecType = 0;
  std::string AlarmId;
  uint32_t UserId = 0;
  uint64_t UploadTime = 0;
  std::string Remark, ChannelName, DeviceName;
};

class CFLCUQueryTalkRecordResponse : public CFLTableResponse {
 public:
  CFLCUQueryTalkRecordResponse();
  // Appends the "talkRecordInfo" elements under "TalkRecords" (their
  // attributes) to TalkRecords; always 0. Null reads as no text.
  int32_t parseBody(const char* text);

  std::list<TalkRecordInfo> TalkRecords;
};

#define CFL_START_BROADCAST_FIELDS(F, B, C)            \
  F(C, uint32_t, autiotype, 0, "autiotype", 0)         \
  F(C, uint32_t, audiobit, 0, "audiobit", 0)           \
  F(C, uint32_t, auSampleRate, 0, "auSampleRate", 0)   \
  F(C, CFLText<64>, source, {}, "source", 0)           \
  F(C, CFLText<64>, target, {}, "target", 0)
CFL_TABLE_CLASS(CFLCUStartBroadCastRequest, CFLTableRequest, CFL_START_BROADCAST_FIELDS)
#define CFL_START_BROADCAST_REPLY_FIELDS(F, B, C)                 \
  F(C, uint32_t, token, 0, "token", CFL_REQUIRED)                 \
  F(C, uint32_t, autiotype, 0, "autiotype", CFL_REQUIRED)         \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED)             \
  F(C, CFLText<1024>, url, {}, "url", CFL_REQUIRED)               \
  F(C, uint32_t, audiobit, 8, "audiobit", 0)                      \
  F(C, uint32_t, auSampleRate, 8000, "auSampleRate", 0)
CFL_TABLE_CLASS(CFLCUStartBroadCastResponse, CFLTableResponse, CFL_START_BROADCAST_REPLY_FIELDS)

#define CFL_STOP_BROADCAST_FIELDS(F, B, C)          \
  F(C, uint32_t, sessionId, 0, "sessionId", 0)      \
  F(C, CFLText<64>, source, {}, "source", 0)        \
  F(C, CFLText<64>, target, {}, "target", 0)
CFL_TABLE_CLASS(CFLCUStopBroadCastRequest, CFLTableRequest, CFL_STOP_BROADCAST_FIELDS)
CFL_TABLE_CLASS(CFLCUStopBroadCastResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
