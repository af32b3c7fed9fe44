/*
 * Opens, pauses, resumes and closes live video streams, and requests stream URLs, locks and
 * recording, by filling a message body and posting it. Opens check their arguments and the login
 * first, then share FillOpen for the common fields. Session controls go through
 * PostSessionControl, which updates the session's status before it posts. Messages go to the
 * transit module, except locking and recording, which go to the CMS module. The returned sequence
 * links a later answer to the request.
 */
#include "platform/client/core/VPSDKReal.h"

#include <memory>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMessage.h"
#include "platform/client/core/bodies/VideoBodies.h"

namespace VPSdk {

namespace {

// Multicast opens offer no transport argument, so OpenMulticast always writes this value.
constexpr int32_t kMulticastTransport = 0;

}  // namespace

void RegisterRealFacade() {
  RegisterFacadeMaker(VPSDK_INTERFACE_REAL,
                      [](VPSDKEntityImpl* entity) { return std::make_unique<VPSDKReal>(entity); });
}

VPSDKReal::VPSDKReal(VPSDKEntityImpl* entity) : VPSDKFuncBaseImp(VPSDK_INTERFACE_REAL, entity) {}

// Combines two sources into a strict 0 or 1. A right flag of 5 gives 1, and a right flag of 0
// gives 1 only if the entity's own setting is non-zero.
int32_t VPSDKReal::NoCheckFlag(int32_t rightFlag) const {
  return rightFlag != 0 || m_pSdkEntity->GetNoCheck() != 0 ? 1 : 0;
}

// The transit module is looked up on each send, so no module pointer is stored in this class.
int32_t VPSDKReal::SendToTransit(VPSDKMessage* msg) { return Send(msg, m_pSdkEntity->GetTransitModule()); }

// ---- opens

namespace {

// What every open of a media-callback stream writes into its body.
struct OpenFields {
  const char* id;  // camera id, or device id in device-and-channel mode
  int32_t streamType;
  int32_t mediaType;
  int32_t transportType;
  // Null when the media goes to a destination address instead of a callback, as in OpenVideoEx.
  VPSDKMediaCallback callback;
  void* user;
  int32_t noCheck;
};

// Takes the base body OpenVideoMsg, so the plain, by-channel, multicast and destination opens can
// all use it. Callers then set the fields that only their kind of open has.
void FillOpen(OpenVideoMsg& body, const OpenFields& f) {
  BoundedCopy(body.m_cameraId, f.id);
  body.m_noCheck = f.noCheck;
  body.m_streamType = f.streamType;
  body.m_mediaType = f.mediaType;
  body.m_transportType = f.transportType;
  body.m_mediaCallback = f.callback;
  body.m_userData = f.user;
}

}  // namespace

int32_t VPSDKReal::OpenVideo(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType,
                             VPSDKMediaCallback callback, void* user, int32_t rightFlag, const char* trackText) {
  // The checks come before a message is made, so a refused open leaves nothing to undo.
  if (cameraId == nullptr || !LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(OpenVideoExMsg, VPSDK_CMD_OPEN_VIDEO, msg, body);
  FillOpen(*body, {cameraId, streamType, mediaType, transportType, callback, user, NoCheckFlag(rightFlag)});
  body->m_trackText = trackText ? trackText : "";
  return SendToTransit(msg.get());
}

int32_t VPSDKReal::OpenVideoEx(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType,
                               const char* destAddr, int32_t destPort, const char* trackText, int32_t destKind,
                               const char* domainId) {
  // The destination address is checked along with the camera id because it has no fallback, while
  // a null track text or domain id becomes an empty string.
  if (cameraId == nullptr || destAddr == nullptr || !LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(OpenVideoExMsgEx, VPSDK_CMD_OPEN_VIDEO_EX, msg, body);
  // No media callback: the stream goes to the destination.
  FillOpen(*body, {cameraId, streamType, mediaType, transportType, nullptr, nullptr, 0});
  body->m_destFlag = 1;
  body->m_destAddr = destAddr;
  body->m_destPort = destPort;
  body->m_trackText = trackText ? trackText : "";
  body->m_destKind = destKind;
  body->m_domainId = domainId ? domainId : "";
  return SendToTransit(msg.get());
}

int32_t VPSDKReal::OpenVideoByChannel(const char* deviceId, int32_t streamType, int32_t mediaType,
                                      int32_t transportType, int32_t channelNo, VPSDKMediaCallback callback,
                                      void* user, int32_t rightFlag) {
  if (deviceId == nullptr || !LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(OpenVideoExMsg, VPSDK_CMD_OPEN_VIDEO, msg, body);
  FillOpen(*body, {deviceId, streamType, mediaType, transportType, callback, user, NoCheckFlag(rightFlag)});
  // Marks the id that FillOpen wrote to m_cameraId as a device id, to be read together with the
  // channel number.
  body->m_byChannel = 1;
  body->m_channelNo = channelNo;
  return SendToTransit(msg.get());
}

// The channel is passed by pointer so that null can mean camera-id mode while every number, 0
// included, remains usable as a channel.
int32_t VPSDKReal::OpenMulticast(const char* id, int32_t streamType, int32_t mediaType, const int32_t* channelNo,
                                 VPSDKMediaCallback callback, void* user, int32_t trackNumber) {
  if (id == nullptr || !LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(OpenVideoExMsg, VPSDK_CMD_OPEN_VIDEO, msg, body);
  // There is no right flag to pass on, so the 0 leaves the decision to the entity's no-check
  // setting.
  FillOpen(*body, {id, streamType, mediaType, kMulticastTransport, callback, user, NoCheckFlag(0)});
  if (channelNo) {
    body->m_byChannel = 1;
    body->m_channelNo = *channelNo;
  }
  body->m_trackNumber = trackNumber;
  body->m_multicast = 1;
  return SendToTransit(msg.get());
}

int32_t VPSDKReal::OpenMulticastVideo(const char* cameraId, int32_t streamType, int32_t mediaType,
                                      VPSDKMediaCallback callback, void* user, int32_t trackNumber) {
  return OpenMulticast(cameraId, streamType, mediaType, nullptr, callback, user, trackNumber);
}

int32_t VPSDKReal::OpenMulticastVideoByChannel(const char* deviceId, int32_t streamType, int32_t mediaType,
                                               int32_t channelNo, VPSDKMediaCallback callback, void* user,
                                               int32_t trackNumber) {
  // The address of the by-value parameter is enough, because OpenMulticast reads the number before
  // it returns.
  return OpenMulticast(deviceId, streamType, mediaType, &channelNo, callback, user, trackNumber);
}

int32_t VPSDKReal::OpenVideoMgw(const char* cameraId, int32_t streamType, VPSDKMediaCallback callback, void* user,
                                int32_t value, VPSDKWordPair first, VPSDKWordPair second) {
  if (cameraId == nullptr || !LoggedIn()) return -1;
  // This body is filled directly and not through FillOpen; the call has no media type, transport
  // or right flag to hand over. The two word pairs are copied element by element into arrays of
  // the body.
  VPSDK_MAKE_REQUEST(OpenVideoExMgw, VPSDK_CMD_OPEN_VIDEO_EX_MGW, msg, body);
  BoundedCopy(body->m_cameraId, cameraId);
  body->m_streamType = streamType;
  body->m_mediaCallback = callback;
  body->m_userData = user;
  body->m_mgwValue = value;
  body->m_pair1[0] = first.first;
  body->m_pair1[1] = first.second;
  body->m_pair2[0] = second.first;
  body->m_pair2[1] = second.second;
  return SendToTransit(msg.get());
}

// ---- session controls

int32_t VPSDKReal::PostSessionControl(int32_t type, int32_t sessionId, int32_t status, int64_t callerSequence) {
  // The status changes under the session's mutex before anything is posted:
  // a closing session delivers nothing from here on.
  if (auto* sessions = dynamic_cast<IRealSessionControl*>(m_pSdkEntity->GetTransitModule())) {
    // Reached only if the transit module implements IRealSessionControl. If the cast gives null,
    // the status step is skipped and the message is still posted.
    sessions->SetRealSessionStatus(sessionId, status);
  }
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
  // Close has a body class of its own; pause and resume share PauseVideoMsg and are told apart by
  // the message type.
  if (type == VPSDK_CMD_CLOSE_VIDEO) {
    auto* body = msg->Body<CloseVideoMsg>();
    if (body == nullptr) return -1;
    body->m_sessionId = sessionId;
  } else {
    auto* body = msg->Body<PauseVideoMsg>();
    if (body == nullptr) return -1;
    body->m_sessionId = sessionId;
  }
  if (callerSequence < 0) return SendToTransit(msg.get());
  // Send is bypassed on this path, so the sequence and the request kind that the message needs are
  // set here, before Post hands it over.
  VPSDKCBMessage* body = msg->GetInnerMsg();
  body->m_sequence = static_cast<int32_t>(callerSequence);
  body->m_msgKind = VPSDK_MSG_REQUEST;
  msg->Post(m_pSdkEntity->GetTransitModule(), m_pSdkEntity->GetMsgCallbackModule(), 0);
  // The caller already knows the sequence it supplied, so 0 only reports that the message was
  // posted.
  return 0;
}

int32_t VPSDKReal::CloseVideo(int32_t sessionId) {
  return PostSessionControl(VPSDK_CMD_CLOSE_VIDEO, sessionId, MEDIA_SESS_STATUS_CLOSING, -1);
}

int32_t VPSDKReal::CloseVideoWithSequence(int32_t sessionId, int32_t sequence) {
  // Going through uint32_t keeps a negative sequence from looking like the request for a fresh
  // one. A sequence of -1 arrives as 4294967295, which is not below zero, and is narrowed back to
  // -1 when written to the message.
  return PostSessionControl(VPSDK_CMD_CLOSE_VIDEO, sessionId, MEDIA_SESS_STATUS_CLOSING,
                            static_cast<uint32_t>(sequence));
}

int32_t VPSDKReal::PauseVideo(int32_t sessionId) {
  return PostSessionControl(VPSDK_CMD_PAUSE_VIDEO, sessionId, MEDIA_SESS_STATUS_PAUSED, -1);
}

int32_t VPSDKReal::ResumeVideo(int32_t sessionId) {
  // Reuses the pause path with the active status, so the session is marked active before the
  // resume message is posted.
  return PostSessionControl(VPSDK_CMD_RESUME_VIDEO, sessionId, MEDIA_SESS_STATUS_ACTIVE, -1);
}

// ---- stream addresses, lock and recording

int32_t VPSDKReal::GetStreamUrl(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType) {
  if (cameraId == nullptr || !LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetStreamUrlMsg, VPSDK_CMD_GET_STREAM_URL, msg, body);
  BoundedCopy(body->m_cameraId, cameraId);
  body->m_streamType = streamType;
  body->m_mediaType = mediaType;
  body->m_transportType = transportType;
  return SendToTransit(msg.get());
}

// Unlike CloseVideo, this needs a login and does not touch the session status; it only posts the
// request.
int32_t VPSDKReal::CloseStreamUrl(int32_t sessionId) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(CloseStreamUrlMsg, VPSDK_CMD_CLOSE_STREAM_URL, msg, body);
  body->m_sessionId = sessionId;
  return SendToTransit(msg.get());
}

int32_t VPSDKReal::GetExternalStreamUrl(const VPSDKExternalStreamParam* param) {
  if (param == nullptr || !LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(GetExternalStreamUrlMsg, VPSDK_CMD_GET_EXTERNAL_STREAM_URL, msg, body);
  // The camera id is an array inside the record, so once the record pointer is checked there is no
  // separate null id to test. All values are copied out before the call returns, and the caller
  // may then reuse the record.
  BoundedCopy(body->m_cameraId, param->cameraId);
  body->m_substream = param->substream;
  body->m_mediaType = param->mediaType;
  body->m_transportType = param->transportType;
  body->m_trackID = param->trackID;
  body->m_usedvcs = param->usedvcs;
  body->m_videoCodec = param->videoCodec;
  body->m_resolution = param->resolution;
  body->m_vcsfps = param->vcsfps;
  body->m_vcsbps = param->vcsbps;
  return SendToTransit(msg.get());
}

int32_t VPSDKReal::LockVideo(const char* cameraId, int32_t opratorType) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(LockVideoMsg, VPSDK_CMD_LOCK_VIDEO, msg, body);
  BoundedCopy(body->m_cameraId, cameraId);
  body->m_opratorType = opratorType;
  // Sent with the CMS client module as receiver instead of through SendToTransit; VideoRecord does
  // the same.
  return Send(msg.get(), m_pSdkEntity->GetCMSClientMdl());
}

int32_t VPSDKReal::VideoRecord(int32_t recordFlag, const char* cameraId, int32_t subStream) {
  if (!LoggedIn()) return -1;
  VPSDK_MAKE_REQUEST(VideoRecordMsg, VPSDK_CMD_VIDEO_RECORD, msg, body);
  body->m_recordFlag = recordFlag;
  BoundedCopy(body->m_cameraId, cameraId);
  body->m_subStream = subStream;
  return Send(msg.get(), m_pSdkEntity->GetCMSClientMdl());
}

}  // namespace VPSdk
