/*
 * Controls talk and broadcast sessions by pairing two steps: a local change of the session's
 * status, then a message posted for the transit side to act on. Starts only post, carrying the
 * media callback and its user pointer in the body. Stops, pause and resume change the status first
 * and post second, so the local effect does not wait for the message or depend on its result.
 * Outgoing audio bypasses the messages: GetAudioSendFunc hands the caller a function to call
 * directly.
 */
#include "platform/client/core/VPSDKTalk.h"

#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

#include "platform/client/core/VPSDKTalk.def"

namespace TalkOp {
VPSDK_TALK_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace TalkOp

// One entry per row of the .def list, in the list's order; the count below is taken from the
// array, so a new row needs no edit here.
const FacadeOp VPSDKTalk::kOperations[] = {
#define TALK_ROW(slot, Name, type, BodyClass, route, login) TalkOp::Name::kOp,
    VPSDK_TALK_OPERATIONS(TALK_ROW)
#undef TALK_ROW
};
const size_t VPSDKTalk::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);

namespace {

// The send function when the entity has no transit module: nothing to send through.
int32_t SendNowhere(const uint8_t*, int32_t, tagAudioUserParam*) { return 0; }

}  // namespace

void RegisterTalkFacade() {
  RegisterFacadeMaker(VPSDK_INTERFACE_TALK, [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKTalk>(e); });
}

VPSDKTalk::VPSDKTalk(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_TALK, entity) {}

int32_t VPSDKTalk::StartTalk(const char* cameraId, int32_t talkType, int32_t audioType, int32_t audioBits,
                             int32_t sampleRate, int32_t transportType, VPSDKMediaCallback callback, void* user,
                             uint8_t relayToAll, uint8_t relayRestricted) {
  DSL_LOG_INFO("[PSDK] start talk begin");
  using B = StartTalkExMsg;
  // The callback and its user pointer are set together by one filler. The user pointer is stored
  // raw, so what it points to stays the caller's to keep alive.
  return Post<TalkOp::StartTalk>({cameraId}, Set(&B::m_cameraId, cameraId), Set(&B::m_talkType, talkType),
                                 Set(&B::m_audioType, audioType), Set(&B::m_audioBits, audioBits),
                                 Set(&B::m_sampleRate, sampleRate), Set(&B::m_transportType, transportType),
                                 [callback, user](B& b) {
                                   b.m_mediaCallback = callback;
                                   b.m_userData = user;
                                 },
                                 Set(&B::m_relayToAll, relayToAll), Set(&B::m_relayRestricted, relayRestricted));
}

// The talk type is ignored and the camera id is only tested for null; the message identifies the
// talk by its session id alone.
int32_t VPSDKTalk::StopTalk(const char* cameraId, int32_t, int32_t sessionId) {
  DSL_LOG_INFO("[PSDK] stop talk begin");
  // Tested here and not through Post's braces, because the status change below comes before Post:
  // a call refused for a null camera must leave the session as it was.
  if (cameraId == nullptr) return -1;
  SetSessionStatus(VPSDK_MEDIA_TYPE_TALK, sessionId, MEDIA_SESS_STATUS_CLOSING);
  return Post<TalkOp::StopTalk>({}, Set(&StopTalkExMsg::m_sessionId, sessionId));
}

int32_t VPSDKTalk::StopTalkWithSequence(const char* cameraId, int32_t, int32_t sessionId, int32_t sequence) {
  DSL_LOG_INFO("[PSDK] stop talk begin");
  if (cameraId == nullptr) return -1;
  SetSessionStatus(VPSDK_MEDIA_TYPE_TALK, sessionId, MEDIA_SESS_STATUS_CLOSING);
  // Built by hand because the sequence is the caller's. The route is still read from the StopTalk
  // row, so both forms of stop go the same way if that row changes.
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_STOP_TALK);
  auto* body = msg->Body<StopTalkExMsg>();
  // By this point the session is already marked closing, and it stays so when -1 is returned here.
  if (body == nullptr) return -1;
  body->m_sessionId = sessionId;
  return SendWithSequence(msg.get(), TalkOp::StopTalk::kOp.route, sequence);
}

int32_t VPSDKTalk::PauseTalk(int32_t sessionId) {
  // The session is marked paused whatever Post returns, so a result of -1 does not mean that it
  // still plays.
  SetSessionStatus(VPSDK_MEDIA_TYPE_TALK, sessionId, MEDIA_SESS_STATUS_PAUSED);
  return Post<TalkOp::PauseTalk>({}, Set(&PauseTalkMsg::m_sessionId, sessionId));
}

// The session plays again before the login test (the row's): a resume
// refused for a lost login still lets a late SETUP answer go on to PLAY.
int32_t VPSDKTalk::ResumeTalk(int32_t sessionId) {
  SetSessionStatus(VPSDK_MEDIA_TYPE_TALK, sessionId, MEDIA_SESS_STATUS_ACTIVE);
  return Post<TalkOp::ResumeTalk>({}, Set(&ResumeTalkMsg::m_sessionId, sessionId));
}

int32_t VPSDKTalk::GetAudioSendFunc(VPSDKAudioSendFunc* func, tagAudioUserParam* param) {
  // Comes first, so with a null param the function pointer is not written either, although 0 is
  // returned.
  if (param == nullptr) return 0;
  VPSDKModule* transit = m_pSdkEntity->GetTransitModule();
  // The cast gives null both for a null transit and for a module that does not implement
  // IMediaSessionControl. Either way the caller gets SendNowhere, a function it can call without a
  // null test.
  auto* sessions = dynamic_cast<IMediaSessionControl*>(transit);
  if (func) *func = sessions ? sessions->AudioSendFunc() : &SendNowhere;
  // Depends on the module alone, not on the cast; without a transit module the field keeps the
  // caller's value.
  if (transit) param->transit = transit;
  return 0;
}

int32_t VPSDKTalk::SaveTalkFileInfo(const TalkRecordInfo* record) {
  // The filler copies the whole record through the pointer, so it must not run for a null record;
  // that is why record stands in the braces.
  return Post<TalkOp::SaveTalkFileInfo>({record}, [record](SaveTalkFileInfoMsg& b) { b.m_record = *record; });
}

int32_t VPSDKTalk::QueryTalkFileInfo(int64_t startTime, int64_t endTime, const char* channelId, const char* alarmId) {
  using B = QueryTalkFileInfoMsg;
  return Post<TalkOp::QueryTalkFileInfo>({}, Set(&B::m_startTime, startTime),
                                         Set(&B::m_endTime, endTime), Set(&B::m_channelId, channelId),
                                         Set(&B::m_alarmId, alarmId));
}

int32_t VPSDKTalk::StartBroadcast(const char* jsonText, VPSDKMediaCallback callback, void* user) {
  using B = StartBroadcastMsg;
  return Post<TalkOp::StartBroadcast>({jsonText}, Set(&B::m_text, jsonText), [callback, user](B& b) {
    b.m_mediaCallback = callback;
    b.m_userData = user;
  });
}

// The broadcast closes before the login test (the row's), as a talk's stop:
// nothing more of it reaches the caller even when the stop cannot be sent.
int32_t VPSDKTalk::StopBroadcast(const char* jsonText, int32_t sessionId) {
  // Refused before the status change, so a null text leaves the broadcast open.
  if (jsonText == nullptr) return -1;
  SetSessionStatus(VPSDK_MEDIA_TYPE_BROADCAST, sessionId, MEDIA_SESS_STATUS_CLOSING);
  using B = StopBroadcastMsg;
  return Post<TalkOp::StopBroadcast>({}, Set(&B::m_text, jsonText), Set(&B::m_sessionId, sessionId));
}

}  // namespace VPSdk
