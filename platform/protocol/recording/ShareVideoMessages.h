#pragma once
// Video sharing between users, shared RTSP addresses, picture uploads and
// video locks. A client shares videos with a list of users (shareVideo, an
// XML document it builds with buildBody); the server delivers the share to
// each receiver (funShareVideo, read with parseBody). The other operations
// are helper forms.
//
// The share document has two top-level elements ("Video" and "userId"),
// which is what the server reads although it is no single XML document. A
// received RTSP address is the sender's word: it is handed on as text and
// nothing here opens it. Fields are public; a message is used by one thread
// at a time.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

struct ShareVideoEntry {
  char id[64] = {};
  uint32_t type = 0;
  uint32_t subStream = 0;
  uint32_t mobile = 0;
  uint64_t planID = 0;
  uint64_t playbackTime = 0;
};

class CFLCUShareVideoRequest : public CFLTableRequest {
 public:
  CFLCUShareVideoRequest();
  // Builds the document: 0, or -1 (the previous body kept) when it cannot be
  // built or the message text holds "&", "=", CR or LF.
  int32_t buildBody();
  const char* getBody() const { return builtBody_.c_str(); }
  int32_t getBodyLength() const { return static_cast<int32_t>(builtBody_.size()); }

  std::list<ShareVideoEntry> VideoList;
  std::vector<uint32_t> userIdList;
  char Message[256] = {};
  char Name[64] = {};

 private:
  std::string builtBody_;
};
CFL_TABLE_CLASS(CFLCUShareVideoResponse, CFLTableResponse, CFL_NO_FIELDS)

class CFLFunShareVideoRequest : public CFLTableRequest {
 public:
  CFLFunShareVideoRequest();
  // Reads `length` bytes of a share document: 0, and the videos appended to
  // VideoList; -1 (nothing changed) when it is no XML, lacks Video, Message
  // or Name, or a video lacks id, type, subStream or mobile.
  int32_t parseBody(const char* text, int32_t length);

  std::list<ShareVideoEntry> VideoList;
  char Message[256] = {};
  char Name[64] = {};
};
CFL_TABLE_CLASS(CFLFunShareVideoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_VIDEO_SHARE_FIELDS(F, B, C)                      \
  F(C, int32_t, _operateCode, 0, "_operateCode", 0)          \
  F(C, CFLText<1024>, _fromCameraID, {}, "_fromCameraID", 0) \
  F(C, CFLText<1024>, _toCameraID, {}, "_toCameraID", 0)     \
  F(C, CFLText<1024>, _rtspUrl, {}, "_rtspUrl", 0)           \
  F(C, CFLText<1024>, _shareCameraID, {}, "_shareCameraID", 0)
#define CFL_VIDEO_SHARE_REPLY_FIELDS(F, B, C)                \
  F(C, CFLText<1024>, _fromCameraID, {}, "_fromCameraID", 0) \
  F(C, CFLText<1024>, _toCameraID, {}, "_toCameraID", 0)
CFL_TABLE_CLASS(CFLCU_VideoShareRequest, CFLTableRequest, CFL_VIDEO_SHARE_FIELDS)
CFL_TABLE_CLASS(CFLCU_VideoShareResponse, CFLTableResponse, CFL_VIDEO_SHARE_REPLY_FIELDS)

#define CFL_SHARE_RTSP_FIELDS(F, B, C)              \
  CFL_VIDEO_SHARE_FIELDS(F, B, C)                   \
  F(C, uint32_t, _token, 0, "_token", 0)            \
  F(C, int32_t, _grade, 0, "_grade", 0)             \
  F(C, uint32_t, _sessionId, 0, "_sessionId", 0)
#define CFL_SHARE_RTSP_REPLY_FIELDS(F, B, C)        \
  CFL_VIDEO_SHARE_REPLY_FIELDS(F, B, C)             \
  F(C, uint32_t, _sessionId, 0, "_sessionId", 0)    \
  F(C, int32_t, _operateCode, 0, "_operateCode", 0)
CFL_TABLE_CLASS(CFLShareRtspUrlRequest, CFLTableRequest, CFL_SHARE_RTSP_FIELDS)
CFL_TABLE_CLASS(CFLShareRtspUrlResponse, CFLTableResponse, CFL_SHARE_RTSP_REPLY_FIELDS)

#define CFL_UPLOAD_PICTURE_FIELDS(F, B, C)                  \
  F(C, CFLText<32>, deviceId, {}, "deviceId", 0)            \
  F(C, CFLText<256>, deviceName, {}, "deviceName", 0)       \
  F(C, int32_t, unit_seq, 0, "unit_seq", 0)                 \
  F(C, int32_t, chn_seq, 0, "chn_seq", 0)                   \
  F(C, CFLText<256>, chnName, {}, "chnName", 0)             \
  F(C, int64_t, operateTime, 0, "operateTime", 0)           \
  F(C, CFLText<32>, opratorId, {}, "opratorId", 0)          \
  F(C, CFLText<64>, opratorName, {}, "opratorName", 0)      \
  F(C, CFLText<256>, operateReason, {}, "operateReason", 0) \
  F(C, CFLText<64>, alarmCode, {}, "alarmCode", 0)          \
  F(C, CFLText<256>, remark, {}, "remark", 0)               \
  F(C, CFLText<512>, picUrl, {}, "picUrl", 0)
#define CFL_UPLOAD_PICTURE_REPLY_FIELDS(F, B, C) F(C, CFLText<64>, dbId, {}, "dbId", 0)
CFL_TABLE_CLASS(CFLUploadPictureRequest, CFLTableRequest, CFL_UPLOAD_PICTURE_FIELDS)
CFL_TABLE_CLASS(CFLUploadPictureResponse, CFLTableResponse, CFL_UPLOAD_PICTURE_REPLY_FIELDS)

#define CFL_VIDEO_LOCK_FIELDS(F, B, C)             \
  F(C, CFLText<64>, cameraId, {}, "cameraId", 0)   \
  F(C, int32_t, opratorType, 0, "opratorType", 0)
#define CFL_VIDEO_LOCK_NOTIFY_FIELDS(F, B, C)      \
  CFL_VIDEO_LOCK_FIELDS(F, B, C)                   \
  F(C, CFLText<1024>, strMsg, {}, "strMsg", 0)
CFL_TABLE_CLASS(CFLCU_VideoLockRequest, CFLTableRequest, CFL_VIDEO_LOCK_FIELDS)
CFL_TABLE_CLASS(CFLCU_VideoLockResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLVideoLockNotifyRequest, CFLTableRequest, CFL_VIDEO_LOCK_NOTIFY_FIELDS)
CFL_TABLE_CLASS(CFLVideoLockNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
