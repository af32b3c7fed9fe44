#pragma once
// Map areas and the membership of devices in areas: the area list, the
// device-area relations and an area's points are asked for with small forms
// and come back as XML documents inside size-and-XML bodies; areas are saved
// and relations uploaded as attached-data bodies; areas are deleted by id.
// The documents and payloads are the platform's and pass through as text.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_GET_AREA_INFO_FIELDS(F, B, C)          \
  F(C, uint32_t, AreaReqType, 0, "AreaReqType", 0) \
  F(C, uint32_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLCUGetAreaInfoRequest, CFLTableRequest, CFL_GET_AREA_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetAreaInfoResponse, CFLSizeXmlResponse, CFL_NO_FIELDS)

// The area payload goes in last, after the pairs.
#define CFL_SAVE_AREA_INFO_FIELDS(F, B, C)               \
  F(C, uint32_t, type, 0, "type", 0)                     \
  F(C, CFLText<64>, id, {}, "id", 0)                     \
  F(C, CFLText<32>, attribute, {}, "attribute", 0)       \
  F(C, CFLText<64>, name, {}, "name", 0)                 \
  F(C, uint32_t, speed, 0, "speed", 0)                   \
  F(C, uint32_t, carLimit, 0, "carLimit", 0)             \
  B(C, count, "count", 0)                                \
  F(C, double, Radius, 0, "Radius", 0)                   \
  F(C, CFLText<32>, startTime, {}, "startTime", 0)       \
  F(C, CFLText<32>, endtime, {}, "endtime", 0)           \
  F(C, uint32_t, OverSpeedTime, 0, "OverSpeedTime", 0)   \
  F(C, uint32_t, AreaAttr, 0, "AreaAttr", 0)
CFL_TABLE_CLASS(CFLCUSaveAreaInfoRequest, CFLAttachedDataRequest, CFL_SAVE_AREA_INFO_FIELDS)
#define CFL_SAVE_AREA_INFO_REPLY_FIELDS(F, B, C) F(C, CFLText<64>, id, {}, "id", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUSaveAreaInfoResponse, CFLTableResponse, CFL_SAVE_AREA_INFO_REPLY_FIELDS)

#define CFL_DELETE_AREA_INFO_FIELDS(F, B, C) F(C, CFLText<1024>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUDeleteAreaInfoRequest, CFLTableRequest, CFL_DELETE_AREA_INFO_FIELDS)
#define CFL_DELETE_AREA_INFO_REPLY_FIELDS(F, B, C) \
  B(C, useless, "useless", 0)                      \
  F(C, CFLText<1024>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUDeleteAreaInfoResponse, CFLTableResponse, CFL_DELETE_AREA_INFO_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLCUGetDeviceAreaRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDeviceAreaResponse, CFLSizeXmlResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLCUSaveDevAreaRelationRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveDevAreaRelationResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_MODIFY_DEV_AREA_FIELDS(F, B, C) B(C, count, "count", 0)
CFL_TABLE_CLASS(CFLCUModifyDevAreaRelationRequest, CFLAttachedDataRequest, CFL_MODIFY_DEV_AREA_FIELDS)
CFL_TABLE_CLASS(CFLCUModifyDevAreaRelationResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_AREA_POINTS_FIELDS(F, B, C) F(C, CFLText<64>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUGetAreaPointsRequest, CFLTableRequest, CFL_GET_AREA_POINTS_FIELDS)
CFL_TABLE_CLASS(CFLCUGetAreaPointsResponse, CFLSizeXmlResponse, CFL_NO_FIELDS)

#define CFL_GET_DEVICE_AREA_INFOS_FIELDS(F, B, C) F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLGetDeviceAreaInfosRequest, CFLTableRequest, CFL_GET_DEVICE_AREA_INFOS_FIELDS)
#define CFL_GET_DEVICE_AREA_INFOS_REPLY_FIELDS(F, B, C)            \
  F(C, CFLText<64>, devid, {}, "devid", CFL_REQUIRED)              \
  F(C, CFLText<1024>, areaType, {}, "areaType", CFL_REQUIRED)      \
  F(C, CFLText<1024>, areaVersion, {}, "areaVersion", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLGetDeviceAreaInfosResponse, CFLTableResponse, CFL_GET_DEVICE_AREA_INFOS_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLNotifyAreasRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLNotifyAreasReponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
