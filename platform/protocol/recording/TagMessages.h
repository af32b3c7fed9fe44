#pragma once
// Record tags and video tags: short notes users attach to a point or stretch
// of a recording. A video tag is saved and video tags and their types are
// queried; a channel's record tags are queried (the reply's top-level
// "RecordTag" elements read by parseBody) and one record tag is added,
// changed or deleted.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <list>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_SAVE_VIDEO_TAG_FIELDS(F, B, C)                 \
  F(C, uint32_t, type, 0, "type", 0)                       \
  F(C, uint32_t, id, 0, "id", 0)                           \
  F(C, CFLText<64>, department, {}, "department", 0)       \
  F(C, CFLText<64>, devid, {}, "devid", 0)                 \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)           \
  F(C, uint32_t, tagTypeId, 0, "tagTypeId", 0)             \
  F(C, uint32_t, source, 0, "source", 0)                   \
  F(C, uint32_t, recordType, 0, "recordType", 0)           \
  F(C, uint64_t, videoTime, 0, "videoTime", CFL_ATOLL)     \
  F(C, uint64_t, createTime, 0, "createTime", CFL_ATOLL)   \
  F(C, uint32_t, userId, 0, "userId", 0)                   \
  F(C, uint64_t, modifyTime, 0, "modifyTime", CFL_ATOLL)   \
  F(C, uint32_t, modifyUser, 0, "modifyUser", 0)           \
  F(C, CFLText<128>, subject, {}, "subject", 0)            \
  F(C, CFLText<256>, content, {}, "content", 0)            \
  F(C, CFLText<256>, comment1, {}, "comment1", 0)          \
  F(C, CFLText<256>, comment2, {}, "comment2", 0)          \
  F(C, CFLText<256>, comment3, {}, "comment3", 0)
CFL_TABLE_CLASS(CFLCUSaveVideoTagRequest, CFLTableRequest, CFL_SAVE_VIDEO_TAG_FIELDS)
#define CFL_SAVE_VIDEO_TAG_REPLY_FIELDS(F, B, C)  \
  F(C, uint32_t, result, 0, "result", CFL_REQUIRED) \
  F(C, uint32_t, id, 0, "id", CFL_REQUIRED)         \
  F(C, uint32_t, type, 0, "type", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUSaveVideoTagResponse, CFLTableResponse, CFL_SAVE_VIDEO_TAG_REPLY_FIELDS)

#define CFL_QUERY_VIDEO_TAG_FIELDS(F, B, C)              \
  F(C, uint32_t, type, 0, "type", 0)                     \
  F(C, CFLText<64>, department, {}, "department", 0)     \
  F(C, CFLText<64>, devid, {}, "devid", 0)               \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)         \
  F(C, uint32_t, tagTypeId, 0, "tagTypeId", 0)           \
  F(C, uint32_t, source, 0, "source", 0)                 \
  F(C, uint32_t, recordType, 0, "recordType", 0)         \
  F(C, uint64_t, begintime, 0, "begintime", CFL_ATOLL)   \
  F(C, uint64_t, endtime, 0, "endtime", CFL_ATOLL)       \
  F(C, uint64_t, begintime2, 0, "begintime2", CFL_ATOLL) \
  F(C, uint64_t, endtime2, 0, "endtime2", CFL_ATOLL)     \
  F(C, uint32_t, userId, 0, "userId", 0)                 \
  F(C, CFLText<128>, keywords, {}, "keywords", 0)
CFL_TABLE_CLASS(CFLCUQueryVideoTagRequest, CFLTableRequest, CFL_QUERY_VIDEO_TAG_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryVideoTagResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryVideoTagTypeRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryVideoTagTypeResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_RECORD_TAG_FIELDS(F, B, C)           \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)       \
  F(C, uint64_t, begintime, 0, "begintime", CFL_ATOLL) \
  F(C, uint64_t, endtime, 0, "endtime", CFL_ATOLL)     \
  F(C, uint32_t, source, 0, "source", 0)               \
  F(C, uint32_t, owner, 0, "owner", 0)                 \
  F(C, CFLText<128>, subject, {}, "subject", 0)
CFL_TABLE_CLASS(CFLCUQueryRecordTagRequest, CFLTableRequest, CFL_QUERY_RECORD_TAG_FIELDS)

struct RecordTagItem {
  int32_t tagid = 0;
  char cameraId[64] = {};
  int32_t source = 0;
  int64_t tagtime = 0;
  int64_t endtime = 0;
  char subject[128] = {};
  char content[256] = {};
  int32_t ownerid = 0;
  int64_t ownertime = 0;
  char picURL[1024] = {};
};

class CFLCUQueryRecordTagResponse : public CFLTableResponse {
 public:
  CFLCUQueryRecordTagResponse();
  // Replaces the tag list with the attributes of the text's top-level
  // "RecordTag" elements, in document order: 0, or -1 (empty list) for text
  // that is no well-formed XML.
  int32_t parseBody(const char* text);

  std::list<RecordTagItem> tags;
};

#define CFL_OPERATE_RECORD_TAG_FIELDS(F, B, C)           \
  F(C, uint32_t, operationType, 0, "operationType", 0)   \
  F(C, uint32_t, id, 0, "id", 0)                         \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)         \
  F(C, uint32_t, source, 0, "source", 0)                 \
  F(C, int64_t, time, 0, "time", CFL_ATOLL)              \
  F(C, int64_t, endtime, 0, "endtime", CFL_ATOLL)        \
  F(C, CFLText<128>, subject, {}, "subject", 0)          \
  F(C, CFLText<256>, content, {}, "content", 0)          \
  F(C, uint32_t, owner, 0, "owner", 0)                   \
  F(C, int64_t, ownerTime, 0, "ownerTime", CFL_ATOLL)    \
  F(C, CFLText<1024>, url, {}, "url", 0)
CFL_TABLE_CLASS(CFLCUOperateRecordTagRequest, CFLTableRequest, CFL_OPERATE_RECORD_TAG_FIELDS)
#define CFL_OPERATE_RECORD_TAG_REPLY_FIELDS(F, B, C)                \
  F(C, uint32_t, id, 0, "id", CFL_REQUIRED)                         \
  F(C, uint32_t, operationType, 0, "operationType", CFL_REQUIRED)   \
  F(C, uint32_t, result, 0, "result", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUOperateRecordTagResponse, CFLTableResponse, CFL_OPERATE_RECORD_TAG_REPLY_FIELDS)

}  // namespace cfl
