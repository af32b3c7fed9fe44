// The playback road of the transit module: starts by file and by time (and
// their forms sent to another destination), the platform's answer, the RTSP
// SETUP, PLAY, PAUSE and OPTIONS answers, the controls (pause, resume,
// speed, seek, range, stop), the storage-server exception, the server-list
// relay and the module's timer slot.
#include <cstdio>
#include <string>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

constexpr int32_t kRightPlayback = 2;
constexpr int32_t kRightDownload = 4;
constexpr int32_t kPlayModePlayback = 1;
constexpr int32_t kPlayModeWordDownload = 2;
constexpr int32_t kRecordSourceWithSpan = 3;
constexpr float kExFileSpeed = 1.0f;

// Just mode 1 asks for the playback right (2). Any other value asks for the download right, so
// mode 2 gives 4, and so does an unset mode 0.
int32_t RightOfPlayMode(int32_t playMode) { return playMode == kPlayModePlayback ? kRightPlayback : kRightDownload; }

// The transport of a playback: 1 is carried interleaved like 2.
int32_t PlaybackTransport(int32_t transMode) { return transMode == 1 ? 2 : transMode; }

// What a start body says, whichever of the four forms it is. The answer
// fields are read after the platform filled them.
struct StartView {
  // ViewOf sets one of these two pointers for a start body and leaves both null for any other
  // message. They point into the message's body and own nothing, so a view must not outlive its
  // message.
  StartPbByFileMsg* file = nullptr;
  StartPbByTimeMsg* time = nullptr;
  bool ex = false;
  std::string urlList, trackID;
  int32_t sessionForCMS = 0;
  int32_t token = 0;
  uint8_t destFlag = 0;
  std::string destAddr, domainId;
  int32_t destPort = 0;
  int32_t destKind = 1;
  // Only the by-time Ex form overwrites this from its body; a by-file Ex start plays at 1.0.
  float speed = kExFileSpeed;
  char* ssrc = nullptr;  // the Ex answer's fields, in the body
  size_t ssrcSize = 0;
  char* sourceAddr = nullptr;
  size_t sourceSize = 0;
  int32_t* rtpPort = nullptr;

  // A template because the answer fields are read through the concrete body type, while file and
  // time point to the plain base forms. The strings are copied, so a view taken before the
  // platform's answer does not show what the answer fills in later.
  template <class B>
  void Answer(B& b) {
    urlList = b.m_urlList;
    trackID = b.m_trackID;
    sessionForCMS = b.m_sessionForCMS;
    token = b.m_token;
  }
  // Marks the view as the Ex form. The ssrc, source and port are kept as pointers, not copies, so
  // that the SETUP answer can write them into the body that goes back to the caller.
  template <class B>
  void Destination(B& b) {
    ex = true;
    destFlag = b.m_destFlag;
    destAddr = b.m_destAddr;
    destPort = b.m_destPort;
    destKind = b.m_destKind;
    ssrc = b.m_ssrc;
    // The size has to be taken here, where the member is still an array; through the char pointer
    // above, sizeof would give the size of a pointer.
    ssrcSize = sizeof b.m_ssrc;
    sourceAddr = b.m_sourceAddr;
    sourceSize = sizeof b.m_sourceAddr;
    rtpPort = &b.m_rtpPort;
  }
  // Must hold before any accessor below is called: each falls through to the time pointer when
  // file is null, and would dereference null on a foreign message.
  bool valid() const { return file || time; }
  const char* cameraId() const { return file ? file->m_cameraId : time->m_cameraId; }
  int32_t right() const { return file ? file->m_right : time->m_right; }
  int32_t sequence() const { return file ? file->m_sequence : time->m_sequence; }
  int32_t retVal() const { return file ? file->m_retVal : time->m_retVal; }
  int32_t transMode() const { return file ? file->m_transMode : time->m_transMode; }
  int32_t eSpeedMode() const { return file ? file->m_eSpeedMode : time->m_eSpeedMode; }
};

// Tries the four concrete body types in turn. Each handler builds its own view instead of keeping
// one, because the same message travels from the request through the platform's answer to the RTSP
// answers, and its fields change on the way.
StartView ViewOf(VPSDKMessage* msg) {
  StartView v;
  if (auto* b = msg->Body<StartPbByFileExMsg>()) {
    v.file = b;
    v.Answer(*b);
  } else if (auto* b = msg->Body<StartPbByFileExMsgEx>()) {
    v.file = b;
    v.Answer(*b);
    v.Destination(*b);
  } else if (auto* b = msg->Body<StartPbByTimeExMsg>()) {
    v.time = b;
    v.Answer(*b);
  } else if (auto* b = msg->Body<StartPbByTimeExMsgEx>()) {
    v.time = b;
    v.Answer(*b);
    v.Destination(*b);
    v.speed = b->m_speed;
    v.domainId = b->m_domainId;
  }
  return v;
}

// The session of a start request: callback, channel, mode and span.
template <class B>
void FillSession(PlaybackSession& s, B& b, bool ex, bool span) {
  s.SetCallback(b.m_mediaCallback, b.m_userData);
  s.cameraId = b.m_cameraId;
  s.m_mediaStep = MEDIA_STEP_REQTOCMS;
  s.playMode = b.m_playMode;
  // Without a span the session's times keep their defaults, and the SETUP later carries those.
  // By-file starts copy the span, by-time starts only when the record source is 3.
  if (span) {
    s.beginTime = b.m_beginTime;
    s.endTime = b.m_endTime;
  }
  // An Ex session keeps the defaults of these three. Its transport does not depend on transMode
  // anyway, as StartPlaybackRoad uses 2 for every Ex start.
  if (!ex) {
    s.transMode = b.m_transMode;
    s.reverse = b.m_reverse;
    s.eSpeedMode = b.m_eSpeedMode;
  }
}

}  // namespace

// ---- starts

int32_t TransitModule::HandleStartPlaybackByFile(VPSDKMessage* msg) {
  auto* b = msg->Body<StartPbByFileExMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // A request with m_right 1 passes 0 and so skips the channel right check here;
  // OnStartPlaybackResonse also skips the tree lookup for it.
  return StartPlayback(msg, b->m_right == 1 ? 0 : RightOfPlayMode(b->m_playMode));
}

int32_t TransitModule::HandleStartPlaybackByTime(VPSDKMessage* msg) {
  auto* b = msg->Body<StartPbByTimeExMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // m_pbRight makes the playback right enough whatever the mode: mode 2 with m_pbRight set checks
  // right 2 instead of 4. An m_right of 1 still overrides both and checks nothing.
  const int32_t right = b->m_pbRight ? kRightPlayback : RightOfPlayMode(b->m_playMode);
  return StartPlayback(msg, b->m_right == 1 ? 0 : right);
}

int32_t TransitModule::HandleStartPlaybackByFileEx(VPSDKMessage* msg) {
  auto* b = msg->Body<StartPbByFileExMsgEx>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // The right has to be worked out before the mode is overwritten. A request with mode 2 is
  // checked for right 4 and then goes on as mode 1; in the other order it would be checked for
  // right 2.
  const int32_t right = RightOfPlayMode(b->m_playMode);
  b->m_playMode = kPlayModePlayback;
  return StartPlayback(msg, right);
}

int32_t TransitModule::HandleStartPlaybackByTimeEx(VPSDKMessage* msg) {
  auto* b = msg->Body<StartPbByTimeExMsgEx>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  return StartPlayback(msg, RightOfPlayMode(b->m_playMode));
}

// right: the channel right to check, 0 for none.
int32_t TransitModule::StartPlayback(VPSDKMessage* msg, int32_t right) {
  StartView v = ViewOf(msg);
  if (!v.valid()) return VPSDK_RET_NULL_MESSAGE;
  // Without an entity there is nothing to ask, so the check is left out. A refusal returns before
  // a session exists, so nothing has to be undone.
  if (right != 0 && m_entity) {
    const int32_t r = m_entity->CheckChannelRight(v.cameraId(), right);
    if (r != 0) return r;
  }
  // The request's sequence doubles as the session id. The platform's answer arrives in the same
  // message, so the answer handlers find the session again through v.sequence(), and the id
  // written into the body tells the caller which session to control.
  const int32_t id = v.sequence();
  dsl::DRef<PlaybackSession> s(new PlaybackSession(id));
  s->SetListener(this);
  if (v.file) {
    FillSession(*s, *v.file, v.ex, true);
    v.file->m_sessionId = id;
  } else {
    // The span is taken over only for record source 3; for other sources the times in the request
    // do not reach the session or its SETUP.
    FillSession(*s, *v.time, v.ex, v.time->m_recordSource == kRecordSourceWithSpan);
    s->playbackKind = 1;
    v.time->m_sessionId = id;
  }
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_pbMutex);
    m_pbSessions[id] = s;  // a session under the same id is released
  }
  DSL_LOG_INFO(v.file ? "[PSDK] TransitModule::HandleStartPlaybackByFile: sessionId[%d],cameraId[%s]"
                      : "[PSDK] TransitModule::HandleStartPlaybackByTime: sessionId[%d],cameraId[%s]",
               id, v.cameraId());
  // The session is already in the table, so it has to come out again when there is nobody to send
  // the request to. No RTSP module exists yet, hence module id 0; real ids start at 1.
  VPSDKModule* cms = Cms();
  if (!cms) {
    DelPbSession(0, id);
    return VPSDK_RET_NO_MODULE;
  }
  msg->Post(cms, this, 0);
  return 0;
}

// ---- the platform's answer

int32_t TransitModule::OnStartPlaybackResonse(VPSDKMessage* msg) {
  StartView v = ViewOf(msg);
  if (!v.valid()) return -1;
  const int32_t seq = v.sequence();
  DSL_LOG_INFO("[PSDK] TransitModule::OnStartPlaybackResonse cameraId[%s] right[%d] rul[%s] sessionForCMS[%d] "
               "token[***] trackID[%s] transMode[%d] eSpeedMode[%d]",
               v.cameraId(), v.right(), v.urlList.c_str(), v.sessionForCMS, v.trackID.c_str(), v.transMode(),
               v.eSpeedMode());
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(seq);
  // The caller may have stopped the playback while the platform was still working on it. If the
  // platform agreed (retVal 0), it now holds a stream that no session here will use, so it is told
  // to end it. After a refusal there is nothing to end on its side.
  if (!s || s->GetStatus() == MEDIA_SESS_STATUS_CLOSING) {
    if (v.retVal() == 0) StopPlaybackOnCms(v.sessionForCMS);
    if (s) DelPbSession(s->rtspMdlId, seq);
    msg->Reply(kAnswerSessionGone);
    return 0;
  }
  // The platform opened nothing, so dropping the local session is enough and its code goes to the
  // caller unchanged.
  if (v.retVal() != 0) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartPlaybackResonse failed : sequence[%d], step[%d], retVal[%d]", seq,
                 s->m_mediaStep, v.retVal());
    DelPbSession(s->rtspMdlId, seq);
    msg->Reply(v.retVal());
    return 0;
  }
  if (s->m_mediaStep >= MEDIA_STEP_RTSP_SENT) {
    StopPlaybackOnCms(v.sessionForCMS);
    DelPbSession(s->rtspMdlId, seq);
    DSL_LOG_INFO("[PSDK] TransitModule::OnStartPlaybackResonse m_mediaStep > MEDIA_STEP_REQTOCMS : sessionId[%d],"
                 "sessionForCMS[%d],rtspMdlId[%d]", seq, v.sessionForCMS, s->rtspMdlId);
    msg->Reply(0);
    return 0;
  }
  // Ex starts are always looked up in the tree; plain ones are not when their m_right is 1. A
  // channel that is not found ends the start with code 8 before any RTSP module is created.
  if ((v.ex || v.right() != 1) && !ChannelInTree(v.cameraId())) {
    CloseMediaSession(s.get());
    msg->Reply(kAnswerNotInTree);
    return 0;
  }
  StartPlaybackRoad(msg, s.get(), v.ex);
  return 0;
}

// The shared handler tells the forms apart through ViewOf, so the Ex answer needs no steps of its
// own here.
int32_t TransitModule::OnStartPlaybackResonseEx(VPSDKMessage* msg) { return OnStartPlaybackResonse(msg); }

void TransitModule::StartPlaybackRoad(VPSDKMessage* msg, PlaybackSession* s, bool ex) {
  StartView v = ViewOf(msg);
  const int32_t id = s->SessionId();
  // An Ex start always uses transport 2. For a plain start, transMode 1 becomes 2 as well, while
  // transMode 0 stays 0 and is the one case below where a local RTP port goes into the SETUP.
  const int32_t transport = ex ? 2 : PlaybackTransport(s->transMode);
  RtspLeg leg = PrepareRtspLeg(s, v.urlList, transport, 0, "pbRtspMdl");
  // The platform's session id is taken from the view because the session does not hold it yet; it
  // is stored only once the leg is ready.
  if (leg.result != 0) {
    StopPlaybackOnCms(v.sessionForCMS);
    DelPbSession(s->rtspMdlId, id);
    DSL_LOG_INFO("TransitModule::OnStartPlaybackResonse rtp listen failed : sessionId[%d],sessionForCMS[%d],"
                 "rtspMdlId[%d], RtpPort[%d]", id, v.sessionForCMS, s->rtspMdlId, leg.localPort);
    msg->Reply(leg.result);
    return;
  }
  // These fields must be set before NewPlaybackCommand, which copies the address, token, track and
  // destination flag from the session into this SETUP and into every later command. The platform's
  // session id is kept for the stop, which hands it back in its body.
  s->sessionForCMS = v.sessionForCMS;
  s->rtspUrl = v.urlList;
  s->token = v.token;
  s->trackID = v.trackID;
  s->destFlag = v.ex ? 1 : 0;
  s->m_mediaStep = MEDIA_STEP_RTSP_SENT;
  VPSDKMessagePtr cmd = NewPlaybackCommand(s, RTSP_CMD_SETUP);
  auto* b = cmd->Body<RtstMsg>();
  // A SETUP opens a new RTSP session, so it carries no session id; the server's answer supplies
  // one.
  b->m_rtspSession.clear();
  // NewPlaybackCommand leaves the times out, so the commands that need a span, this SETUP and the
  // seek, set them themselves.
  b->m_beginTime = s->beginTime;
  b->m_endTime = s->endTime;
  // The SETUP carries the body's own destination flag, which may be 0 even for an Ex start,
  // whereas later commands copy the session's flag, which is 1 for every Ex start. With flag 0 no
  // address is sent and the track is cleared.
  if (ex) {
    // What goes to the destination: the body's flag, address and track.
    b->m_destFlag = v.destFlag;
    b->m_destKind = v.destKind;
    b->m_eSpeedMode = 0;
    if (v.destFlag) {
      b->m_destination = v.destAddr;
      b->m_destPort = v.destPort;
    } else {
      b->m_trackID.clear();
    }
    b->m_domainId = v.domainId;
  } else if (transport == 0) {
    b->m_localRtpPort = leg.localPort;
  }
  // The start request waits under the command's fresh sequence, not under its own, and
  // OnPlaybackSetupResponse takes it back with the sequence of the RTSP answer.
  SendRtspCommand(cmd.get(), s, msg);
  DSL_LOG_INFO("[PSDK] TransitModule::OnStartPlaybackResonse sendMsg to RtspMdl : sessionId[%d],sessionForCMS[%d],"
               "rtspMdlId[%d]", id, v.sessionForCMS, s->rtspMdlId);
}

// Builds a command from what the session holds at this moment. Times, speed, local port and the
// play-after-pause mark are not filled in, so a caller that needs them sets them afterwards; the
// sequence is given by SendRtspCommand. Before the SETUP is answered the RTSP session id is still
// empty.
VPSDKMessagePtr TransitModule::NewPlaybackCommand(PlaybackSession* s, int32_t command) {
  VPSDKMessagePtr cmd = NewMessage(VPSDK_CMD_RTST);
  auto* b = cmd->Body<RtstMsg>();
  b->m_mediaType = VPSDK_MEDIA_TYPE_PLAYBACK;
  b->m_mediaSessId = static_cast<uint32_t>(s->SessionId());
  b->m_rtspModuleId = s->rtspMdlId;
  b->m_command = command;
  b->m_urlList = s->rtspUrl;
  b->m_rtspSession = s->rtspSession;
  b->m_token = s->token;
  b->m_destFlag = s->destFlag;
  b->m_trackID = s->trackID;
  b->m_playMode = s->playMode;
  b->m_reverse = s->reverse;
  b->m_eSpeedMode = s->eSpeedMode;
  return cmd;
}

// ---- RTSP answers

int32_t TransitModule::OnPlaybackSetupResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  VPSDKMessagePtr start;
  // Two different numbers are at work: the RTSP sequence finds the waiting start request, and that
  // request's own sequence, the session id, then finds the session.
  if (TakeWaitingMsg(seq, &start) != 0 || !start) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackSetupResponse PopWaitingMsg not found: sequence[%d]", seq);
    return -1;
  }
  StartView v = ViewOf(start.get());
  dsl::DRef<PlaybackSession> s = v.valid() ? GetPlaybackSession(v.sequence()) : dsl::DRef<PlaybackSession>();
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackSetupResponse pbSession is NULL: mediaSessId[%d], sequence[%d]",
                 static_cast<int32_t>(b->m_mediaSessId), seq);
    start->Reply(kAnswerSessionGone);
    return 0;
  }
  CRTSPClientCommMdl* mdl = GetRtspModule(s->rtspMdlId);
  if (!mdl) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackSetupResponse rtsp not Find: sequence[%d], RtspMdlId[%d]", seq,
                 s->rtspMdlId);
    CloseMediaSession(s.get());  // as for a live view's SETUP
    start->Reply(kAnswerSessionGone);
    return 0;
  }
  int32_t code = b->m_retVal;
  if (code == 0) {
    // Every later command built for this session repeats this id, so it has to be stored before
    // the first of them.
    s->rtspSession = b->m_rtspSession;
    s->m_mediaStep = MEDIA_STEP_SETUP_DONE;
    if (v.ex) {
      // For an Ex start the Transport text gives the server's ports, ssrc and source. They are
      // written into the waiting request's body, where the caller finds them once the PLAY is
      // answered. A text that cannot be parsed ends the start with code 14.
      int32_t rtp = 0, rtcp = 0;
      std::string ssrc, source;
      if (ParseServerPortSsrcSource(b->m_transportText.c_str(), &rtp, &rtcp, &ssrc, &source) != 0) {
        code = kAnswerBadTransport;
      } else {
        // snprintf cuts a longer text to the array in the body and keeps it terminated.
        std::snprintf(v.ssrc, v.ssrcSize, "%s", ssrc.c_str());
        // A Transport without a source means that the server sends from the address the RTSP
        // module is connected to.
        std::snprintf(v.sourceAddr, v.sourceSize, "%s", source.empty() ? mdl->ServerAddress().c_str() : source.c_str());
        *v.rtpPort = rtp;
        // With the destination flag set, the media go to that other address, so the session's own
        // unit is not connected. With flag 0 it connects to the server's two ports, and a failure
        // gives code 13.
        if (!b->m_destFlag && s->Unit()->connect(mdl->ServerAddress().c_str(), rtp, rtcp) < 0)
          code = kAnswerUnitConnectFailed;
      }
    } else {
      // Datagrams are taken only from the server's own ports.
      code = ConnectUnit(s.get(), mdl, *b);
    }
  }
  // All failures above meet here, so the session is closed once and the caller hears the first
  // code that was set.
  if (code != 0) {
    CloseMediaSession(s.get());
    start->Reply(code);
    return 0;
  }
  // Receiving starts before the PLAY goes out, because the server may send media as soon as it has
  // handled the PLAY.
  StartRtpReceive(s->Unit());
  if (s->GetStatus() == MEDIA_SESS_STATUS_PAUSED) return 0;
  // Taking the request removed it from the waiting list. It goes back under the same sequence,
  // before the post, because the PLAY reuses this message and its sequence and
  // OnPlaybackPlayResponse looks the request up by it.
  AddWaitingMsg(seq, start.get());
  b->m_command = RTSP_CMD_PLAY;
  b->m_reverse = s->reverse;
  b->m_eSpeedMode = s->eSpeedMode;
  // A by-time Ex start plays at the speed in its body and a by-file one at 1.0. A plain start
  // leaves the message's speed as it is.
  if (v.ex) b->m_speed = v.time ? v.speed : kExFileSpeed;
  DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackSetupResponse Send Rtsp play: sequence[%d], RtspMdlId[%d], "
               "RtspSessionId[%s]", seq, s->rtspMdlId, s->rtspSession.c_str());
  msg->Post(mdl, this, 0);
  return 0;
}

int32_t TransitModule::OnPlaybackPlayResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  const auto sessionId = static_cast<int32_t>(b->m_mediaSessId);
  VPSDKMessagePtr start;
  // Finding no request is normal here: the PLAY commands of resume and speed change are sent with
  // nothing waiting, since their callers were answered at once. Only the PLAY of a start has a
  // caller to tell.
  if (TakeWaitingMsg(seq, &start) != 0 || !start) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackPlayResponse PopWaitingMsg not found: mediaSessId[%d], "
                 "sequence[%d]", sessionId, seq);
    return 0;
  }
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(sessionId);
  if (!s) {
    start->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b->m_retVal != 0) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackPlayResponse failed: sequence[%d], retVal[%d]", seq, b->m_retVal);
    CloseMediaSession(s.get());
    start->Reply(b->m_retVal);
    return 0;
  }
  // Pause and range requests are refused with code 16 until this step is reached.
  s->m_mediaStep = MEDIA_STEP_PLAYING;
  DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackPlayResponse success: mediaSessId[%d], sequence[%d]", sessionId, seq);
  start->Reply(0);
  return 0;
}

int32_t TransitModule::OnPlaybackPauseResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(static_cast<int32_t>(b->m_mediaSessId));
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackPauseResponse pbSession is NULL: sessionId[%d]",
                 static_cast<int32_t>(b->m_mediaSessId));
    return 0;
  }
  // The status was set when the PAUSE was sent; a command sent since (a PLAY
  // of a speed change while paused) has set it again, and a late answer must
  // not undo that.
  if (!b->m_playAfterPause) return 0;
  // The module may have gone between the PAUSE and its answer, and then there is nothing to send
  // the PLAY through.
  if (!GetRtspModule(s->rtspMdlId)) return kAnswerNoRtspModule;
  VPSDKMessagePtr play = NewPlaybackCommand(s.get(), RTSP_CMD_PLAY);
  auto* p = play->Body<RtstMsg>();
  // The wanted speed travelled in the PAUSE command and comes back with its answer, so the session
  // does not need to store it. For a change to 2.0 during play, HandleSetSpeedPlayback sends PAUSE
  // with speed 2.0 and the mark 1, and this PLAY then carries 2.0.
  p->m_speed = b->m_speed;
  if (b->m_playMode == kPlayModeWordDownload) p->m_playMode = kPlayModeWordDownload;
  // Back to active, so that the next speed change starts with a PAUSE again.
  s->SetStatus(MEDIA_SESS_STATUS_ACTIVE);
  DSL_LOG_INFO("[PSDK] TransitModule::OnPlaybackPauseResponse Send Rstp play: sessionId[%d], RtspMdl[%d]",
               s->SessionId(), s->rtspMdlId);
  return SendRtspCommand(play.get(), s.get(), nullptr);
}

int32_t TransitModule::OnOptionPresponse(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  VPSDKMessagePtr request;
  if (TakeWaitingMsg(seq, &request) != 0 || !request) {
    DSL_LOG_INFO("TransitModule::OnOptionPresponse PopWaitingMsg not found: mediaSessId[%d], sequence[%d]",
                 static_cast<int32_t>(b->m_mediaSessId), seq);
    return 0;
  }
  if (b->m_retVal != 0) {
    DSL_LOG_INFO("TransitModule::OnOptionPresponse failed: sequence[%d], retVal[%d]", seq, b->m_retVal);
    request->Reply(b->m_retVal);
    return 0;
  }
  // The server's range text is copied into the caller's own request, cut to 63 characters, before
  // the reply hands it back.
  if (auto* option = request->Body<OptionPlaybackMsg>()) {
    std::snprintf(option->m_range, sizeof option->m_range, "%.*s", static_cast<int>(kRangeTextMax),
                  b->m_rangeText.c_str());
  }
  request->Reply(0);
  return 0;
}

// ---- controls

int32_t TransitModule::HandleStopPlayback(VPSDKMessage* msg) {
  auto* b = msg->Body<StopPlaybackExMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(b->m_sessionId);
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::HandleStopPlayback pRealSession is NULL: sessionId[%d]", b->m_sessionId);
    return kAnswerUnknownSession;
  }
  // Filled in before the close, so the caller's answer names the platform's session. The reference
  // in s keeps the session object valid for the log line after the close.
  b->m_sessionForCMS = s->sessionForCMS;
  CloseMediaSession(s.get());
  DSL_LOG_INFO("[PSDK] TransitModule::HandleStopPlayback: sessionId[%d],sessionForCMS[%d]", s->SessionId(),
               s->sessionForCMS);
  msg->Reply(0);
  return 0;
}

int32_t TransitModule::HandlePausePlayback(VPSDKMessage* msg) {
  auto* b = msg->Body<PausePlaybackMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(b->m_sessionId);
  // A session that is still starting is refused with the same code as an unknown one, because a
  // PAUSE makes sense only after the server has accepted the PLAY.
  if (!s || s->m_mediaStep != MEDIA_STEP_PLAYING) {
    DSL_LOG_INFO("[PSDK] TransitModule::HandlePausePlayback pbSession is NULL: sessionId[%d], mediaStep[%d]",
                 b->m_sessionId, s ? s->m_mediaStep : 0);
    return kAnswerUnknownSession;
  }
  if (!GetRtspModule(s->rtspMdlId)) {
    DSL_LOG_INFO("[PSDK] TransitModule::HandlePausePlayback RtspMdl not found: MdlId[%d], sessionId is %d",
                 s->rtspMdlId, b->m_sessionId);
    return kAnswerNoRtspModule;
  }
  // The status changes when the command is sent, not when the server answers, and the caller is
  // answered right away as well. OnPlaybackPauseResponse relies on this and leaves the status
  // alone unless a PLAY has to follow.
  s->SetStatus(MEDIA_SESS_STATUS_PAUSED);
  VPSDKMessagePtr cmd = NewPlaybackCommand(s.get(), RTSP_CMD_PAUSE);
  // A request marked 2 sends the command in mode 2 for this once; the session's own mode stays as
  // it was. The other controls that take this word treat it the same way.
  if (b->m_playModeWord == kPlayModeWordDownload) cmd->Body<RtstMsg>()->m_playMode = kPlayModeWordDownload;
  SendRtspCommand(cmd.get(), s.get(), nullptr);
  msg->Reply(0);
  return 0;
}

int32_t TransitModule::HandleResumePlayback(VPSDKMessage* msg) {
  auto* b = msg->Body<ResumePlaybackMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(b->m_sessionId);
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::HandleResumePlayback pbSession is NULL: sessionId[%d]", b->m_sessionId);
    return kAnswerUnknownSession;
  }
  if (!GetRtspModule(s->rtspMdlId)) return kAnswerNoRtspModule;
  VPSDKMessagePtr cmd = NewPlaybackCommand(s.get(), RTSP_CMD_PLAY);
  auto* c = cmd->Body<RtstMsg>();
  // Resume sets the speed anew from the request, because the session does not remember the one
  // used before the pause.
  c->m_speed = b->m_speed;
  if (b->m_playModeWord == kPlayModeWordDownload) c->m_playMode = kPlayModeWordDownload;
  s->SetStatus(MEDIA_SESS_STATUS_ACTIVE);
  SendRtspCommand(cmd.get(), s.get(), nullptr);
  msg->Reply(0);
  return 0;
}

int32_t TransitModule::HandleSetSpeedPlayback(VPSDKMessage* msg) {
  auto* b = msg->Body<SetSpeedPlaybackMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(b->m_sessionId);
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::HandleSetSpeedPlayback pPlaybackSession is NULL: sessionId[%d]",
                 b->m_sessionId);
    return kAnswerUnknownSession;
  }
  if (!GetRtspModule(s->rtspMdlId)) return kAnswerNoRtspModule;
  // Any status other than active counts as paused. Such a session gets the PLAY with the new speed
  // directly, with no PAUSE before it.
  const bool paused = s->GetStatus() != MEDIA_SESS_STATUS_ACTIVE;
  // Playing: PAUSE first; its answer sends the PLAY with the new speed.
  VPSDKMessagePtr cmd = NewPlaybackCommand(s.get(), paused ? RTSP_CMD_PLAY : RTSP_CMD_PAUSE);
  auto* c = cmd->Body<RtstMsg>();
  c->m_speed = b->m_speed;
  // This mark makes OnPlaybackPauseResponse send the PLAY; without it the session would stay
  // paused after the speed change.
  c->m_playAfterPause = paused ? 0 : 1;
  if (b->m_playModeWord == kPlayModeWordDownload) c->m_playMode = kPlayModeWordDownload;
  s->SetStatus(paused ? MEDIA_SESS_STATUS_ACTIVE : MEDIA_SESS_STATUS_PAUSED);
  SendRtspCommand(cmd.get(), s.get(), nullptr);
  msg->Reply(0);
  return 0;
}

int32_t TransitModule::HandleSeekPlayback(VPSDKMessage* msg) {
  auto* b = msg->Body<SeekPlaybackMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(b->m_sessionId);
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::HandleSeekPlayback pRealSession is NULL: sessionId[%d]", b->m_sessionId);
    return kAnswerUnknownSession;
  }
  if (!GetRtspModule(s->rtspMdlId)) return kAnswerNoRtspModule;
  // A seek is a PLAY with a clock range. The new times go only into this command: the session
  // keeps the span it was started with, and its status is not touched.
  VPSDKMessagePtr cmd = NewPlaybackCommand(s.get(), RTSP_CMD_PLAY_CLOCK);
  cmd->Body<RtstMsg>()->m_beginTime = b->m_beginTime;
  cmd->Body<RtstMsg>()->m_endTime = b->m_endTime;
  SendRtspCommand(cmd.get(), s.get(), nullptr);
  msg->Reply(0);
  return 0;
}

int32_t TransitModule::HandelOptionPlayback(VPSDKMessage* msg) {
  auto* b = msg->Body<OptionPlaybackMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<PlaybackSession> s = GetPlaybackSession(b->m_sessionId);
  if (!s || s->m_mediaStep != MEDIA_STEP_PLAYING) return kAnswerUnknownSession;
  if (!GetRtspModule(s->rtspMdlId)) return kAnswerNoRtspModule;
  VPSDKMessagePtr cmd = NewPlaybackCommand(s.get(), RTSP_CMD_OPTIONS);
  // Unlike the other controls, the caller waits for the server here, because the answer carries
  // the range. The request is kept under the command's sequence until OnOptionPresponse takes it.
  return SendRtspCommand(cmd.get(), s.get(), msg) == 0 ? 0 : kAnswerNoRtspModule;
}

void TransitModule::StopPlaybackOnCms(int32_t sessionForCMS) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_STOP_PLAYBACK);
  auto* body = msg->Body<StopPlaybackExMsg>();
  if (!body) return;
  body->m_sessionForCMS = sessionForCMS;
  // Posted with no sender, so no answer comes back. Without a central-management client the notice
  // is dropped.
  if (VPSDKModule* cms = Cms()) msg->Post(cms, nullptr, 1);
}

// ---- the storage server's exception

int32_t TransitModule::HandleSSExpction(VPSDKMessage* msg) {
  auto* body = msg->Body<SSExpctionMsg>();
  if (!body) return -1;
  return EndSessionsOnServers(body->m_urlList);
}

// ---- the server-list relay: the CMS first, then the PCS

int32_t TransitModule::HandleQueryServerList(VPSDKMessage* msg) {
  auto* b = msg->Body<QueryServerListMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // The same message is posted twice and answered to the same handler, so the stage in its body
  // tells the two answers apart. It is reset here because the handler acts on whatever value it
  // finds.
  b->m_relayStage = 0;
  VPSDKModule* cms = Cms();
  if (!cms) return VPSDK_RET_NO_MODULE;
  msg->Post(cms, this, 0);
  return 0;
}

int32_t TransitModule::OnQueryServerListResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<QueryServerListMsg>();
  if (!b) return -1;
  if (b->m_relayStage == 0) {
    // A refusal by the first server ends the relay, and the second one is not asked.
    if (b->m_retVal != 0) {
      msg->Reply(b->m_retVal);
      return 0;
    }
    // The stage has to be raised before the post, or the second answer would be read as the first
    // and the message sent round again. In order: stage 0 goes to the CMS, its answer sets 1 and
    // goes to the PCS, and the answer to that replies to the caller.
    b->m_relayStage = 1;
    VPSDKModule* pcs = m_pcsTarget ? m_pcsTarget : (m_entity ? m_entity->GetPCSClientMdl() : nullptr);
    if (pcs) {
      msg->Post(pcs, this, 0);
      return 0;
    }
    msg->Reply(0);  // no PCS client: the CMS's list is the answer
    return 0;
  }
  // The caller hears 0 at this stage whatever return value the body holds, since the first server
  // has already accepted the request.
  if (b->m_relayStage == 1) msg->Reply(0);
  return 0;
}

// ---- timer slot

void TransitModule::OnTimer(int timerId) {
  // The pauses after a talk's stop use timers of their own on this same handler, so they are
  // sorted out first.
  if (OnTalkStopTimer(timerId)) return;
  // -1 stands for no timer, so it must not count as a match even when the given id is -1 too.
  if (timerId != m_timerId || m_timerId == -1) return;
  // The check is posted to the module itself, so it runs on the worker along with the other
  // handlers and not inside the timer call.
  VPSDKMessagePtr check = NewMessage(VPSDK_CMD_CHECK_HB);
  check->Post(this, nullptr, 1);
}

}  // namespace VPSdk
