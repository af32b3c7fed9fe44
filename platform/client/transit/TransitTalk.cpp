// The talk road of the transit module: two-way audio with one device (talk)
// and one-way audio to several devices at once (broadcast). Starts go to the
// central-management client first; its answer opens one dedicated RTSP
// module per device ("talkRtspMdl"), then SETUP and PLAY. Captured audio is
// sent by SendAudioData on the caller's capture thread; received audio
// reaches the caller through the talk session. A talk in relay mode hands
// what it receives on to the other talks instead.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/PeerJson.h"

namespace VPSdk {

namespace {

// Talk type 3 asks for relay mode. HandleStartTalk turns it into 1 on the session, while the start
// message sent to the central-management client keeps 3.
constexpr int32_t kRelayTalkType = 3;
// Value for media carried in the RTSP connection. Such a leg needs no server ports, so
// OnTalkSetupResponse skips the port parsing and the connect for it.
constexpr int32_t kInterleaved = 2;

// Maps the transport named in the start answer to the one used for the RTSP leg: 1 becomes 2,
// while other values pass unchanged, so 0 stays 0 and 2 stays 2. OnStartTalkResponse puts a local
// RTP port in the SETUP for 0 alone.
int32_t TalkTransport(int32_t transportType) { return transportType == 1 ? kInterleaved : transportType; }

// An empty indentation makes jsoncpp write the whole document on one line, without added line
// breaks.
std::string Compact(const Json::Value& doc) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, doc);
}

}  // namespace

// SendAudioData reads a talk's step under the talk table's mutex on the
// caller's thread: every change of it takes the mutex too.
void TransitModule::SetTalkStep(MediaSession* s, int32_t step) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  s->m_mediaStep = step;
}

// ---- talk start

int32_t TransitModule::HandleStartTalk(VPSDKMessage* msg) {
  auto* b = msg->Body<StartTalkExMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // The request's sequence doubles as the session id. OnStartTalkResponse relies on this when it
  // looks the session up by the sequence of the answer.
  const int32_t id = b->m_sequence;
  dsl::DRef<TalkSession> s(new TalkSession(id));
  s->SetListener(this);
  s->SetCallback(b->m_mediaCallback, b->m_userData);
  s->cameraId = b->m_cameraId;
  s->audioType = b->m_audioType;
  s->talkType = b->m_talkType;
  s->audioBits = b->m_audioBits;
  s->sampleRate = b->m_sampleRate;
  // Set directly and not through SetTalkStep, because the session is not in the table yet and
  // SendAudioData cannot reach it.
  s->m_mediaStep = MEDIA_STEP_REQTOCMS;
  if (b->m_talkType == kRelayTalkType) {
    // From here on the session counts as type 1, and relaying is a property of its own, set
    // through SetRelay. Stops built from the session therefore carry 1, not 3.
    s->talkType = 1;
    s->SetRelay(this, b->m_relayToAll, b->m_relayRestricted);
  }
  {
    // The session is filled in completely before it enters the table, since SendAudioData may walk
    // the table on another thread as soon as the mutex is free.
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    m_talkSessions[id] = s;
  }
  b->m_sessionId = id;
  DSL_LOG_INFO("[PSDK] VPSDKTalk::HandleStartTalk sessionId[%d] szId[%s]", id, b->m_cameraId);
  VPSDKModule* cms = Cms();
  if (!cms) {
    // Without the central-management client no answer will come to clean up, so the session just
    // added is taken out again. The module id is 0 because no RTSP module exists at this point.
    DelTalkSession(0, id);
    return VPSDK_RET_NO_MODULE;
  }
  msg->Post(cms, this, 0);
  return 0;
}

// Releases a talk that the central-management client has granted but this side gives up. It builds
// a stop message of its own, so the start request stays free to carry the answer to the caller.
// Without a central-management client nothing is sent.
void TransitModule::StopTalkOnCms(const std::string& cameraId, int32_t talkType, int32_t sessionForCMS) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_STOP_TALK);
  auto* body = msg->Body<StopTalkExMsg>();
  if (!body) return;
  BoundedCopy(body->m_cameraId, cameraId.c_str());
  body->m_talkType = talkType;
  body->m_sessionForCMS = sessionForCMS;
  if (VPSDKModule* cms = Cms()) msg->Post(cms, nullptr, 1);
}

// Runs when the central-management client has answered a start. The checks go from a session that
// is gone, through a refusal and a step too far on, to a differing audio format and a failed leg.
// Once the answer was a success, each early exit sends StopTalkOnCms as well, or the talk would
// stay open on that side. On the good path the caller is not answered here but after PLAY.
int32_t TransitModule::OnStartTalkResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<StartTalkExMsg>();
  if (!b) return -1;
  const int32_t seq = b->m_sequence;
  DSL_LOG_INFO("[PSDK] TransitModule::OnStartTalkResponse sessionId[%d] szId[%s]", seq, b->m_cameraId);
  dsl::DRef<TalkSession> s = GetTalkSession(seq);
  // The caller may have ended the talk while the start was under way. Since the session can be
  // null here, the stop takes its camera, type and session number from the answer itself.
  if (!s || s->GetStatus() == MEDIA_SESS_STATUS_CLOSING) {
    if (b->m_retVal == 0) {
      StopTalkOnCms(b->m_cameraId, b->m_talkType, b->m_sessionForCMS);
      DSL_LOG_INFO("[PSDK] TransitModule::OnStartTalkResponse StopTalk: sequence[%d],sessionForCMS[%d]", seq,
                   b->m_sessionForCMS);
    }
    if (s) DelTalkSession(s->rtspMdlId, seq);
    msg->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b->m_retVal != 0) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartTalkResponse failed : sequence[%d], step[%d], retVal[%d]", seq,
                 s->m_mediaStep, b->m_retVal);
    DelTalkSession(s->rtspMdlId, seq);
    msg->Reply(b->m_retVal);
    return 0;
  }
  // A start that is still waiting for this answer stands at MEDIA_STEP_REQTOCMS. RTSP_SENT or a
  // later step means a SETUP already went out for the session, so no second leg is opened.
  if (s->m_mediaStep >= MEDIA_STEP_RTSP_SENT) {
    StopTalkOnCms(b->m_cameraId, b->m_talkType, b->m_sessionForCMS);
    DelTalkSession(s->rtspMdlId, seq);
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartTalkResponse m_mediaStep > MEDIA_STEP_REQTOCMS : sessionId[%d],"
                 "sessionForCMS[%d]", seq, b->m_sessionForCMS);
    msg->Reply(0);
    return 0;
  }
  // The talk type may differ; the audio format may not.
  if (b->m_answerAudioType != s->audioType || b->m_answerAudioBits != s->audioBits ||
      b->m_answerSampleRate != s->sampleRate) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartTalkResponse InnvalidParam szId[%s]", b->m_cameraId);
    // The answer may name another talk type than the session, so this stop uses the session's own.
    StopTalkOnCms(b->m_cameraId, s->talkType, b->m_sessionForCMS);
    DelTalkSession(s->rtspMdlId, seq);
    msg->Reply(kAnswerAudioDiffers);
    return 0;
  }
  const int32_t transport = TalkTransport(b->m_transportType);
  DSL_LOG_INFO("[PSDK] TransitModule::OnStartTalkResponse CreateRtspClientCommMdl");
  RtspLeg leg = PrepareRtspLeg(s.get(), b->m_rtspUrl, transport, 0, "talkRtspMdl");
  if (leg.result != 0) {
    StopTalkOnCms(b->m_cameraId, s->talkType, b->m_sessionForCMS);
    DelTalkSession(s->rtspMdlId, seq);
    DSL_LOG_INFO("[PSDK] TransitModule::RTP listen failed");
    msg->Reply(leg.result);
    return 0;
  }
  if (transport == 0) DSL_LOG_INFO("[PSDK] TransitModule::RTP listen end");
  // These fields must be set before NewTalkCommand, which copies the address and token out of the
  // session. The session number is kept for HandleStopTalk and for HandleTalkExpction, which finds
  // the talk by it.
  s->sessionForCMS = b->m_sessionForCMS;
  s->rtspUrl = b->m_rtspUrl;
  s->token = b->m_token;
  SetTalkStep(s.get(), MEDIA_STEP_RTSP_SENT);
  VPSDKMessagePtr setup = NewTalkCommand(s.get(), RTSP_CMD_SETUP, s->rtspMdlId);
  // Only transport 0 has a local port to announce; for the others the field is 0.
  setup->Body<RtstMsg>()->m_localRtpPort = transport == 0 ? leg.localPort : 0;
  // The start request goes along as the message that waits for the RTSP answer.
  // OnTalkSetupResponse takes it back with TakeWaitingMsg, and the caller is answered from there
  // or after PLAY.
  SendRtspCommand(setup.get(), s.get(), msg);
  DSL_LOG_INFO("[PSDK] TransitModule::OnStartTalkResponse sendMsg to RtspMdl : sessionId[%d],RtspMdl[%d]", seq,
               s->rtspMdlId);
  return 0;
}

// Builds an RTSP command from what the session holds at the time of the call. The session's
// address, token and RTSP session must therefore be up to date first; a broadcast sets address and
// token anew for each device. The module id is passed in separately and the caller still has to
// send the command.
VPSDKMessagePtr TransitModule::NewTalkCommand(MediaSession* s, int32_t command, int32_t rtspMdlId) {
  VPSDKMessagePtr cmd = NewMessage(VPSDK_CMD_RTST);
  auto* b = cmd->Body<RtstMsg>();
  b->m_mediaType = s->MediaType();
  b->m_mediaSessId = static_cast<uint32_t>(s->SessionId());
  b->m_rtspModuleId = rtspMdlId;
  b->m_command = command;
  b->m_urlList = s->rtspUrl;
  b->m_rtspSession = s->rtspSession;
  b->m_token = s->token;
  return cmd;
}

// ---- RTSP answers

int32_t TransitModule::OnTalkSetupResponse(VPSDKMessage* msg) {
  // Second stage of a start: takes the SETUP answer, prepares the RTP side and turns the same
  // message into the PLAY command. Talks and broadcasts both come through here, a broadcast once
  // for each device that answers.
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  VPSDKMessagePtr start;
  if (TakeWaitingMsg(seq, &start) != 0 || !start) return 0;  // purged meanwhile: dropped
  // The RTSP command has a sequence of its own, which only finds the waiting start. The session id
  // is the sequence of that start.
  dsl::DRef<TalkSession> s = GetTalkSession(start->GetInnerMsg()->m_sequence);
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnTalkSetupResponse pTalkSession is NULL: sequence[%d]", seq);
    if (start->ReturnStackTop()) start->Reply(kAnswerSessionGone);  // a failed broadcast answered already
    return 0;
  }
  int32_t mdlId = s->rtspMdlId;
  CRTPCommUnit* unit = s->Unit();
  // A broadcast has no unit of its own, so module and unit come from the target whose address the
  // answer carries. If no target matches, unit stays null and the session is closed below.
  if (auto* broadcast = dynamic_cast<BroadcastSession*>(s.get())) {
    unit = nullptr;
    for (BroadcastTargetEntry& t : broadcast->targets) {
      if (t.targetId != b->m_urlList) continue;
      mdlId = t.rtspMdlId;
      unit = t.unit.get();
    }
  }
  CRTSPClientCommMdl* mdl = GetRtspModule(mdlId);
  if (!mdl || !unit) {
    // As for a live view's SETUP: without its module (or a broadcast
    // device's) the session cannot go on; a failed broadcast may have
    // answered its caller already.
    CloseMediaSession(s.get());
    if (start->ReturnStackTop()) start->Reply(kAnswerSessionGone);
    return 0;
  }
  int32_t code = b->m_retVal;
  if (code == 0) {
    // Kept because later PAUSE and PLAY commands built by NewTalkCommand must name the RTSP
    // session the server gave out.
    s->rtspSession = b->m_rtspSession;
    SetTalkStep(s.get(), MEDIA_STEP_SETUP_DONE);
    // Outside the interleaved transport the media has its own ports, and the server names them in
    // the transport text of its SETUP answer. They must be parsed before the unit can connect to
    // them.
    if (mdl->TransportType() != kInterleaved) {
      int32_t rtp = 0, rtcp = 0;
      if (ParseServerPort(b->m_transportText.c_str(), &rtp, &rtcp) != 0) {
        code = kAnswerBadTransport;
      } else if (unit->connect(mdl->ServerAddress().c_str(), rtp, rtcp) < 0) {
        code = kAnswerUnitConnectFailed;
      }
    }
  }
  // The code is either the server's refusal or a local failure from the parsing or connecting
  // above; each of them ends the session and reaches the caller as it is.
  if (code != 0) {
    CloseMediaSession(s.get());
    start->Reply(code);
    return 0;
  }
  // Receiving starts before PLAY goes out, because the server may send media as soon as it accepts
  // PLAY.
  StartRtpReceive(unit);
  if (s->GetStatus() == MEDIA_SESS_STATUS_PAUSED) return 0;
  // TakeWaitingMsg removed the start, so it is parked again under the same sequence for
  // OnTalkPlayResponse. This comes before the post, so that the PLAY answer cannot arrive ahead of
  // it.
  AddWaitingMsg(seq, start.get());
  b->m_command = RTSP_CMD_PLAY;
  msg->Post(mdl, this, 0);
  return 0;
}

int32_t TransitModule::OnTalkPlayResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  VPSDKMessagePtr start;
  // The PLAY that resumes a paused talk is sent without a waiting message, so its answer ends
  // here; HandlePauseResumeTalk has replied to the caller already.
  if (TakeWaitingMsg(seq, &start) != 0 || !start) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnTalkPlayResponse PopWaitingMsg not found: sequence[%d]", seq);
    return 0;
  }
  dsl::DRef<TalkSession> s = GetTalkSession(start->GetInnerMsg()->m_sequence);
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnTalkPlayResponse pTalkSession is NULL: sequence[%d]", seq);
    if (start->ReturnStackTop()) start->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b->m_retVal != 0) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnTalkPlayResponse failed: sequence[%d], retVal[%d]", seq, b->m_retVal);
    CloseMediaSession(s.get());
    start->Reply(b->m_retVal);
    return 0;
  }
  // The type of the waiting start tells the two kinds apart: a plain talk has no StartBroadcastMsg
  // body and is complete with this one PLAY answer.
  auto* broadcast = start->Body<StartBroadcastMsg>();
  if (!broadcast) {
    SetTalkStep(s.get(), MEDIA_STEP_PLAYING);
    start->Reply(0);
    return 0;
  }
  // The flags live in the start message, which the commands of all devices share, so they add up
  // from answer to answer. With three devices, the first two answers each leave a flag unset and
  // all ends false; the third makes it true and the caller gets its single 0.
  bool all = true;
  for (auto& [url, stream] : broadcast->m_streams) {
    if (url == b->m_urlList) stream.flag = true;
    all = all && stream.flag;
  }
  if (all) {
    // SendAudioData skips a broadcast below this step, so no device hears audio before the last
    // one has accepted PLAY.
    SetTalkStep(s.get(), MEDIA_STEP_BROADCAST_ALL);
    start->Reply(0);
  }
  return 0;
}

int32_t TransitModule::OnTalkPauseResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  // No start waits for a pause, so the session is found by m_mediaSessId, which NewTalkCommand
  // filled with the session id.
  if (dsl::DRef<TalkSession> s = GetTalkSession(static_cast<int32_t>(b->m_mediaSessId))) {
    s->SetStatus(MEDIA_SESS_STATUS_PAUSED);
  }
  return 0;
}

// ---- talk control

int32_t TransitModule::HandleStopTalk(VPSDKMessage* msg) {
  auto* b = msg->Body<StopTalkExMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<TalkSession> s = GetTalkSession(b->m_sessionId);
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::HandleStopTalk pTalkSession is NULL: sessionId[%d]", b->m_sessionId);
    return kAnswerUnknownSession;
  }
  // The request names just the session; the remaining fields are completed from it. The reference
  // in s keeps the session readable for the log after CloseMediaSession.
  b->m_sessionForCMS = s->sessionForCMS;
  b->m_talkType = s->talkType;
  BoundedCopy(b->m_cameraId, s->cameraId.c_str());
  CloseMediaSession(s.get());
  DSL_LOG_INFO("[PSDK] TransitModule::HandleStopTalk: sessionId[%d],sessionForCMS[%d]", b->m_sessionId,
               s->sessionForCMS);
  AnswerAfterStopPause(msg);
  return 0;
}

// The device side needs a moment after the stop before it takes a new talk;
// the worker does not wait for it: a one-shot timer answers instead.
void TransitModule::AnswerAfterStopPause(VPSDKMessage* msg) {
  // Without an entity, or when no timer can be set, the caller is answered at once and the pause
  // is skipped, so the request is not left open.
  if (!m_entity) {
    msg->Reply(0);
    return;
  }
  // Held across SetTimer and the store, because the timer may fire on another thread before its id
  // is in the map. OnTalkStopTimer then waits for the mutex instead of missing the entry.
  std::lock_guard<std::mutex> lock(m_stopTimerMutex);
  const int id = m_entity->SetTimer(static_cast<dsl::DTimerHandler*>(this), kTalkStopPauseMs);
  if (id < 0) {
    msg->Reply(0);
    return;
  }
  // The map's reference keeps the request alive after the handler has returned.
  m_stopTimers[id] = VPSDKMessagePtr(msg);
}

// Returns false for a timer id that is not a pending stop, so the caller can tell it was not
// handled here. The entry is removed under the mutex, which means a second firing finds nothing,
// and the reply is made after the mutex is released.
bool TransitModule::OnTalkStopTimer(int timerId) {
  VPSDKMessagePtr stop;
  {
    std::lock_guard<std::mutex> lock(m_stopTimerMutex);
    auto it = m_stopTimers.find(timerId);
    if (it == m_stopTimers.end()) return false;
    stop = std::move(it->second);
    m_stopTimers.erase(it);
  }
  // Killing the timer on its first firing is what makes it one-shot.
  if (m_entity) m_entity->KillTimer(timerId);
  stop->Reply(0);
  return true;
}

int32_t TransitModule::HandlePauseResumeTalk(VPSDKMessage* msg, bool pause) {
  auto* b = msg->Body<PauseTalkMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<TalkSession> s = GetTalkSession(b->m_sessionId);
  if (!s) {
    DSL_LOG_INFO(pause ? "[PSDK] TransitModule::HandlePauseTalk pTalkSession is NULL: sessionId[%d]"
                       : "[PSDK] TransitModule::HandleResumeTalk pTalkSession is NULL: sessionId[%d]",
                 b->m_sessionId);
    return kAnswerUnknownSession;
  }
  if (!GetRtspModule(s->rtspMdlId)) return kAnswerNoRtspModule;
  VPSDKMessagePtr cmd = NewTalkCommand(s.get(), pause ? RTSP_CMD_PAUSE : RTSP_CMD_PLAY, s->rtspMdlId);
  SendRtspCommand(cmd.get(), s.get(), nullptr);
  // The caller hears 0 once the command has been handed over, not when the device has accepted it.
  msg->Reply(0);
  return 0;
}

// ---- broadcast

int32_t TransitModule::HandleStartBroadcast(VPSDKMessage* msg) {
  auto* b = msg->Body<StartBroadcastMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  const int32_t id = b->m_sequence;
  // Kept in the same table as the talks and told apart later by dynamic_cast. It needs
  // DelBroadcastSession for its removal, since it has one RTSP module per device.
  dsl::DRef<TalkSession> s(new BroadcastSession(id));
  s->SetListener(this);
  s->SetCallback(b->m_mediaCallback, b->m_userData);
  s->m_mediaStep = MEDIA_STEP_REQTOCMS;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    m_talkSessions[id] = s;
  }
  DSL_LOG_INFO("[PSDK] VPSDKTalk::HandleStartBroadcast sessionId[%d]", id);
  VPSDKModule* cms = Cms();
  if (!cms) {
    DelBroadcastSession(id);
    return VPSDK_RET_NO_MODULE;
  }
  msg->Post(cms, this, 0);
  return 0;
}

int32_t TransitModule::OnStartBroadcastResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<StartBroadcastMsg>();
  if (!b) return -1;
  const int32_t seq = b->m_sequence;
  DSL_LOG_INFO("[PSDK] TransitModule::OnStartBroadcastResponse sessionId[%d]", seq);
  dsl::DRef<TalkSession> found = GetTalkSession(seq);
  // The raw pointer is valid as long as found holds its reference. A missing session and one that
  // is no broadcast both give null here.
  auto* s = dynamic_cast<BroadcastSession*>(found.get());
  if (!s || s->GetStatus() == MEDIA_SESS_STATUS_CLOSING) {
    DSL_LOG_INFO(s ? "[PSDK] TransitModule::OnStartBroadcastResponse DelTalkSession: sequence[%d]"
                   : "[PSDK] TransitModule::OnStartBroadcastResponse DelTalkSession Session is NULL: sequence[%d]",
                 seq);
    if (s) DelBroadcastSession(seq);
    msg->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b->m_retVal != 0 || s->m_mediaStep >= MEDIA_STEP_RTSP_SENT) {
    if (b->m_retVal == 0) {
      DSL_LOG_INFO("[PSDK] TransitModule::OnStartBroadcastResponse m_mediaStep > MEDIA_STEP_REQTOCMS : "
                   "sessionId[%d]", seq);
    }
    DelBroadcastSession(seq);
    msg->Reply(b->m_retVal);
    return 0;
  }
  if (b->m_streams.empty()) {
    // No device got an address: nothing will play, so the caller must not
    // be left holding a broadcast that does not exist.
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartBroadcastResponse no stream: sessionId[%d]", seq);
    DelBroadcastSession(seq);
    msg->Reply(kAnswerNoBroadcastDevice);
    return 0;
  }
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    // Each entry is device, channel and session as text, in the order HandleStopBroadcast reads
    // them. Device A on channel 2 with session 31 becomes A, 2, 31.
    s->targetDescriptions.clear();
    for (const BroadcastTarget& t : b->m_targets)
      s->targetDescriptions.push_back({t.devId, std::to_string(t.channelId), std::to_string(t.sessionId)});
  }
  // One pass per device. Address, module id, session number and token of the session are
  // overwritten each time, because NewTalkCommand and the sending read them from there; after the
  // loop they belong to the last device. What must last per device is kept in its target.
  for (auto& [url, stream] : b->m_streams) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartBroadcastResponse CreateRtspClientCommMdl");
    BroadcastTargetEntry target;
    target.targetId = url;
    target.unit = std::make_unique<CRTPCommUnit>(seq, s);
    s->rtspUrl = url;
    RtspLeg leg = PrepareRtspLeg(s, url, kInterleaved, 0, "talkRtspMdl", target.unit.get());
    target.rtspMdlId = leg.module->GetModuleId();
    s->rtspMdlId = target.rtspMdlId;
    s->sessionForCMS = stream.sessionForCMS;
    s->token = stream.token;
    SetTalkStep(s, MEDIA_STEP_RTSP_SENT);
    {
      // The target has to be in the list before the SETUP goes out, as OnTalkSetupResponse looks
      // for it by address. The mutex is needed because SendAudioData walks the same list.
      dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
      s->targets.push_back(std::move(target));
    }
    VPSDKMessagePtr setup = NewTalkCommand(s, RTSP_CMD_SETUP, s->rtspMdlId);
    // Every device's SETUP carries the same start request; OnTalkPlayResponse answers it when all
    // devices play.
    SendRtspCommand(setup.get(), s, msg);
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartBroadcastResponse sendMsg to RtspMdl : sessionId[%d],RtspMdl[%d]",
                 seq, s->rtspMdlId);
  }
  return 0;
}

// Completes the caller's JSON with the session number of each listed device and hands it on. The
// broadcast itself stays in the table until OnStopBroadcastResponse.
int32_t TransitModule::HandleStopBroadcast(VPSDKMessage* msg) {
  auto* b = msg->Body<StopBroadcastMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  Json::Value doc;
  if (!cfl::parsePeerJson(b->m_text, doc) || !doc.isObject()) return kAnswerBadJson;
  dsl::DRef<TalkSession> found = GetTalkSession(b->m_sessionId);
  auto* s = dynamic_cast<BroadcastSession*>(found.get());
  if (!s) return kAnswerUnknownSession;
  // jsoncpp throws when a member is asked of a value that is not an object.
  Json::Value& params = doc["params"];
  // Stands in for the list when params is neither null nor an object. It is null, hence no array,
  // and the loop is skipped. A null or absent params does become an object here, since jsoncpp's
  // operator[] adds the members it is asked for.
  Json::Value none;
  Json::Value& list = params.isNull() || params.isObject() ? params["TalkDevList"] : none;
  if (list.isArray()) {
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    for (Json::Value& element : list) {
      if (!element.isObject()) continue;
      const std::string dev = element["DevId"].isString() ? element["DevId"].asString() : "";
      // A channel that is not an integer becomes empty text, which matches no description because
      // those hold a printed number.
      const std::string channel = element["ChannelId"].isInt() ? std::to_string(element["ChannelId"].asInt()) : "";
      for (const auto& t : s->targetDescriptions) {
        // With the description A, 2, 31, the element with DevId A and ChannelId 2 gains SessionId
        // 31. An element that matches nothing keeps what the caller wrote.
        if (t.size() == 3 && t[0] == dev && t[1] == channel) element["SessionId"] = std::stoi(t[2]);
      }
    }
  }
  b->m_text = Compact(doc);
  VPSDKModule* cms = Cms();
  if (!cms) return VPSDK_RET_NO_MODULE;
  msg->Post(cms, this, 0);
  return 0;
}

int32_t TransitModule::OnStopBroadcastResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<StopBroadcastMsg>();
  if (!b) return -1;
  // The session is removed only now, after the central-management client has answered. If it has
  // gone meanwhile, that is logged and the caller still gets 0.
  if (DelBroadcastSession(b->m_sessionId) == 0) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnStopBroadcastResponse: sessionId[%d]", b->m_sessionId);
  } else {
    DSL_LOG_INFO("[PSDK] TransitModule::OnStopBroadcastResponse pTalkSession is NULL: sessionId[%d]",
                 b->m_sessionId);
  }
  msg->Reply(0);
  return 0;
}

// ---- sending

int32_t TransitModule::SendThrough(int32_t rtspMdlId, CRTPCommUnit* unit, const uint8_t* data, int32_t length) {
  CRTSPClientCommMdl* mdl = GetRtspModule(rtspMdlId);
  if (!mdl || !mdl->IsConnected()) {
    DSL_LOG_ERR("[PSDK] rtsp[%d] is null or unconnect", rtspMdlId);
    return -1;
  }
  if (unit && unit->rtpSession()) unit->rtpSession()->sendData(data, length);
  return 0;
}

int32_t TransitModule::SendAudioData(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return 0;
  // Held for the whole walk, so that the worker cannot remove a session or change its step while
  // the capture thread sends through it. A result of 0 may also mean that no session was ready.
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  for (auto& [id, s] : m_talkSessions) {
    if (auto* broadcast = dynamic_cast<BroadcastSession*>(s.get())) {
      if (broadcast->m_mediaStep != MEDIA_STEP_BROADCAST_ALL) continue;
      for (BroadcastTargetEntry& t : broadcast->targets) {
        if (SendThrough(t.rtspMdlId, t.unit.get(), data, length) != 0) return -1;
      }
      continue;
    }
    if (s->m_mediaStep != MEDIA_STEP_PLAYING) continue;
    if (SendThrough(s->rtspMdlId, s->Unit(), data, length) != 0) return -1;
  }
  return 0;
}

// ---- notices

int32_t TransitModule::HandleTalkExpction(VPSDKMessage* msg) {
  auto* body = msg->Body<TalkExpctionMsg>();
  dsl::DRef<TalkSession> found;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    for (auto& [id, s] : m_talkSessions) {
      // The media type is checked as well because a broadcast also stores a sessionForCMS, that of
      // its last device.
      if (s->MediaType() == VPSDK_MEDIA_TYPE_TALK && s->sessionForCMS == body->m_sessionId) {
        found = s;
        break;
      }
    }
  }
  if (!found) return 0;
  // Done outside the mutex; found holds a reference, so the fields copied below remain readable
  // after the close.
  CloseMediaSession(found.get());
  BoundedCopy(body->m_cameraId, found->cameraId.c_str());
  body->m_sessionId = found->SessionId();
  body->m_talkType = found->talkType;
  // As for a talk ended with its media server: the session travels as the
  // notice's sequence, so the caller's event names the talk that ended.
  body->m_sequence = found->SessionId();
  PostToCallback(msg);
  return 0;
}

// ---- relay

void TransitModule::PushRelayPacket(int32_t sessionId, CRTPPacket* packet) {
  if (!packet) return;
  dsl::DAutoLock<dsl::DMutex> lock(m_relayMutex);
  // The stored reference keeps the packet in use until it is popped or cleared. The first packet
  // of a talk creates its queue.
  m_relayQueues[sessionId].push_back(RtpPacketRef(packet));
}

RtpPacketRef TransitModule::PopRelayPacket(int32_t sessionId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_relayMutex);
  auto it = m_relayQueues.find(sessionId);
  if (it == m_relayQueues.end() || it->second.empty()) return RtpPacketRef();
  RtpPacketRef first = std::move(it->second.front());
  it->second.pop_front();
  return first;
}

void TransitModule::ClearRelayPackets(int32_t sessionId) {
  // Locals are destroyed in reverse order, so this list must stay declared above the lock; below
  // it, the packets would be released with the mutex still held.
  std::list<RtpPacketRef> gone;  // released after the mutex
  dsl::DAutoLock<dsl::DMutex> lock(m_relayMutex);
  auto it = m_relayQueues.find(sessionId);
  if (it == m_relayQueues.end()) return;
  gone.swap(it->second);
  m_relayQueues.erase(it);
}

// Posts the notice to this module itself, so the sending is done by HandleNotifyMediaTalk as a
// message and not inside the call that received the packet.
void TransitModule::PostNotifyMediaTalk(int32_t sessionId) {
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_NOTIFY_MEDIA_TALK);
  if (auto* n = notice->Body<NotifyMediaTalkMsg>()) n->m_talkSession = sessionId;
  notice->Post(this, nullptr, 1);
}

// The notice names the talk that received something, and the packet is taken from another one. If
// talks 4 and 7 both relay and 7 gives notice, 4 is picked, and its oldest packet goes to every
// other talk with an RTP session, 7 included. Returns -1 when no other talk relays or its queue is
// empty.
int32_t TransitModule::HandleNotifyMediaTalk(VPSDKMessage* msg) {
  auto* n = msg->Body<NotifyMediaTalkMsg>();
  if (!n) return -1;
  // The first other talk in relay mode that relays, and its oldest packet.
  int32_t picked = -1;
  int32_t pickedMdl = 0;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    for (auto& [id, s] : m_talkSessions) {
      if (id == n->m_talkSession || !s->Relays() || !s->Unit() || !s->Unit()->rtpSession()) continue;
      picked = id;
      pickedMdl = s->rtspMdlId;
      break;
    }
  }
  if (picked < 0) return -1;
  // Popped after the talk mutex is released, so the relay mutex is not taken inside it. The local
  // reference keeps the payload valid until the sends are done.
  RtpPacketRef packet = PopRelayPacket(picked);
  if (!packet) return -1;
  CRTSPClientCommMdl* mdl = GetRtspModule(pickedMdl);
  if (!mdl || !mdl->IsConnected()) return 0;
  int32_t len = 0;
  const uint8_t* payload = packet->payload(&len);
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  for (auto& [id, s] : m_talkSessions) {
    if (id == picked || s->MediaType() != VPSDK_MEDIA_TYPE_TALK || !s->Unit() || !s->Unit()->rtpSession()) continue;
    s->Unit()->rtpSession()->sendData(payload, len);
  }
  return 0;
}

// Sends one packet straight to other talks. With restricted at 1 it goes to all of them if toAll
// is 1 and to none otherwise; with restricted at 0 it goes to the first other talk found, whatever
// toAll says.
void TransitModule::RelayToOtherTalks(uint8_t toAll, int32_t sessionId, CRTPPacket* packet, uint8_t restricted) {
  if (!packet || (restricted == 1 && toAll != 1)) return;
  int32_t len = 0;
  const uint8_t* payload = packet->payload(&len);
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  for (auto& [id, s] : m_talkSessions) {
    if (id == sessionId || s->MediaType() != VPSDK_MEDIA_TYPE_TALK || !s->Unit() || !s->Unit()->rtpSession()) continue;
    s->Unit()->rtpSession()->sendData(payload, len);
    if (restricted == 0) return;  // the first other talk only
  }
}

}  // namespace VPSdk
