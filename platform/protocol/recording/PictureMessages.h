/*
 * Declares the picture messages from macro field lists, one list for each message that carries
 * named values. CFL_TABLE_CLASS makes the members from a list, and PictureMessages.cpp expands the
 * same list again into the table that the body layout works from, so a field added to a list
 * reaches both places. Messages declared with CFL_NO_FIELDS have no such table, and their body
 * layout is chosen in the .cpp alone.
 */
#pragma once
// Pictures and snapshots: a camera's snapshot taken and a timed snapshot task
// started, a picture storage plan paused, stored picture entries recorded,
// queried, downloaded and deleted, and the device management server's
// snapshot notice ("cuSnapPicBak", whose raw body is the picture).
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// An entry gives the type, the member, its starting value, the name used in the body and the
// flags. Member and body name are separate arguments, so renaming a member need not change the
// message. The starting values differ on purpose between lists: snapType begins at 1, and
// channelno in CFL_GET_PIC_INFO_FIELDS begins at 4294967295, the largest uint32_t, which keeps an
// unset channel apart from channel 0.
#define CFL_SNAP_FIELDS(F, B, C)                           \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)           \
  F(C, uint32_t, snapType, 1, "snapType", 0)               \
  F(C, CFLText<256>, snapStorePath, {}, "snapStorePath", 0) \
  F(C, uint32_t, snapPixel, 0, "snapPixel", 0)
// The class name, base and list here must agree with the CFL_TABLE_FIELDS and
// CFL_TABLE_CONSTRUCTOR lines in the .cpp, where the table's name is formed from the class name.
// Body names are not uniform across the lists below: the delete request says startTime where the
// query and the snapshot task say begintime, so a name cannot be copied from one list to another.
CFL_TABLE_CLASS(CFLSnapRequest, CFLTableRequest, CFL_SNAP_FIELDS)
CFL_TABLE_CLASS(CFLSnapResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_START_SNAP_TASK_FIELDS(F, B, C)                \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)           \
  F(C, CFLText<256>, snapStorePath, {}, "snapStorePath", 0) \
  F(C, uint32_t, reserved, 0, "reserved", 0)               \
  F(C, uint32_t, begintime, 0, "begintime", 0)             \
  F(C, uint32_t, endtime, 0, "endtime", 0)                 \
  F(C, uint32_t, interval, 0, "interval", 0)               \
  F(C, uint32_t, snapPixel, 0, "snapPixel", 0)
CFL_TABLE_CLASS(CFLStartSnapTaskRequest, CFLTableRequest, CFL_START_SNAP_TASK_FIELDS)
CFL_TABLE_CLASS(CFLStartSnapTaskResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_PLAN_STORAGE_FIELDS(F, B, C)       \
  F(C, CFLText<64>, id, {}, "id", 0)           \
  F(C, uint32_t, channelno, 0, "channelno", 0) \
  F(C, uint32_t, bPause, 0, "bPause", 0)
CFL_TABLE_CLASS(CFLPlanStorageRequest, CFLTableRequest, CFL_PLAN_STORAGE_FIELDS)
CFL_TABLE_CLASS(CFLPlanStorageResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLCUSnapBakRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSnapBakResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SAVE_PIC_INFO_FIELDS(F, B, C)        \
  F(C, uint32_t, time, 0, "time", 0)             \
  F(C, CFLText<32>, id, {}, "id", 0)             \
  F(C, uint32_t, channelno, 0, "channelno", 0)   \
  F(C, uint32_t, type, 0, "type", 0)             \
  F(C, uint32_t, size, 0, "size", 0)             \
  F(C, CFLText<256>, filePath, {}, "filePath", 0)
CFL_TABLE_CLASS(CFLFunSavePicInfoRequest, CFLTableRequest, CFL_SAVE_PIC_INFO_FIELDS)
CFL_TABLE_CLASS(CFLFunSavePicInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_PIC_INFO_FIELDS(F, B, C)                \
  F(C, CFLText<32>, id, {}, "id", 0)                    \
  F(C, uint32_t, channelno, 4294967295u, "channelno", 0) \
  F(C, uint32_t, begintime, 0, "begintime", 0)          \
  F(C, uint32_t, endtime, 0, "endtime", 0)
CFL_TABLE_CLASS(CFLCUGetPicInfoRequest, CFLTableRequest, CFL_GET_PIC_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetPicInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DOWNLOAD_PIC_FILE_FIELDS(F, B, C)            \
  F(C, uint32_t, downLoadType, 0, "downLoadType", 0)     \
  F(C, CFLText<32>, id, {}, "id", 0)                     \
  F(C, CFLText<256>, filePath, {}, "filePath", 0)        \
  F(C, uint32_t, channelno, 0, "channelno", 0)           \
  F(C, uint32_t, size, 0, "size", 0)                     \
  F(C, uint32_t, time, 0, "time", 0)                     \
  F(C, uint32_t, driveNo, 0, "driveNo", 0)               \
  F(C, uint32_t, startCluster, 0, "startCluster", 0)     \
  F(C, uint32_t, recordFileType, 0, "recordFileType", 0) \
  F(C, uint32_t, importantRecid, 0, "importantRecid", 0) \
  F(C, uint32_t, hint, 0, "hint", 0)
CFL_TABLE_CLASS(CFLCUDownLoadPicFileRequest, CFLTableRequest, CFL_DOWNLOAD_PIC_FILE_FIELDS)
CFL_TABLE_CLASS(CFLCUDownLoadPicFileResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DELETE_PIC_INFO_FIELDS(F, B, C)      \
  F(C, uint32_t, startTime, 0, "startTime", 0)   \
  F(C, uint32_t, endtime, 0, "endtime", 0)
CFL_TABLE_CLASS(CFLFunDeletePicInfoRequest, CFLTableRequest, CFL_DELETE_PIC_INFO_FIELDS)
CFL_TABLE_CLASS(CFLFunDeletePicInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
