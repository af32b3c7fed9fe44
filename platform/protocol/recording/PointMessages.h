#pragma once
// Point queries: the preset points of a PTZ camera channel, as 36-byte
// binary records ("cuQueryPoint") or as a JSON list with three more values
// per point ("cuQueryPointEx"). The replies hold at most 128 points; longer
// lists are cut there, and only the whole records a body holds are counted.
//
// Fields are public; a message is used by one thread at a time.
#include <cstddef>
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

constexpr size_t kPointTableSize = 128;
constexpr size_t kPointRecordSize = 36;

struct PointRecord {
  uint8_t Code = 0;
  char text[3] = {};  // no name on the wire; copied along as text
  char Name[32] = {};
};

struct PointRecordEx {
  uint8_t Code = 0;
  char text[3] = {};
  char Name[32] = {};
  int32_t WatchPoint = 0;
  int32_t LeisureTime = 0;
  int32_t Enable = 0;
};

#define CFL_QUERY_POINT_FIELDS(F, B, C)          \
  F(C, uint32_t, clientid, 0, "clientid", 0)     \
  F(C, uint32_t, channelno, 0, "channelno", 0)   \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLCUQueryPointRequest, CFLTableRequest, CFL_QUERY_POINT_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryPointExRequest, CFLTableRequest, CFL_QUERY_POINT_FIELDS)

class CFLCUQueryPointResponse : public CFLTableResponse {
 public:
  CFLCUQueryPointResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint8_t count = 0;
  PointRecord points[kPointTableSize];
};

class CFLCUQueryPointExResponse : public CFLTableResponse {
 public:
  CFLCUQueryPointExResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint8_t count = 0;
  PointRecordEx points[kPointTableSize];
};

}  // namespace cfl
