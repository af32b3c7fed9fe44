#pragma once
// Face recognition on a device the platform manages: writing records into
// its face library, a paged search of the faces it holds (start, one page,
// stop), extracting the face from a picture (sent as Base64 text), and the
// face alarm the platform pushes to the client.
//
// The payloads go into the bodies by their length (the body is sized from
// them, so nothing is cut), and a received reply or alarm is read by
// parseBody into buffers as long as the body: the count the server states
// is never taken past the bytes that arrived. Fields are public; a message
// is used by one thread at a time.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/protocol/traffic/TrafficForms.h"

namespace cfl {

// A library operation with its records as payload ("data").
#define CFL_FACE_REG_FIELDS(F, B, C)              \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)      \
  F(C, uint32_t, type, 0, "type", 0)              \
  B(C, count, "count", 0)
CFL_TABLE_CLASS(CFLCUFaceCongnitionRegRequest, CFLAttachedDataRequest, CFL_FACE_REG_FIELDS)
CFL_TABLE_CLASS(CFLCUFaceCongnitionRegResponse, CFLTableResponse, CFL_NO_FIELDS)

// A search opened with its condition as payload ("data").
#define CFL_START_FIND_FACE_FIELDS(F, B, C)       \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)      \
  B(C, count, "count", 0)                         \
  F(C, uint32_t, faceType, 0, "faceType", 0)      \
  F(C, uint32_t, chnId, 0, "chnId", 0)
CFL_TABLE_CLASS(CFLCUStartFindFaceRequest, CFLAttachedDataRequest, CFL_START_FIND_FACE_FIELDS)
// The search's number and its hits are the answer: a reply without either
// does not read.
#define CFL_START_FIND_FACE_REPLY_FIELDS(F, B, C)                                \
  F(C, uint32_t, _querySequence, 0, "_querySequence", CFL_ATOLL | CFL_REQUIRED)  \
  F(C, uint32_t, _totalCount, 0, "_totalCount", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUStartFindFaceReponese, CFLTableResponse, CFL_START_FIND_FACE_REPLY_FIELDS)

#define CFL_DO_FIND_FACE_FIELDS(F, B, C)                 \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)             \
  F(C, uint32_t, _querySequence, 0, "_querySequence", 0) \
  F(C, uint32_t, _beginNum, 0, "_beginNum", 0)           \
  F(C, uint32_t, _needCount, 0, "_needCount", 0)
CFL_TABLE_CLASS(CFLCUDoFindFaceRequest, CFLTableRequest, CFL_DO_FIND_FACE_FIELDS)

// A page of faces, or an extracted face: "count" and "data", read by
// parseBody. The "data" value runs to the end of the body when "count" comes
// first ("&" included), else to its first "&".
class CFLFaceDataResponse : public CFLTableResponse {
 public:
  // 0, or -1 for a null text or a body readCountData refuses (no count, a
  // count that is no length or too large, data shorter than its count).
  int32_t parseBody(const char* body, int32_t length);
  // The data a reader may copy: the stated count.
  std::string_view payload() const;
  const char* getData() const { return data_.c_str(); }

  uint32_t count = 0;  // as the server states it

 protected:
  CFLFaceDataResponse(int32_t opcode, const CFLBodyLayout& layout) : CFLTableResponse(opcode, layout) {}

 private:
  std::string data_;  // the value's bytes
};
class CFLCUDoFindFaceResponse : public CFLFaceDataResponse {
 public:
  CFLCUDoFindFaceResponse();
};

#define CFL_STOP_FIND_FACE_FIELDS(F, B, C)         \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)       \
  F(C, uint32_t, _querySequence, 0, "_querySequence", 0)
CFL_TABLE_CLASS(CFLCUStopFindFaceRequest, CFLTableRequest, CFL_STOP_FIND_FACE_FIELDS)
CFL_TABLE_CLASS(CFLCUStopFindFaceResponse, CFLTableResponse, CFL_NO_FIELDS)

// A picture to extract a face from: its Base64 text is the payload
// ("picData"), count its length (the picture's "picDataLen").
#define CFL_DETECT_FACE_FIELDS(F, B, C)             \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)        \
  F(C, uint32_t, _picHeight, 0, "_picHeight", 0)    \
  F(C, uint32_t, _picWidth, 0, "_picWidth", 0)      \
  B(C, count, "picDataLen", 0)
class CFLCUDetectFaceRequest : public CFLAttachedDataRequest {
 public:
  CFLCUDetectFaceRequest();
  // Keeps the picture as Base64 text; null or 0 bytes: no picture.
  void setPicData(const void* bytes, uint32_t length);
  uint32_t picDataLen() const { return count; }

  CFL_DECLARE_FIELDS(CFL_DETECT_FACE_FIELDS, CFLCUDetectFaceRequest)
};
class CFLCUDetectFaceResponse : public CFLFaceDataResponse {
 public:
  CFLCUDetectFaceResponse();
};

// The face alarm: nine pairs and the alarm's JSON text ("jsonData"), which
// keeps its "&" when it comes last.
class CFLCUFaceRecognitionAlarmRequest : public CFLTableRequest {
 public:
  CFLCUFaceRecognitionAlarmRequest();
  // 0, or -1 for a null text (nothing changed).
  int32_t parseBody(const char* body, int32_t length);
  // The JSON a reader may copy: jsonLen bytes, never past the bytes held.
  std::string_view json() const;

  uint32_t channelno = 0;
  char id[64] = {};
  uint32_t type = 0;
  uint8_t status = 0;
  char ptsIp[64] = {};
  char ptsIpy[64] = {};
  uint32_t picPort = 0;
  uint32_t picPorty = 0;
  uint32_t jsonLen = 0;  // as the server states it

 private:
  std::string jsonData_;
};
CFL_TABLE_CLASS(CFLCUFaceRecognitionAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
