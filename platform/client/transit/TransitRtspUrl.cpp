// A given RTSP address played by the transit module: the caller names the
// address, its token and a play id; the stream is set up interleaved in its
// own RTSP connection, without asking the platform first, and ends when the
// caller tears the play id down (or closes the session like any stream).
// Both requests are handed on to the central-management client afterwards,
// which answers the platform's push of the address under the play id; the
// caller hears what it answered, and a play the central-management client
// refuses ends its stream again.
#include <string>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

constexpr int32_t kPlayedStreamType = 1;
constexpr int32_t kPlayedTransport = 1;    // the session's word: interleaved
constexpr int32_t kRoadTransport = 2;      // carried in the RTSP connection
constexpr int kPlayIdWord = 1;             // m_ids: a word passed through, then the play id

}  // namespace

void TransitModule::ForwardToCms(VPSDKMessage* msg) {
  if (VPSDKModule* cms = Cms()) {
    msg->Post(cms, this, 0);
    return;
  }
  msg->Reply(VPSDK_RET_NO_MODULE);
}

int32_t TransitModule::OnPlayRtspUrlAnswered(VPSDKMessage* msg) {
  auto* b = msg->Body<PlayRtspUrlMsg>();
  if (!b) return -1;
  if (b->m_retVal != 0) {
    DSL_LOG_INFO("[PSDK] TransitModule: the played address of play id %d refused [%d]", b->m_ids[kPlayIdWord],
                 b->m_retVal);
    if (dsl::DRef<RealSession> s = GetRealSession(b->m_sessionId)) CloseMediaSession(s.get());
    ForgetPlayId(msg);
  }
  msg->Reply(b->m_retVal);
  return 0;
}

void TransitModule::ForgetPlayId(VPSDKMessage* request) {
  if (auto* b = request->Body<PlayRtspUrlMsg>()) m_playIds.erase(b->m_ids[kPlayIdWord]);
}

int32_t TransitModule::HandlePlayRtspUrl(VPSDKMessage* msg) {
  auto* b = msg->Body<PlayRtspUrlMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  const int32_t id = b->m_sequence;
  dsl::DRef<RealSession> s(new RealSession(id));
  s->SetListener(this);
  s->SetCallback(b->m_mediaCallback, b->m_userData);
  s->SetStreamType(kPlayedStreamType);
  s->SetTransType(kPlayedTransport);
  s->m_mediaStep = MEDIA_STEP_REQTOCMS;
  b->m_sessionId = id;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
    m_realSessions[id] = s;
  }
  m_playIds[b->m_ids[kPlayIdWord]] = id;
  const std::string url = b->m_url;
  PrepareRtspLeg(s.get(), url, kRoadTransport, 0, "realRtspMdl");  // no local port for this transport
  s->rtspUrl = url;
  s->token = b->m_token;
  s->m_mediaStep = MEDIA_STEP_RTSP_SENT;
  DSL_LOG_INFO("[PSDK] TransitModule::HandlePlayRtspUrl: sessionId[%d],playId[%d],rtspMdlId[%d]", id,
               b->m_ids[kPlayIdWord], s->rtspMdlId);
  PostRtspCommand(s.get(), RTSP_CMD_SETUP, 0, msg, "", VPSDK_MEDIA_TYPE_REAL, 1);
  return 0;
}

int32_t TransitModule::OnRtspUrlSetupResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  VPSDKMessagePtr play;
  if (TakeWaitingMsg(seq, &play) != 0 || !play) return 0;
  dsl::DRef<RealSession> s = GetRealSession(static_cast<int32_t>(b->m_mediaSessId));
  if (!s) {
    ForgetPlayId(play.get());
    play->Reply(kAnswerSessionGone);
    return 0;
  }
  CRTSPClientCommMdl* mdl = GetRtspModule(s->rtspMdlId);
  if (!mdl) {
    // The stream cannot go on without its module: it ends, and the caller
    // hears so rather than waiting for an answer that never comes.
    CloseMediaSession(s.get());
    ForgetPlayId(play.get());
    play->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b->m_retVal != 0) {
    DSL_LOG_INFO("TransitModule::OnRtspUrlSetupResponse Failed : sessionId[%d],result[%d]", s->SessionId(),
                 b->m_retVal);
    CloseMediaSession(s.get());
    ForgetPlayId(play.get());
    play->Reply(b->m_retVal);
    return 0;
  }
  s->rtspSession = b->m_rtspSession;
  s->m_mediaStep = MEDIA_STEP_SETUP_DONE;
  StartRtpReceive(s->Unit());
  if (s->GetStatus() == MEDIA_SESS_STATUS_PAUSED) return 0;
  AddWaitingMsg(seq, play.get());
  b->m_command = RTSP_CMD_PLAY;
  msg->Post(mdl, this, 0);
  return 0;
}

int32_t TransitModule::OnRtspUrlPlayResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  VPSDKMessagePtr play;
  if (TakeWaitingMsg(seq, &play) != 0 || !play) return 0;
  dsl::DRef<RealSession> s = GetRealSession(static_cast<int32_t>(b->m_mediaSessId));
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnRealPlayResponse pRealSession is NULL: sequence[%d]", seq);
    ForgetPlayId(play.get());
    play->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b->m_retVal != 0) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnRealPlayResponse failed: sequence[%d], retVal[%d]", seq, b->m_retVal);
    CloseMediaSession(s.get());
    ForgetPlayId(play.get());
    play->Reply(b->m_retVal);
    return 0;
  }
  s->m_mediaStep = MEDIA_STEP_PLAYING;
  ForwardToCms(play.get());
  return 0;
}

int32_t TransitModule::HandleTeardownRtspUrl(VPSDKMessage* msg) {
  auto* b = msg->Body<TeardownRtspUrlMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  auto it = m_playIds.find(b->m_ids[kPlayIdWord]);
  if (it != m_playIds.end()) {
    if (dsl::DRef<RealSession> s = GetRealSession(it->second)) {
      s->SetStatus(MEDIA_SESS_STATUS_CLOSING);  // nothing more reaches the callback
      StopRtpReceive(s->Unit());
      if (CRTSPClientCommMdl* mdl = GetRtspModule(s->rtspMdlId)) mdl->DetachRtpSession();
      DelRealSession(s->rtspMdlId, s->SessionId());
      DSL_LOG_INFO("[PSDK] TransitModule::HandleTeardownRtspUrl: sessionId[%d],playId[%d]", s->SessionId(),
                   it->first);
    }
    m_playIds.erase(it);
  }
  ForwardToCms(msg);
  return 0;
}

}  // namespace VPSdk
