#pragma once
// TV-wall tasks, video-wall records and matrix playback: the task (scheme)
// list of a TV wall, one task's information, deleting and renaming a task,
// the playback speed of a decoder port, and recording a camera for the video
// wall.
//
// By hand: the task list reply (top-level Task elements whose values are
// attributes) and the task information reply ("count=<n>&data=<text>", the
// text read to the body's end; getDataLength() never names more bytes than
// arrived). Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <list>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_TV_WALL_TASK_LIST_FIELDS(F, B, C) F(C, uint32_t, tvwallId, 0, "tvwallId", 0)
CFL_TABLE_CLASS(CFLCUQueryTVWallTaskListRequest, CFLTableRequest, CFL_TV_WALL_TASK_LIST_FIELDS)

struct TVWallTask {
  uint32_t id = 0;
  int32_t sortPRI = -1;  // -1 when the reply gives none
  std::string name;
  std::string des;
};

class CFLCUQueryTVWallTaskListResponse : public CFLTableResponse {
 public:
  CFLCUQueryTVWallTaskListResponse();
  // Reads the top-level <Task id=".." sortPRI=".." name=".." des=".."/>
  // elements of `length` bytes and appends one record each: 0 (also when
  // there is none); -1 (the records before kept) when the text is not XML or
  // a Task lacks id, name or des.
  int32_t parseBody(const char* text, int32_t length);
  // The reply body for a list of tasks.
  static std::string writeBody(const std::list<TVWallTask>& tasks);

  std::list<TVWallTask> Task;
};

#define CFL_TV_WALL_TASK_INFO_FIELDS(F, B, C)              \
  F(C, uint32_t, taskId, 0, "taskId", 0)                   \
  F(C, uint32_t, tvwallId, 0, "tvwallId", 0)               \
  F(C, CFLText<64>, deviceCode, {}, "deviceCode", 0)       \
  F(C, uint32_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLCUGetTVWallTaskInfoRequest, CFLTableRequest, CFL_TV_WALL_TASK_INFO_FIELDS)
CFL_TABLE_CLASS(CFLFunGetTVWallTaskInfoRequest, CFLTableRequest, CFL_TV_WALL_TASK_INFO_FIELDS)

class CFLCUGetTVWallTaskInfoResponse : public CFLCountDataResponse {
 public:
  CFLCUGetTVWallTaskInfoResponse();
};
// The same reply under the other operation; nobody here reads its body.
CFL_TABLE_CLASS(CFLFunGetTVWallTaskInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DELETE_USERFILE_FIELDS(F, B, C)               \
  F(C, CFLText<256>, filename, {}, "filename", 0)         \
  F(C, uint32_t, tvwallId, 0, "tvwallId", 0)              \
  F(C, uint32_t, taskId, 0, "taskId", 0)
CFL_TABLE_CLASS(CFLCUDeleteUserfileRequest, CFLTableRequest, CFL_DELETE_USERFILE_FIELDS)
#define CFL_DELETE_USERFILE_REPLY_FIELDS(F, B, C) F(C, uint32_t, result, 0, "result", 0)
CFL_TABLE_CLASS(CFLCUDeleteUserfileResponse, CFLTableResponse, CFL_DELETE_USERFILE_REPLY_FIELDS)

#define CFL_TV_WALL_TASK_UPDATE_FIELDS(F, B, C)                     \
  F(C, uint32_t, taskId, 0, "taskId", 0)                            \
  F(C, uint32_t, tvwallId, 0, "tvwallId", 0)                        \
  F(C, CFLText<256>, name, {}, "name", 0)                           \
  F(C, CFLText<512>, desc, {}, "desc", 0)                           \
  F(C, int32_t, tasksortpri, -1, "tasksortpri", CFL_AS_UNSIGNED)
CFL_TABLE_CLASS(CFLCUTVWallTaskUpdateRequest, CFLTableRequest, CFL_TV_WALL_TASK_UPDATE_FIELDS)
CFL_TABLE_CLASS(CFLCUTVWallTaskUpdateResponse, CFLTableResponse, CFL_NO_FIELDS)

// The speed goes out with six decimals, whatever the process's locale.
#define CFL_MATRIX_PLAYBACK_CONTROL_FIELDS(F, B, C)   \
  F(C, float, speed, 0, "speed", 0)                   \
  F(C, uint32_t, port, 0, "port", 0)                  \
  F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLCUMatrixPlaybackControlRequest, CFLTableRequest, CFL_MATRIX_PLAYBACK_CONTROL_FIELDS)
CFL_TABLE_CLASS(CFLCUMatrixPlaybackControlResponse, CFLTableResponse, CFL_NO_FIELDS)

// `cameraId` is the camera's device id and channel number joined by "$".
#define CFL_VIDEO_WALL_RECORD_FIELDS(F, B, C)             \
  F(C, int32_t, recordFlag, 0, "recordFlag", 0)           \
  F(C, CFLText<64>, cameraId, {}, "cameraId", 0)          \
  F(C, CFLText<64>, devId, {}, "devId", 0)                \
  F(C, int32_t, subStream, 0, "subStream", 0)             \
  F(C, uint32_t, duration, 0, "duration", 0)              \
  F(C, int32_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLCUVideoWallRecordRequest, CFLTableRequest, CFL_VIDEO_WALL_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLCUVideoWallRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
