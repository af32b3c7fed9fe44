/*
 * Turns calls about recordings into message bodies and posts them, most in a single Post call that
 * names the operation, the pointers it requires and the fillers for its body. The two starts that
 * take loose arguments and a media callback pack them into a request on the stack and call the
 * matching request form, so each of those bodies is filled in one place. A right flag goes through
 * RightWord on its way into a body. The two stops also change the session's status, and do so
 * before they send.
 */
#include "platform/client/core/VPSDKPlayback.h"

#include <cstring>
#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

#include "platform/client/core/VPSDKPlayback.def"

namespace PlaybackOp {
// Makes one type per row; Post takes it as its template argument, and the table below reads its
// kOp, so this expansion has to come first.
VPSDK_PLAYBACK_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace PlaybackOp

// Rows follow the order of the operation list, so adding or moving an operation is done in the
// list and not here.
const FacadeOp VPSDKPlayback::kOperations[] = {
#define PLAYBACK_ROW(slot, Name, type, BodyClass, route, login) PlaybackOp::Name::kOp,
    VPSDK_PLAYBACK_OPERATIONS(PLAYBACK_ROW)
#undef PLAYBACK_ROW
};
// The header declares the array without a bound, so sizeof works only here, after the initializer
// has fixed its length.
const size_t VPSDKPlayback::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);

// Clears whatever the caller had in the struct before setting the two fields whose starting value
// is 1, so call it before filling in anything else. It returns the same pointer, and info must not
// be null.
PlaybackFileInfo* InitPlaybackParam(PlaybackFileInfo* info) {
  *info = PlaybackFileInfo();
  info->recordSource = 1;
  info->playMode = 1;
  return info;
}

// The same reset for a tag, with no field changed after the defaults; earlier contents are lost.
RecordTagInfo* InitRecordTagInfo(RecordTagInfo* tag) {
  *tag = RecordTagInfo();
  return tag;
}

// Registering builds nothing: the facade is created when the maker is called with an entity, and
// the unique_ptr hands ownership to that caller.
void RegisterPlaybackFacade() {
  RegisterFacadeMaker(VPSDK_INTERFACE_PLAYBACK,
                      [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKPlayback>(e); });
}

VPSDKPlayback::VPSDKPlayback(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_PLAYBACK, entity) {}

// The conditional binds looser than the or, so the whole test picks 1 or 0. A right of 5 gives 1
// without asking the entity; a right of 0 gives 1 when the no-check switch is on and 0 when it is
// off.
int32_t VPSDKPlayback::RightWord(int32_t right) const {
  return right != 0 || m_pSdkEntity->GetNoCheck() != 0 ? 1 : 0;
}

// ---- queries

int32_t VPSDKPlayback::QueryRecord(const char* cameraId, int32_t recordSource, int32_t recordType, int64_t beginTime,
                                   int64_t endTime, int32_t right, int32_t streamType, const char* alarmId,
                                   int32_t flag, const std::vector<int32_t>* recordTypeList) {
  using B = QueryRecordMsg;
  // Only the camera is required. The flag is cut to its low byte, so 0x1FF is sent as 0xFF and -1
  // as 255.
  return Post<PlaybackOp::QueryRecord>(
      {cameraId}, Set(&B::m_cameraId, cameraId), Set(&B::m_recordSource, recordSource),
      Set(&B::m_recordType, recordType), Set(&B::m_beginTime, beginTime), Set(&B::m_endTime, endTime),
      Set(&B::m_right, RightWord(right)), Set(&B::m_streamType, streamType), Set(&B::m_alarmId, alarmId),
      Set(&B::m_flag, flag & 0xFF), [recordTypeList](B& b) {
        // The type list is optional: with null, the body keeps the list it was constructed with.
        if (recordTypeList) b.m_recordTypeList = *recordTypeList;
      });
}

int32_t VPSDKPlayback::QueryDateHasRecord(const char* cameraId, int32_t recordSource, int32_t value, int64_t time,
                                          int64_t value2) {
  using B = QueryDateHasRecordMsg;
  return Post<PlaybackOp::QueryDateHasRecord>({cameraId}, Set(&B::m_cameraId, cameraId),
                                              Set(&B::m_recordSource, recordSource), Set(&B::m_value, value),
                                              Set(&B::m_time, time), Set(&B::m_value2, value2));
}

int32_t VPSDKPlayback::QueryAlarmRecord(const char* alarmId) {
  // The empty braces name no required pointer, so this call does not ask Post to refuse a null
  // alarm id.
  return Post<PlaybackOp::QueryAlarmRecord>({}, Set(&QueryAlarmRecordMsg::m_alarmId, alarmId));
}

int32_t VPSDKPlayback::QueryTagInfo(const char* cameraId, int64_t beginTime, int64_t endTime, int32_t recordSource,
                                    int32_t ownerId, const char* subject) {
  using B = QueryTagInfoMsg;
  // Neither the camera nor the subject is listed as required, unlike the camera in QueryRecord.
  return Post<PlaybackOp::QueryTagInfo>({}, Set(&B::m_cameraId, cameraId), Set(&B::m_beginTime, beginTime),
                                        Set(&B::m_endTime, endTime), Set(&B::m_recordSource, recordSource),
                                        Set(&B::m_ownerId, ownerId), Set(&B::m_subject, subject));
}

int32_t VPSDKPlayback::OperatorTagInfo(const RecordTagInfo* tag, int32_t operationType) {
  using B = OperatorTagInfoMsg;
  // The tag is listed as required because the filler dereferences it; the body gets its own copy
  // of the struct.
  return Post<PlaybackOp::OperatorTagInfo>({tag}, [tag](B& b) { b.m_tag = *tag; },
                                           Set(&B::m_operationType, operationType));
}

int32_t VPSDKPlayback::QueryFirstRecord(const char* channelId) {
  return Post<PlaybackOp::QueryFirstRecord>({}, Set(&FirstRecordMsg::m_channelId, channelId));
}

int32_t VPSDKPlayback::DeleteRecord(int32_t ssId, const char* diskId, int32_t handle, const char* fileName) {
  using B = DeleteRecordMsg;
  // Both the disk and the file name must be given, or nothing is posted.
  return Post<PlaybackOp::DeleteRecord>({diskId, fileName}, Set(&B::m_ssId, ssId), Set(&B::m_diskId, diskId),
                                        Set(&B::m_handle, handle), Set(&B::m_fileName, fileName));
}

int32_t VPSDKPlayback::GetPbByTimeUrl(const char* cameraId, int32_t recordSource, int64_t beginTime, int64_t endTime,
                                      int32_t right) {
  using B = GetPbByTimeUrlMsg;
  // The right flag is widened by the no-check switch just as in QueryRecord.
  return Post<PlaybackOp::GetPbByTimeUrl>({cameraId}, Set(&B::m_cameraId, cameraId),
                                          Set(&B::m_recordSource, recordSource), Set(&B::m_beginTime, beginTime),
                                          Set(&B::m_endTime, endTime), Set(&B::m_right, RightWord(right)));
}

int32_t VPSDKPlayback::ClosePbByTimeUrl(int32_t sessionForCMS) {
  // The id goes out in its own message and no session status is touched, so this does not replace
  // StopPlayback.
  return Post<PlaybackOp::ClosePbByTimeUrl>({}, Set(&ClosePbByTimeUrlMsg::m_sessionForCMS, sessionForCMS));
}

// ---- playback starts

int32_t VPSDKPlayback::StartPlaybackByFileInfo(const char* cameraId, const PlaybackFileInfo* info,
                                               VPSDKMediaCallback callback, void* user, int32_t right,
                                               int32_t transMode, uint8_t reverse, int32_t eSpeedMode) {
  // The camera has to be tested here: once copied into the request's array, a null can no longer
  // be told from other input.
  if (cameraId == nullptr || info == nullptr) return -1;
  PlaybackByFileRequest request;
  BoundedCopy(request.cameraId, cameraId);
  // The request only borrows the caller's struct. That holds because the request form copies the
  // contents into the body before this stack frame ends. The request's flag has no argument here
  // and keeps its default.
  request.fileInfo = info;
  request.mediaCallback = callback;
  request.userData = user;
  request.right = right;
  request.transMode = transMode;
  request.reverse = reverse;
  request.eSpeedMode = eSpeedMode;
  return StartPlaybackByFileRequest(&request);
}

int32_t VPSDKPlayback::StartPlaybackByFileRequest(const PlaybackByFileRequest* request) {
  // Needed ahead of Post, because the next line already reads through the request; Post is then
  // given the file info to check.
  if (request == nullptr) return -1;
  const PlaybackFileInfo* info = request->fileInfo;
  using B = StartPbByFileExMsg;
  // The file info travels twice, as separate body fields and as a whole struct copied into
  // m_fileInfo, so a field changed in one must be changed in the other too.
  return Post<PlaybackOp::StartPlaybackByFileRequest>({info}, [request, info, this](B& b) {
    BoundedCopy(b.m_cameraId, request->cameraId);
    b.m_right = RightWord(request->right);
    b.m_recordSource = info->recordSource;
    BoundedCopy(b.m_fileName, info->fileName);
    b.m_ssId = info->ssId;
    BoundedCopy(b.m_diskId, info->diskId);
    b.m_playMode = info->playMode;
    b.m_handle = info->handle;
    b.m_beginTime = info->beginTime;
    b.m_endTime = info->endTime;
    b.m_flag = request->flag;
    b.m_mediaCallback = request->mediaCallback;
    b.m_userData = request->userData;
    *b.m_fileInfo = *info;
    // The track id is an array that may be full with no terminator. strnlen stops at the first
    // zero or at the array's size, so "abc" gives three characters and a full array gives exactly
    // its size.
    b.m_trackID = std::string(info->trackID, strnlen(info->trackID, sizeof info->trackID));
    b.m_transMode = request->transMode;
    b.m_reverse = request->reverse;
    b.m_eSpeedMode = request->eSpeedMode;
  });
}

int32_t VPSDKPlayback::StartPlaybackByFileEx(const char* cameraId, const PlaybackFileInfoEx* info) {
  using B = StartPbByFileExMsgEx;
  // No media callback is set in this body. It carries a destination address, port and kind
  // instead, marked by m_destFlag being 1.
  return Post<PlaybackOp::StartPlaybackByFileEx>({cameraId, info}, [cameraId, info, this](B& b) {
    BoundedCopy(b.m_cameraId, cameraId);
    // The caller has no right argument here, so only the entity's no-check switch can make this 1.
    b.m_right = RightWord(0);
    b.m_recordSource = info->recordSource;
    BoundedCopy(b.m_fileName, info->fileName);
    b.m_ssId = info->ssId;
    BoundedCopy(b.m_diskId, info->diskId);
    b.m_playMode = info->playMode;
    b.m_handle = info->handle;
    b.m_beginTime = info->beginTime;
    b.m_endTime = info->endTime;
    b.m_destFlag = 1;
    b.m_destAddr = std::string(info->destAddr, strnlen(info->destAddr, sizeof info->destAddr));
    b.m_destPort = info->destPort;
    b.m_trackID = std::string(info->trackID, strnlen(info->trackID, sizeof info->trackID));
    b.m_destKind = info->destKind;
  });
}

// The result is -1 whatever is passed; a null camera only adds a log line. The text "(null)" is
// passed as a literal because giving %s a null pointer is undefined.
int32_t VPSDKPlayback::StartPlaybackByFile(const char* cameraId, const PlaybackFileInfo*, VPSDKMediaCallback,
                                           void*) {
  if (cameraId == nullptr) DSL_LOG_ERR("bad cameraId [%s]", "(null)");
  return -1;
}

int32_t VPSDKPlayback::StartPlaybackByTime(const char* cameraId, int32_t recordSource, int64_t beginTime,
                                           int64_t endTime, int32_t playMode, VPSDKMediaCallback callback,
                                           void* user, int32_t right, int32_t streamType, const char* trackID,
                                           int32_t transMode, uint8_t reverse, uint8_t pbRight, uint8_t flag) {
  // Tested before the copy for the same reason as in StartPlaybackByFileInfo.
  if (cameraId == nullptr) return -1;
  PlaybackByTimeRequest request;
  BoundedCopy(request.cameraId, cameraId);
  request.recordSource = recordSource;
  request.beginTime = beginTime;
  request.endTime = endTime;
  request.playMode = playMode;
  request.mediaCallback = callback;
  request.userData = user;
  request.right = right;
  request.streamType = streamType;
  BoundedCopy(request.trackID, trackID);
  request.transMode = transMode;
  request.reverse = reverse;
  request.pbRight = pbRight;
  request.flag = flag;
  // Every request field that the request form reads has been set from an argument except
  // eSpeedMode, which keeps its default.
  return StartPlaybackByTimeRequest(&request);
}

int32_t VPSDKPlayback::StartPlaybackByTimeRequest(const PlaybackByTimeRequest* r) {
  using B = StartPbByTimeExMsg;
  // Nothing is read from the request before Post, so listing it as required is enough and no
  // separate null test is needed.
  return Post<PlaybackOp::StartPlaybackByTimeRequest>({r}, [r, this](B& b) {
    BoundedCopy(b.m_cameraId, r->cameraId);
    b.m_recordSource = r->recordSource;
    b.m_beginTime = r->beginTime;
    b.m_endTime = r->endTime;
    b.m_playMode = r->playMode;
    b.m_mediaCallback = r->mediaCallback;
    b.m_userData = r->userData;
    b.m_right = RightWord(r->right);
    b.m_streamType = r->streamType;
    b.m_trackID = std::string(r->trackID, strnlen(r->trackID, sizeof r->trackID));
    b.m_transMode = r->transMode;
    b.m_reverse = r->reverse;
    b.m_pbRight = r->pbRight;
    b.m_flag = r->flag;
    b.m_eSpeedMode = r->eSpeedMode;
  });
}

int32_t VPSDKPlayback::StartPlaybackByTimeEx(const char* cameraId, int32_t recordSource, int64_t beginTime,
                                             int64_t endTime, int32_t playMode, const char* destAddr,
                                             int32_t destPort, const char* trackID, int32_t streamType,
                                             int32_t destKind, float speed, const char* domainId) {
  if (cameraId == nullptr) return -1;
  // A destination needs both parts, so a null address or a zero port ends the call with a log line
  // and nothing posted.
  if (destAddr == nullptr || destPort == 0) {
    DSL_LOG_ERR("[PSDK] dstIp is NULL or dstPort is 0");
    return -1;
  }
  using B = StartPbByTimeExMsgEx;
  // The required list is empty because the camera and address were tested above. As in
  // StartPlaybackByFileEx, the body has no callback and the right word depends on the no-check
  // switch alone.
  return Post<PlaybackOp::StartPlaybackByTimeEx>(
      {}, Set(&B::m_cameraId, cameraId), Set(&B::m_recordSource, recordSource), Set(&B::m_beginTime, beginTime),
      Set(&B::m_endTime, endTime), Set(&B::m_playMode, playMode), Set(&B::m_right, RightWord(0)),
      Set(&B::m_destFlag, 1), Set(&B::m_destAddr, destAddr), Set(&B::m_destPort, destPort),
      Set(&B::m_trackID, trackID), Set(&B::m_streamType, streamType), Set(&B::m_destKind, destKind),
      Set(&B::m_speed, speed), Set(&B::m_domainId, domainId));
}

// ---- control

int32_t VPSDKPlayback::StopPlayback(int32_t sessionId) {
  // The session is marked closing before the message leaves, so code that reacts to the stop does
  // not find it still marked open. The mark stays even if Post returns -1.
  SetSessionStatus(VPSDK_MEDIA_TYPE_PLAYBACK, sessionId, MEDIA_SESS_STATUS_CLOSING);
  return Post<PlaybackOp::StopPlayback>({}, Set(&StopPlaybackExMsg::m_sessionId, sessionId));
}

int32_t VPSDKPlayback::StopPlaybackWithSequence(int32_t sessionId, int32_t sequence) {
  SetSessionStatus(VPSDK_MEDIA_TYPE_PLAYBACK, sessionId, MEDIA_SESS_STATUS_CLOSING);
  // Built by hand because Post picks the sequence itself, while here the caller supplies it. The
  // body type and the route are those of StopPlayback, so both stops travel the same way.
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_STOP_PLAYBACK);
  auto* body = msg->Body<StopPlaybackExMsg>();
  // Returning here leaves the session already marked closing, though no stop was sent.
  if (body == nullptr) return -1;
  body->m_sessionId = sessionId;
  return SendWithSequence(msg.get(), PlaybackOp::StopPlayback::kOp.route, sequence);
}

int32_t VPSDKPlayback::PausePlayback(int32_t sessionId, int32_t playModeWord) {
  using B = PausePlaybackMsg;
  // Pausing leaves the session status alone; in this class only the two stops change it.
  return Post<PlaybackOp::PausePlayback>({}, Set(&B::m_sessionId, sessionId), Set(&B::m_playModeWord, playModeWord));
}

int32_t VPSDKPlayback::ResumePlayback(int32_t sessionId, float speed, int32_t playModeWord) {
  using B = ResumePlaybackMsg;
  // Carries the same three values as SetSpeedPlayback but under its own operation, so resuming and
  // changing speed remain separate requests.
  return Post<PlaybackOp::ResumePlayback>({}, Set(&B::m_sessionId, sessionId), Set(&B::m_speed, speed),
                                          Set(&B::m_playModeWord, playModeWord));
}

int32_t VPSDKPlayback::SeekPlayback(int32_t sessionId, int64_t beginTime, int64_t endTime) {
  using B = SeekPlaybackMsg;
  // Both ends of the span are sent as given, with no check here that the begin comes before the
  // end.
  return Post<PlaybackOp::SeekPlayback>({}, Set(&B::m_sessionId, sessionId), Set(&B::m_beginTime, beginTime),
                                        Set(&B::m_endTime, endTime));
}

int32_t VPSDKPlayback::SetSpeedPlayback(int32_t sessionId, float speed, int32_t playModeWord) {
  using B = SetSpeedPlaybackMsg;
  return Post<PlaybackOp::SetSpeedPlayback>({}, Set(&B::m_sessionId, sessionId), Set(&B::m_speed, speed),
                                            Set(&B::m_playModeWord, playModeWord));
}

int32_t VPSDKPlayback::OptionPlayback(int32_t sessionId) {
  // The session id is the whole request; the operation type alone sets it apart from a stop.
  return Post<PlaybackOp::OptionPlayback>({}, Set(&OptionPlaybackMsg::m_sessionId, sessionId));
}

}  // namespace VPSdk
