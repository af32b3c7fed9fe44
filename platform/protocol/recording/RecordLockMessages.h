#pragma once
// Record locking and deletion: one stored record file deleted, locked or
// unlocked. No module of the client sends these; the classes exist so that a
// peer's message is made and read through the operation registry.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// id shadows the header's id (CFLMessage::id); the body ends with "useless".
#define CFL_DELETE_RECORD_FIELDS(F, B, C)          \
  F(C, uint32_t, id, 0, "id", 0)                   \
  F(C, uint32_t, ssId, 0, "ssId", 0)               \
  F(C, uint32_t, dbId, 0, "dbId", 0)               \
  F(C, uint32_t, handle, 0, "handle", 0)           \
  F(C, CFLText<1024>, diskid, {}, "diskid", 0)     \
  F(C, CFLText<1024>, filename, {}, "filename", 0) \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLDeleteRecordRequest, CFLTableRequest, CFL_DELETE_RECORD_FIELDS)

#define CFL_DELETE_RECORD_REPLY_FIELDS(F, B, C)               \
  F(C, uint32_t, id, 0, "id", CFL_REQUIRED)                   \
  F(C, uint32_t, ssId, 0, "ssId", CFL_REQUIRED)               \
  F(C, uint32_t, handle, 0, "handle", CFL_REQUIRED)           \
  F(C, CFLText<1024>, diskid, {}, "diskid", CFL_REQUIRED)     \
  F(C, CFLText<1024>, filename, {}, "filename", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLDeleteRecordResponse, CFLTableResponse, CFL_DELETE_RECORD_REPLY_FIELDS)

#define CFL_LOCK_RECORD_FIELDS(F, B, C)          \
  F(C, uint32_t, userId, 0, "userId", 0)         \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, CFLText<64>, filename, {}, "filename", 0) \
  F(C, uint8_t, source, 0, "source", 0)          \
  F(C, CFLText<64>, ssId, {}, "ssId", 0)         \
  F(C, CFLText<32>, diskid, {}, "diskid", 0)     \
  F(C, uint32_t, handle, 0, "handle", 0)         \
  F(C, uint32_t, reserved, 0, "reserved", 0)
CFL_TABLE_CLASS(CFLLockRecordRequest, CFLTableRequest, CFL_LOCK_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLLockRecordResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLUnLockRecordRequest, CFLTableRequest, CFL_LOCK_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLUnLockRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
