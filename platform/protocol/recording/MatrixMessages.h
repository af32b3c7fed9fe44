#pragma once
// The video matrix behind a TV wall and the TV-wall configuration: starting,
// stopping and closing a matrix, mapping a source onto the wall
// ("cuControlMatrix", sent by the client with the task text attached;
// "controlMatrix", received by a decoder and read with parseBody), a decoder
// print, the TV-wall list (a pugixml document of TVWallInfo elements) and a
// configuration pushed to a decoder (a form whose last "data" pair may hold
// "&").
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h); what the families do not cover is written by hand. Fields
// are public; a message is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

CFL_TABLE_CLASS(CFLCUUploadMonitorRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUUploadMonitorResponse, CFLTableResponse, CFL_NO_FIELDS)

// `session` here is a body field of its own, apart from the header's.
#define CFL_CU_MATRIX_STOP_FIELDS(F, B, C)     \
  F(C, uint32_t, clientid, 0, "clientid", 0)   \
  F(C, uint32_t, session, 0, "session", 0)     \
  F(C, CFLText<32>, matrixId, {}, "matrixId", 0)
#define CFL_MATRIX_STOP_FIELDS(F, B, C)        \
  F(C, uint32_t, clientid, 0, "clientid", 0)   \
  F(C, uint32_t, session, 0, "session", 0)     \
  F(C, CFLText<64>, matrixId, {}, "matrixId", 0)
CFL_TABLE_CLASS(CFLCUMatrixStopRequest, CFLTableRequest, CFL_CU_MATRIX_STOP_FIELDS)
CFL_TABLE_CLASS(CFLMatrixStopRequest, CFLTableRequest, CFL_MATRIX_STOP_FIELDS)
// Also the reply of "cuCloseMatrix": it takes that operation from the header.
CFL_TABLE_CLASS(CFLCUMatrixStopResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLMatrixStopResponse, CFLTableResponse, CFL_NO_FIELDS)

// The replies that hold "session" only.
#define CFL_MATRIX_SESSION_REPLY_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUMatrixStartRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUMatrixStartResponse, CFLTableResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLMatrixStartRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLMatrixStartResponse, CFLTableResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)

constexpr size_t kMatrixOutputs = 32;

// The 32 output flags travel as one mask: bit j for output j.
#define CFL_MATRIX_CLOSE_FIELDS(F, B, C)              \
  F(C, uint32_t, clientid, 0, "clientid", 0)          \
  F(C, uint32_t, outputMask, 0, "output", 0)          \
  F(C, CFLText<64>, matrixId, {}, "matrixId", 0)
class CFLMatrixCloseBase : public CFLTableRequest {
 public:
  // Writes the flags into the mask first.
  int32_t encode() override;
  // Sets the flags from the mask read.
  int32_t decode(const char* bytes, int32_t count) override;

  uint8_t output[kMatrixOutputs] = {};
  CFL_DECLARE_FIELDS(CFL_MATRIX_CLOSE_FIELDS, CFLMatrixCloseBase)

 protected:
  explicit CFLMatrixCloseBase(int32_t opcode);
};
class CFLCUMatrixCloseRequest : public CFLMatrixCloseBase {
 public:
  CFLCUMatrixCloseRequest() : CFLMatrixCloseBase(95) {}
};
class CFLMatrixCloseRequest : public CFLMatrixCloseBase {
 public:
  CFLMatrixCloseRequest() : CFLMatrixCloseBase(96) {}
};
CFL_TABLE_CLASS(CFLMatrixCloseResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DECODER_PRINT_FIELDS(F, B, C) \
  F(C, uint32_t, time, 0, "time", 0)      \
  F(C, CFLText<64>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLDecoderPrintRequest, CFLTableRequest, CFL_DECODER_PRINT_FIELDS)
CFL_TABLE_CLASS(CFLDecoderPrintResponse, CFLTableResponse, CFL_NO_FIELDS)

// The control's pairs; the task text goes in as "task=<payload>&" before zoder.
#define CFL_CU_MATRIX_CONTROL_FIELDS(F, B, C)          \
  F(C, uint32_t, clientid, 0, "clientid", 0)           \
  F(C, CFLText<64>, matrixId, {}, "matrixId", 0)       \
  F(C, uint32_t, type, 0, "type", 0)                   \
  F(C, uint32_t, tvIndex, 0, "tvIndex", 0)             \
  F(C, uint32_t, screenId, 0, "screenId", 0)           \
  F(C, uint32_t, subTvIndex, 0, "subTvIndex", 0)       \
  F(C, uint32_t, splitNum, 0, "splitNum", 0)           \
  F(C, uint32_t, tvWallDBId, 0, "tvWallDBId", 0)       \
  F(C, float, left, 0, "left", 0)                      \
  F(C, float, top, 0, "top", 0)                        \
  F(C, float, width, 0, "width", 0)                    \
  F(C, float, height, 0, "height", 0)                  \
  F(C, uint32_t, tvType, 0, "tvType", 0)               \
  F(C, uint32_t, tvWallVersion, 0, "tvWallVersion", 0) \
  F(C, uint32_t, zoder, 0, "zoder", 0)
CFL_TABLE_CLASS(CFLCUMatrixControlRequest, CFLAttachedDataRequest, CFL_CU_MATRIX_CONTROL_FIELDS)
CFL_TABLE_CLASS(CFLCUMatrixControlResponse, CFLTableResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)

// The receiving side of the same control (no tvWallVersion).
class CFLMatrixControlRequest : public CFLTableRequest {
 public:
  CFLMatrixControlRequest();
  // Reads the pairs of a received body of `length` bytes: names trimmed,
  // values not. The task text runs to the next pair of a key of the control,
  // so a task holding "&" arrives whole. 0; -1 without a body (nothing
  // changed).
  int32_t parseBody(const char* body, uint32_t length);
  const char* getData() const { return payload_ ? payload_.get() : ""; }
  uint32_t getDataLength() const { return payloadLength_; }

  uint32_t clientid = 0;
  char matrixId[64] = {};
  uint32_t type = 0, tvIndex = 0, screenId = 0, subTvIndex = 0, splitNum = 0;
  float left = 0, top = 0, width = 0, height = 0;
  uint32_t tvType = 0, tvWallDBId = 0, zoder = 0;

 private:
  std::unique_ptr<char[]> payload_;  // NUL-terminated
  uint32_t payloadLength_ = 0;
};
CFL_TABLE_CLASS(CFLMatrixControlResponse, CFLTableResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)

// -- TV-wall configuration ----------------------------------------------------

// A configuration pushed to a decoder: parm1, strmsg1 and count, then the
// data, whose pair runs to the end of the body.
class CFLCUGetTVWallConfigRequest : public CFLTableRequest {
 public:
  CFLCUGetTVWallConfigRequest();
  // 0; -1 without a body (nothing changed).
  int32_t parseBody(const char* body, int32_t length);
  const char* getData() const { return data_ ? data_.get() : ""; }
  // The received count, never more than the data bytes held: the receiver
  // copies this many bytes of getData().
  uint32_t getDataLength() const { return count < dataSize_ ? count : dataSize_; }

  uint32_t count = 0;
  uint32_t parm1 = 0;
  char strmsg1[3072] = {};

 private:
  std::unique_ptr<char[]> data_;  // dataSize_ + 1 bytes, NUL-terminated
  uint32_t dataSize_ = 0;
};

#define CFL_TV_WALL_CONFIG_REPLY_FIELDS(F, B, C) \
  F(C, uint32_t, parm1, 0, "parm1", 0)           \
  F(C, CFLText<3072>, strmsg1, {}, "strmsg1", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUGetTVWallConfigResponse, CFLTableResponse, CFL_TV_WALL_CONFIG_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLFunGetTVWallConfigRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLFunGetTVWallConfigResponse, CFLTableResponse, CFL_NO_FIELDS)

struct CFLTVWallInfo {
  uint32_t dbid = 0;
  char name[256] = {};
  char orgCode[64] = {};
  int32_t stat = 0;
  int32_t right = 0;
  int32_t version = 0;
};

CFL_TABLE_CLASS(CFLCuGetTVWallListRequest, CFLTableRequest, CFL_NO_FIELDS)

class CFLCuGetTVWallListResponse : public CFLTableResponse {
 public:
  CFLCuGetTVWallListResponse();
  // Appends one record per TVWallInfo element of the TVWallList document in
  // `length` bytes of `body` (a document that does not parse gives what was
  // read). 0; -1 without a body or for a length of 0 or less.
  int32_t parseBody(const char* body, int32_t length);
  // The list as the document parseBody reads (for a peer that answers).
  static std::string listDocument(const std::vector<CFLTVWallInfo>& list);

  std::vector<CFLTVWallInfo> list;
};

}  // namespace cfl
