#pragma once
// The record and playback messages: "cuQueryRecord" (51) lists a camera's
// record files in a time span (the reply body is a binary list of fixed-size
// records that the central-management client cuts with readRecordList);
// "cuStartPlayBack" (52) plays one record file and "cuStartTimePlayback" (84)
// a time span, both answered with the RTSP address, session and token;
// "cuStopPlayBack" (53) ends a playback by its session.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/protocol/live/LiveBody.h"

namespace cfl {

class CFLCUQueryRecordRequest : public CFLLiveRequest {
 public:
  CFLCUQueryRecordRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint32_t id = 0;
  char cameraid[64] = {};
  uint32_t begintime = 0;
  uint32_t endtime = 0;
  uint8_t source = 0;
  uint32_t type = 0;
  char _queryDiskPath[32] = {};
  char cardinfo[32] = {};
  uint32_t _subStream = 0;
  uint32_t _beginIndex = 0;
  uint32_t _endIndex = 0;
  char _alarmId[64] = {};
  uint32_t flag = 0;  // 1 asks for long records
  char nvrId[64] = {};
  std::vector<int32_t> recordTypeList;  // record types to match
  uint32_t driveNo = 0;
  uint32_t startCluster = 0;
  uint32_t bHint = 0;
  uint32_t bStreamType = 0;

  std::string recordTypeText;  // the wire value of recordTypeList, made by encode and read by decode
};

// The reply body is the record list as received.
class CFLCUQueryRecordResponse : public CFLLiveResponse {
 public:
  CFLCUQueryRecordResponse();
};

// One record of a cuQueryRecord reply.
struct RecordFileEntry {
  uint8_t source = 0;
  uint32_t number4 = 0;   // a number passed on into the caller's file list
  uint32_t beginTime = 0;
  uint32_t endTime = 0;
  std::string fileName;
  uint32_t number84 = 0;  // a number passed on into the caller's file list
  uint64_t number88 = 0;
  uint32_t ssId = 0;
  std::string diskId;
  uint32_t handle = 0;
  std::string text168;
  uint32_t number232 = 0;
  int32_t number236 = 1;  // short records: a decimal text; long records keep 1
  bool mark = false;      // long records: the value 1 at offset 236
};

constexpr size_t kShortRecordSize = 240;
constexpr size_t kLongRecordSize = 264;
// Cuts a reply body into records of the form the query asked for (`flag` 1:
// long records); a remainder shorter than a record is ignored.
std::vector<RecordFileEntry> readRecordList(const uint8_t* body, size_t length, uint32_t flag);

class CFLCUStartPlayBackRequest : public CFLLiveRequest {
 public:
  CFLCUStartPlayBackRequest();
  int32_t decode(const char* bytes, int32_t count) override;

  uint32_t id = 0;
  char cameraid[64] = {};
  char filename[512] = {};
  uint8_t source = 0;
  uint32_t ssId = 0;
  char diskid[32] = {};
  uint32_t handle = 0;
  char nvrId[64] = {};
  uint32_t playbackMode = 0;
};

class CFLCUStartPlayBackResponse : public CFLLiveResponse {
 public:
  CFLCUStartPlayBackResponse();
  char url[1024] = {};
  uint32_t session = 0;  // shadows the header's CFLMessage::session
  uint8_t prot = 0;
  uint32_t token = 0;    // never logged
};

class CFLCUStopPlayBackRequest : public CFLLiveRequest {
 public:
  CFLCUStopPlayBackRequest();
  uint32_t session = 0;  // of a start reply; shadows the header's
};

class CFLCUStopPlayBackResponse : public CFLLiveResponse {
 public:
  CFLCUStopPlayBackResponse();
};

class CFLCUTimePlayRequest : public CFLLiveRequest {
 public:
  CFLCUTimePlayRequest();
  uint32_t id = 0;
  char cameraid[64] = {};
  uint8_t source = 0;
  uint32_t begintime = 0;
  uint32_t endtime = 0;
  uint32_t streamtype = 0;
  uint32_t recordType = 0;
  char nvrId[64] = {};
};

class CFLCUTimePlayResponse : public CFLLiveResponse {
 public:
  CFLCUTimePlayResponse();
  char url[1024] = {};
  uint32_t session = 0;
  uint8_t prot = 0;
  uint32_t token = 0;
  uint32_t isFromDeviceGetStream = 0;
};

}  // namespace cfl
