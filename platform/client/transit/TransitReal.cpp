// The real-time video road of the transit module: open (plain and Ex),
// the platform's answer, SETUP and PLAY answers, close, pause and resume,
// and stream addresses.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

// Passed to CheckChannelRight by EnterOpenSession as the right an open asks for; a non-zero result
// there refuses the open.
constexpr int32_t kRightView = 1;

// The transport the road uses: 1 is carried interleaved like 2.
int32_t RoadTransport(int32_t transportType) { return transportType == 1 ? 2 : transportType; }

// The RTP session kind of a road transport.
int32_t UnitKind(int32_t transport) {
  // StartRtspRoad runs the caller's value through RoadTransport first, and that matters here: 1
  // becomes 2 and gives the interleaved kind, while a raw 1 would fall through to kRtpKindTcp.
  if (transport == 0) return kRtpKindUdp;
  if (transport == 2 || transport == 3) return kRtpKindInterleaved;
  return kRtpKindTcp;
}

}  // namespace

// Without an entity the module counts for itself. SendRtspCommand uses the number as the key of a
// parked request, so two commands in flight must not share one.
uint32_t TransitModule::NextSeq() { return m_entity ? m_entity->NextSequence() : ++m_localSeq; }

// Tells whether the id of an open is known to the main tree. With m_byChannel set, m_cameraId is
// looked up as a device id; otherwise it must be a channel with a rights record. Without an entity
// there is no tree, and the answer is false.
bool TransitModule::InTree(OpenVideoMsg& body) {
  if (!m_entity) return false;
  IDeviceTree& tree = m_entity->GetMainTree();
  if (body.m_byChannel) {
    int32_t type = 0;
    // The type itself is not used; what counts is that the lookup succeeds.
    return tree.GetDeviceType(body.m_cameraId, &type) == 0;
  }
  return ChannelInTree(body.m_cameraId);
}

bool TransitModule::ChannelInTree(const char* cameraId) {
  if (!m_entity) return false;
  IDeviceTree& tree = m_entity->GetMainTree();
  int64_t rights = 0;
  const int32_t unitType = tree.GetUnitTypeOfChannelId(cameraId);
  // A negative unit type means the channel was not found, and the short circuit then skips the
  // rights lookup that needs that type. The rights value is dropped: this asks whether a record
  // exists, not what it permits.
  return unitType >= 0 && tree.GetChannelRights(cameraId, unitType, &rights) == 0;
}

// ---- open

dsl::DRef<RealSession> TransitModule::EnterRealSession(OpenVideoMsg& body) {
  // The request's sequence doubles as the session id. OpenAnswer relies on this: it finds the
  // session again from the sequence in the platform's answer.
  const int32_t id = body.m_sequence;
  dsl::DRef<RealSession> s(new RealSession(id));
  s->SetListener(this);
  s->SetCallback(body.m_mediaCallback, body.m_userData);
  s->cameraId = body.m_cameraId;
  s->SetStreamType(body.m_streamType);
  s->SetTransType(body.m_transportType);
  s->SetMulticast(body.m_multicast);
  // Marks that the caller is still owed its answer by the platform leg. OpenAnswer replies with a
  // platform error only while the session is at this step.
  s->m_mediaStep = MEDIA_STEP_REQTOCMS;
  {
    // The session is filled in before it enters the map, so other threads find it complete. The
    // block ends the lock here, before the request is posted.
    dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
    m_realSessions[id] = s;
  }
  body.m_sessionId = id;
  return s;
}

// Common start of both opens. Errors found here are returned, not replied; once the request is
// posted, its result comes through OnOpenVideoResponse or OnOpenVideoResponseEx.
int32_t TransitModule::EnterOpenSession(VPSDKMessage* msg, OpenVideoMsg& body, bool rightCheck) {
  // The check comes before the session is made, so a refused open leaves nothing to remove.
  if (rightCheck && m_entity) {
    const int32_t r = m_entity->CheckChannelRight(body.m_cameraId, kRightView);
    if (r != 0) return r;
  }
  const int32_t id = body.m_sequence;
  // Must precede the Post: the answer looks the session up by its id, and one that is not found is
  // answered with kAnswerSessionGone.
  EnterRealSession(body);
  DSL_LOG_INFO("[PSDK] TransitModule::HandleOpenVideo: sessionId[%d],cameraId[%s]", id, body.m_cameraId);
  VPSDKModule* cms = Cms();
  if (!cms) {
    // Module id 0, because no RTSP module has been made for the session yet.
    DelRealSession(0, id);
    return VPSDK_RET_NO_MODULE;
  }
  msg->Post(cms, this, 0);
  return 0;
}

int32_t TransitModule::HandleOpenVideo(VPSDKMessage* msg) {
  auto* b = msg->Body<OpenVideoExMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // The right is checked here unless m_noCheck is 1 or m_byChannel is set; in the second case
  // InTree treats the id as a device, not as a channel.
  return EnterOpenSession(msg, *b, b->m_noCheck != 1 && !b->m_byChannel);
}

int32_t TransitModule::HandleOpenVideoEx(VPSDKMessage* msg) {
  auto* b = msg->Body<OpenVideoExMsgEx>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // Only the stream type is taken; transport and multicast keep their defaults.
  b->m_transportType = 1;
  // With transport 1 and no multicast, the Ex road is fixed: RoadTransport turns 1 into 2,
  // UnitKind(2) is interleaved, so no local RTP port is opened and SETUP carries port 0.
  b->m_multicast = 0;
  return EnterOpenSession(msg, *b, true);
}

// Makes and starts the RTSP module of a session, then the RTP side that fits the transport.
// Unicast UDP also gets a local port here, since SETUP has to name it. On failure the started
// module is left running and its id stays on the session; the caller must remove both, as
// StartRtspRoad does.
TransitModule::RtspLeg TransitModule::PrepareRtspLeg(MediaSession* session, const std::string& urlList,
                                                     int32_t transportType, uint8_t multicast,
                                                     const char* queueName, CRTPCommUnit* unit) {
  RtspLeg leg;
  const RtspServerCandidates servers(urlList.c_str());
  const bool ipv6 = servers.ipv6;
  leg.module = CreateRtspModule(transportType, m_dedicated, multicast);
  leg.module->SetServerAddresses(servers.hosts, servers.ports);
  leg.module->SetName(queueName);
  leg.module->Start();
  // Stored as soon as the module runs, so that the failure path and later commands can find the
  // module through the session.
  session->rtspMdlId = leg.module->GetModuleId();
  // A caller may bring its own unit; without one the session's unit is used.
  if (!unit) unit = session->Unit();
  {
    // Talk relays read the other talks' sessions under the talk lock: the
    // session is made under it too.
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    // A talk's or broadcast's session also sends the captured audio, from
    // the capture thread, while the receiver thread paces its UDP queue out:
    // it gets a real lock.
    const bool sends =
        session->MediaType() == VPSDK_MEDIA_TYPE_TALK || session->MediaType() == VPSDK_MEDIA_TYPE_BROADCAST;
    if (multicast) unit->createMulticastSession();
    else unit->createSession(UnitKind(transportType), sends ? dsl::MakeRef<CThreadMutex>().get() : nullptr);
  }
  // A multicast session has nothing to bind yet: group and port arrive with the SETUP answer, and
  // ConnectUnit opens them.
  if (multicast) return leg;
  // Interleaved media arrives on the RTSP connection itself, so the module has to know which unit
  // takes the packets.
  if (UnitKind(transportType) == kRtpKindInterleaved) leg.module->AttachRtpSession(unit);
  if (transportType != 0) return leg;
  // The wildcard address has to be of the same family as the server's, or the socket could not
  // exchange packets with it.
  const char* any = ipv6 ? "::" : "0.0.0.0";
  for (int attempt = 1; attempt <= kRtpListenAttempts; ++attempt) {
    // Each attempt asks for a port anew, since the previous one may be taken by another socket.
    // The first listen that succeeds ends the loop.
    const int32_t port = GetNextRtpPort();
    const int r = unit->rtpSession()->listen(any, port);
    if (r >= 0) {
      leg.localPort = port;
      return leg;
    }
    DSL_LOG_INFO("RTP listen failed at: %d, ret=%d\n", port, r);
    DSL_LOG_INFO("[PSDK] listen times[%d] on %s", attempt, any);
  }
  leg.result = kAnswerListenFailed;
  return leg;
}

// Builds a command from what the session has stored: URL, token, RTSP session and module id. These
// must therefore be set before the call. Pass a waiting request when the server's answer should
// complete it, or null when nobody waits. A session without a module gives -1 and sends nothing.
int32_t TransitModule::PostRtspCommand(MediaSession* session, int32_t command, int32_t localPort,
                                       VPSDKMessage* waiting, const std::string& track, int32_t mediaType,
                                       uint8_t rtspUrlFlag) {
  CRTSPClientCommMdl* mdl = GetRtspModule(session->rtspMdlId);
  if (!mdl) return -1;
  VPSDKMessagePtr cmd = NewMessage(VPSDK_CMD_RTST);
  auto* b = cmd->Body<RtstMsg>();
  if (!b) return -1;
  b->m_mediaType = mediaType;
  b->m_mediaSessId = static_cast<uint32_t>(session->SessionId());
  b->m_rtspModuleId = session->rtspMdlId;
  b->m_command = command;
  b->m_urlList = session->rtspUrl;
  b->m_token = session->token;
  b->m_localRtpPort = localPort;
  b->m_rtspSession = session->rtspSession;
  b->m_trackID = track;
  b->m_rtspUrlFlag = rtspUrlFlag;
  return SendRtspCommand(cmd.get(), session, waiting);
}

// Last step of every command built in this module's video road: it gives the command a fresh
// sequence and posts it to the session's module.
int32_t TransitModule::SendRtspCommand(VPSDKMessage* cmd, MediaSession* session, VPSDKMessage* waiting) {
  CRTSPClientCommMdl* mdl = GetRtspModule(session->rtspMdlId);
  auto* b = cmd->Body<RtstMsg>();
  if (!mdl || !b) return -1;
  b->m_sequence = static_cast<int32_t>(NextSeq());
  // Parked before the Post, because the answer may arrive on another thread at once and is matched
  // by this sequence. Parked afterwards, the request could be missed and its caller left waiting.
  if (waiting) AddWaitingMsg(b->m_sequence, waiting);
  return cmd->Post(mdl, this, 0);
}

// Takes an open from the platform's answer to the SETUP command. The plain open goes through
// PostRtspCommand; the Ex open builds its own message, as it carries a domain and perhaps a
// destination. In both cases msg is parked and is answered by the SETUP or PLAY leg.
void TransitModule::StartRtspRoad(VPSDKMessage* msg, RealSession* session, OpenVideoMsg& body,
                                  const std::string& urlList, int32_t sessionForCMS, int32_t token, bool ex) {
  const int32_t id = session->SessionId();
  const int32_t transport = RoadTransport(body.m_transportType);
  const uint8_t multicast = ex ? 0 : body.m_multicast;
  RtspLeg leg = PrepareRtspLeg(session, urlList, transport, multicast, "realRtspMdl");
  if (leg.result != 0) {
    if (sessionForCMS != 0) StopVideoOnCms(sessionForCMS);  // a gateway open has no platform stream
    // The session object outlives its removal from the map, because OpenAnswer holds a reference
    // during this call; the log line below still reads it.
    DelRealSession(session->rtspMdlId, id);
    DSL_LOG_INFO("[PSDK] TransitModule::OnOpenVideoResponse rtp listen failed : sessionId[%d],sessionForCMS[%d],"
                 "rtspMdlId[%d], RtpPort[%d]", id, sessionForCMS, session->rtspMdlId, leg.localPort);
    msg->Reply(leg.result);
    return;
  }
  // Kept so that a later close can name the platform's stream. URL and token must also be stored
  // before PostRtspCommand, which copies them from the session.
  session->sessionForCMS = sessionForCMS;
  session->rtspUrl = urlList;
  session->token = token;
  // Set before SETUP is sent. From here a second platform answer takes the duplicate branch in
  // OpenAnswer instead of starting another road.
  session->m_mediaStep = MEDIA_STEP_RTSP_SENT;
  // A port is named for unicast UDP alone. Transport 0 without multicast sends leg.localPort;
  // transport 2, or 0 with multicast, sends 0.
  const int32_t port = transport == 0 && !multicast ? leg.localPort : 0;
  auto* toDestination = ex ? msg->Body<OpenVideoExMsgEx>() : nullptr;
  if (toDestination == nullptr) {
    PostRtspCommand(session, RTSP_CMD_SETUP, port, msg, std::to_string(body.m_trackNumber));
  } else {
    // The Ex open: the device domain always, and with the destination flag
    // where the server sends the stream (the track text then ends the URL).
    VPSDKMessagePtr setup = NewMessage(VPSDK_CMD_RTST);
    auto* b = setup->Body<RtstMsg>();
    b->m_mediaType = VPSDK_MEDIA_TYPE_REAL;
    b->m_mediaSessId = static_cast<uint32_t>(id);
    b->m_rtspModuleId = session->rtspMdlId;
    b->m_command = RTSP_CMD_SETUP;
    b->m_urlList = session->rtspUrl;
    b->m_token = session->token;
    b->m_localRtpPort = port;
    b->m_trackID = std::to_string(body.m_trackNumber);
    b->m_domainId = toDestination->m_domainId;
    if (toDestination->m_destFlag) {
      b->m_destFlag = 1;
      b->m_destination = toDestination->m_destAddr;
      b->m_destPort = toDestination->m_destPort;
      // Replaces the track number set above, so this must come after it.
      b->m_trackID = toDestination->m_trackText;
      b->m_destKind = toDestination->m_destKind;
    }
    SendRtspCommand(setup.get(), session, msg);
  }
  DSL_LOG_INFO("[PSDK] TransitModule::OnOpenVideoResponse sendMsg to RtspMdl : sessionId[%d],sessionForCMS[%d],"
               "rtspMdlId[%d]", id, sessionForCMS, session->rtspMdlId);
  QueryDeviceServer(body.m_cameraId);
}

// A camera whose tree record says its device answers through a
// device-management server: the server manager learns which one serves it
// (it only records the answer); the open does not wait.
void TransitModule::QueryDeviceServer(const char* cameraId) {
  DGP::DGroupParser* tree = m_entity ? ParserOf(m_entity->GetMainTree()) : nullptr;
  DGP::EncChannelInfo record;
  // A camera without a record, or with another type code, needs no query. That is a normal
  // outcome, so nothing is logged.
  if (tree == nullptr || tree->GetChannelInfo(cameraId, &record) != 0 || record.cameraTypeCode != 1) return;
  VPSDKModule* cms = Cms();
  VPSDKMessagePtr query = NewMessage(VPSDK_CMD_QUERY_DEV_SERVER);
  auto* q = query->Body<QueryDevServerMsg>();
  if (!q || !cms || !m_entity->GetServerMgrMdl()) return;
  q->m_sequence = static_cast<int32_t>(NextSeq());
  BoundedCopy(q->m_queryId, cameraId);
  BoundedCopy(q->m_deviceId, record.deviceId.c_str());
  q->m_recordOnly = 1;
  q->m_serverType = VPSDK_SERVER_TYPE_DMS;
  // The server manager is given as the receiver of the answer in place of this module, which is
  // why nothing is parked here.
  query->Post(cms, m_entity->GetServerMgrMdl(), 0);
}

// The platform's answer to an open, plain or Ex. The caller's request comes
// back here; it is answered exactly once, on this leg or a later one.
template <class Body>
static int32_t OpenAnswer(TransitModule* self, VPSDKMessage* msg, Body& b, bool alwaysTreeCheck,
                          const std::function<void(RealSession*)>& road, const std::function<bool(Body&)>& inTree,
                          const std::function<void(int32_t)>& stopOnCms) {
  // Common to both opens, which differ in the tree check and the road they pass in. The checks run
  // in a fixed order: session gone, platform error, duplicate answer, not in tree. What passes
  // them all goes on to the road.
  const int32_t seq = b.m_sequence;
  dsl::DRef<RealSession> s = self->GetRealSession(seq);
  DSL_LOG_INFO("[PSDK] TransitModule::OnOpenVideoResponse: cameraId[%s],sequence[%d],sessionForCMS[%d], "
               "rtspUrl[%s], token[***], trackID[%d]", b.m_cameraId, seq, b.m_sessionForCMS,
               b.m_rtspUrl.c_str(), b.m_trackNumber);
  // The caller may have closed the session while the platform was still opening. A stream the
  // platform did open has to be stopped from here, as no session will do it later; with a non-zero
  // m_retVal there is none to stop.
  if (!s || s->GetStatus() == MEDIA_SESS_STATUS_CLOSING) {
    if (b.m_retVal == 0) stopOnCms(b.m_sessionForCMS);
    if (s) self->DelRealSession(s->rtspMdlId, seq);
    msg->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b.m_retVal != 0) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnOpenVideoResponse failed : sequence[%d], step[%d], retVal[%d]", seq,
                 s->m_mediaStep, b.m_retVal);
    // At a later step the caller's request belongs to the RTSP legs, so an error from the platform
    // is logged and not replied; a reply here would be a second one.
    if (s->m_mediaStep == MEDIA_STEP_REQTOCMS) {
      self->DelRealSession(s->rtspMdlId, seq);
      msg->Reply(b.m_retVal);
    }
    return 0;
  }
  if (s->m_mediaStep >= MEDIA_STEP_RTSP_SENT) {
    // A second answer for a session already on its RTSP legs: end what the
    // platform opened, but the caller has its answer coming from those legs.
    stopOnCms(b.m_sessionForCMS);
    self->DelRealSession(s->rtspMdlId, seq);
    DSL_LOG_INFO("[PSDK] TransitModule::OnOpenVideoResponse m_mediaStep > MEDIA_STEP_REQTOCMS : sessionId[%d],"
                 "sessionForCMS[%d],rtspMdlId[%d]", seq, b.m_sessionForCMS, s->rtspMdlId);
    return 0;
  }
  // A plain open with m_noCheck equal to 1 skips the tree check. The Ex open is checked whatever
  // its flag says.
  if ((alwaysTreeCheck || b.m_noCheck != 1) && !inTree(b)) {
    self->CloseMediaSession(s.get());
    msg->Reply(kAnswerNotInTree);
    return 0;
  }
  road(s.get());
  return 0;
}

int32_t TransitModule::OnOpenVideoResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<OpenVideoExMsg>();
  if (!b) return -1;
  return OpenAnswer<OpenVideoExMsg>(
      this, msg, *b, false,
      [&](RealSession* s) { StartRtspRoad(msg, s, *b, b->m_rtspUrl, b->m_sessionForCMS, b->m_token, false); },
      [this](OpenVideoExMsg& body) { return InTree(body); }, [this](int32_t cms) { StopVideoOnCms(cms); });
}

int32_t TransitModule::OnOpenVideoResponseEx(VPSDKMessage* msg) {
  auto* b = msg->Body<OpenVideoExMsgEx>();
  if (!b) return -1;
  return OpenAnswer<OpenVideoExMsgEx>(
      this, msg, *b, true,
      [&](RealSession* s) { StartRtspRoad(msg, s, *b, b->m_rtspUrl, b->m_sessionForCMS, b->m_token, true); },
      [this](OpenVideoExMsgEx& body) { return InTree(body); }, [this](int32_t cms) { StopVideoOnCms(cms); });
}

// ---- SETUP and PLAY answers

int32_t TransitModule::ConnectUnit(MediaSession* session, CRTSPClientCommMdl* mdl, RtstMsg& answer) {
  // Connects the RTP side from the transport text of the SETUP answer and returns 0 or the code to
  // reply with. It closes nothing itself: RealSetupAnswered ends the session on any non-zero code.
  CRTPCommUnit* unit = session->Unit();
  const std::string& transport = answer.m_transportText;
  if (mdl->MulticastFlag()) {
    std::string group;
    int32_t port = 0, port2 = 0;
    if (ParseDestinationPort(transport.c_str(), &group, &port, &port2) != 0) return kAnswerBadTransport;
    MulticastSession* ms = unit->multicastSession();
    // A missing multicast session counts as a failed open, so both cases leave through the branch
    // below.
    const int fd = ms ? ms->Open(group.c_str(), port) : -1;
    if (fd < 0) {
      DSL_LOG_INFO("TransitModule::OnRealSetupResponse Multicast listen failed : nRet[%d], sessionId[%d],rtspMdlId[%d],"
                   " MulticastIp[%s], MulticastPort[%d]", fd, session->SessionId(), session->rtspMdlId, group.c_str(),
                   port);
      return kAnswerListenFailed;
    }
    // Anyone may send to a multicast group, so the stream is tied to the address of the RTSP
    // server.
    ms->SetAllowedSource(mdl->ServerAddress().c_str());
    return 0;
  }
  // Nothing to connect: PrepareRtspLeg has already attached the unit to the RTSP connection.
  if (unit->kind() == kRtpKindInterleaved) return 0;
  int32_t rtp = 0, rtcp = 0;
  // The text names the server's port pair. With server_port=5000-5001, rtp is 5000 and rtcp is
  // 5001, and the unit connects to both at the server's address.
  if (ParseServerPort(transport.c_str(), &rtp, &rtcp) != 0) return kAnswerBadTransport;
  if (unit->connect(mdl->ServerAddress().c_str(), rtp, rtcp) < 0) return kAnswerUnitConnectFailed;
  return 0;
}

int32_t TransitModule::OnRealSetupResponse(VPSDKMessage* msg) { return RealSetupAnswered(msg, false); }
int32_t TransitModule::OnRealSetupResponseEx(VPSDKMessage* msg) { return RealSetupAnswered(msg, true); }

// Handles the SETUP answer: takes the parked open, connects the stream and sends PLAY. The open is
// either replied to with an error or parked again for RealPlayAnswered.
int32_t TransitModule::RealSetupAnswered(VPSDKMessage* msg, bool ex) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  VPSDKMessagePtr open;
  // Taking removes the request, so a repeated answer with the same sequence finds nothing and
  // cannot reply to the caller twice.
  if (TakeWaitingMsg(seq, &open) != 0 || !open) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnRealSetupResponse PopWaitingMsg not found: sequence[%d]", seq);
    return -1;
  }
  // The sequence belongs to the RTSP command, not to the session, so the session is found by
  // m_mediaSessId.
  dsl::DRef<RealSession> s = GetRealSession(static_cast<int32_t>(b->m_mediaSessId));
  if (!s) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnRealSetupResponse pRealSession is NULL: sequence[%d]", seq);
    open->Reply(kAnswerSessionGone);
    return 0;
  }
  CRTSPClientCommMdl* mdl = GetRtspModule(s->rtspMdlId);
  if (!mdl) {
    DSL_LOG_INFO("[PSDK] TransitModule::OnRealSetupResponse rtsp not Find: sequence[%d], RtspMdlId[%d]", seq,
                 s->rtspMdlId);
    // The stream cannot go on without its module: it ends, and the caller
    // hears so rather than waiting for an answer that never comes.
    CloseMediaSession(s.get());
    open->Reply(kAnswerSessionGone);
    return 0;
  }
  int32_t code = b->m_retVal;
  if (code == 0) {
    // Later commands for this stream, such as pause and resume, must carry the session text the
    // server gave here; PostRtspCommand reads it from the session.
    s->rtspSession = b->m_rtspSession;
    s->m_mediaStep = MEDIA_STEP_SETUP_DONE;
    code = ex ? TakeDestinationAnswer(s.get(), mdl, *b, open.get()) : ConnectUnit(s.get(), mdl, *b);
  }
  if (code != 0) {
    CloseMediaSession(s.get());
    open->Reply(code);
    DSL_LOG_INFO("TransitModule::OnRealSetupResponse Failed : sessionId[%d],cameraId[%s],result[%d]", s->SessionId(),
                 s->cameraId.c_str(), code);
    return 0;
  }
  // Receiving starts before PLAY goes out, so the first packets of the stream already have a
  // reader.
  StartRtpReceive(s->Unit());
  if (s->GetStatus() == MEDIA_SESS_STATUS_PAUSED) return 0;
  // The answer message itself is turned into the PLAY command and keeps its sequence. The open is
  // parked again under that same number, and before the Post, so that the PLAY answer finds it.
  AddWaitingMsg(seq, open.get());
  b->m_command = RTSP_CMD_PLAY;
  msg->Post(mdl, this, 0);
  DSL_LOG_INFO("TransitModule::OnRealSetupResponse sendMsg to RtspMdl : sessionId[%d],cameraId[%s],rtspMdlId[%d]",
               s->SessionId(), s->cameraId.c_str(), s->rtspMdlId);
  return 0;
}

// The Ex counterpart of ConnectUnit. Besides the ports it copies the SSRC, the source address and
// the server's RTP port into the parked open, where the caller reads them once PLAY has succeeded.
int32_t TransitModule::TakeDestinationAnswer(MediaSession* session, CRTSPClientCommMdl* mdl, RtstMsg& answer,
                                             VPSDKMessage* open) {
  int32_t rtp = 0, rtcp = 0;
  std::string ssrc, source;
  if (ParseServerPortSsrcSource(answer.m_transportText.c_str(), &rtp, &rtcp, &ssrc, &source) != 0)
    return kAnswerBadTransport;
  if (auto* body = open->Body<OpenVideoMsg>()) {
    BoundedCopy(body->m_ssrc, ssrc.c_str());
    // The source is optional in the transport text; without it the stream is taken to come from
    // the RTSP server's own address.
    BoundedCopy(body->m_sourceAddr, (source.empty() ? mdl->ServerAddress() : source).c_str());
    body->m_serverRtpPort = rtp;
  }
  // An interleaved unit (what the Ex open uses) takes the stream, if any,
  // from the RTSP connection; any other unit connects to the server's ports.
  CRTPCommUnit* unit = session->Unit();
  if (unit->kind() != kRtpKindInterleaved && unit->connect(mdl->ServerAddress().c_str(), rtp, rtcp) < 0)
    return kAnswerUnitConnectFailed;
  return 0;
}

int32_t TransitModule::OnRealPlayResponse(VPSDKMessage* msg) { return RealPlayAnswered(msg, false); }
int32_t TransitModule::OnRealPlayResponseEx(VPSDKMessage* msg) { return RealPlayAnswered(msg, true); }

// Last leg of an open: whatever the PLAY answer says, the parked open is replied to here. The
// quiet flag of the Ex road changes the logging alone.
int32_t TransitModule::RealPlayAnswered(VPSDKMessage* msg, bool quiet) {
  auto* b = msg->Body<RtstMsg>();
  const int32_t seq = b->m_sequence;
  if (!quiet) DSL_LOG_INFO("[PSDK] TransitModule::OnRealPlayResponse Receive Response: sequence[%d]", seq);
  VPSDKMessagePtr open;
  // Finding nothing is normal here: a resume also sends PLAY but parks no request, as
  // HandlePauseResume has already replied.
  if (TakeWaitingMsg(seq, &open) != 0 || !open) return 0;
  dsl::DRef<RealSession> s = GetRealSession(static_cast<int32_t>(b->m_mediaSessId));
  if (!s) {
    if (!quiet) DSL_LOG_INFO("[PSDK] TransitModule::OnRealPlayResponse pRealSession is NULL: sequence[%d]", seq);
    open->Reply(kAnswerSessionGone);
    return 0;
  }
  if (b->m_retVal != 0) {
    if (!quiet)
      DSL_LOG_INFO("[PSDK] TransitModule::OnRealPlayResponse failed: sequence[%d], retVal[%d]", seq, b->m_retVal);
    // The server refused to play, so the session ends before the caller hears of it; no half-open
    // stream stays behind the error code.
    CloseMediaSession(s.get());
    open->Reply(b->m_retVal);
    return 0;
  }
  s->m_mediaStep = MEDIA_STEP_PLAYING;
  if (!quiet) DSL_LOG_INFO("[PSDK] TransitModule::OnRealPlayResponse succeeded and go back: sequence[%d]", seq);
  open->Reply(0);
  return 0;
}

// ---- control

int32_t TransitModule::HandleCloseVideo(VPSDKMessage* msg) {
  auto* b = msg->Body<CloseVideoExMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<RealSession> s = GetRealSession(b->m_sessionId);
  if (s) {
    // Hands the platform's stream id back in the message. It is copied before the close, while the
    // session still stands as opened.
    b->m_sessionForCMS = s->sessionForCMS;
    CloseMediaSession(s.get());
    DSL_LOG_INFO("[PSDK] TransitModule::HandleCloseVideo: sessionId[%d],sessionForCMS[%d]", s->SessionId(),
                 s->sessionForCMS);
  }
  // An unknown session is answered with 0 as well, so closing the same id twice is no error for
  // the caller.
  msg->Reply(0);
  return 0;
}

// Pause and resume differ in the RTSP command alone: resume is a PLAY on the existing session. An
// unknown session is reported through the return value, without a reply.
int32_t TransitModule::HandlePauseResume(VPSDKMessage* msg, bool pause) {
  auto* b = msg->Body<PauseVideoMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  dsl::DRef<RealSession> s = GetRealSession(b->m_sessionId);
  if (!s) {
    DSL_LOG_INFO(pause ? "[PSDK] TransitModule::HandlePauseVideo pRealSession is NULL: sessionId[%d]"
                       : "[PSDK] TransitModule::HandleResumeVideo pRealSession is NULL: sessionId[%d]",
                 b->m_sessionId);
    return kAnswerUnknownSession;
  }
  // Nothing is sent before the stream has its RTSP module.
  if (GetRtspModule(s->rtspMdlId)) PostRtspCommand(s.get(), pause ? RTSP_CMD_PAUSE : RTSP_CMD_PLAY, 0, nullptr, "");
  // The reply does not wait for the server: 0 means the request was taken, not that the stream has
  // already stopped or started.
  msg->Reply(0);
  return 0;
}

// ---- stream addresses

int32_t TransitModule::HandelGetStreamUrl(VPSDKMessage* msg) {
  auto* b = msg->Body<GetStreamUrlMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // As with an open, the sequence is the session id. This session gets no RTSP module here; it
  // ties the caller's id to the platform's stream.
  const int32_t id = b->m_sequence;
  dsl::DRef<RealSession> s(new RealSession(id));
  s->SetListener(this);
  s->cameraId = b->m_cameraId;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
    // Entered before the request is posted, so that OnGetStreamUrlResponse can find it by the same
    // sequence.
    m_realSessions[id] = s;
  }
  DSL_LOG_INFO("TransitModule::HandelGetStreamUrl: sessionId[%d],cameraId[%s]", id, b->m_cameraId);
  VPSDKModule* cms = Cms();
  if (!cms) return VPSDK_RET_NO_MODULE;
  msg->Post(cms, this, 0);
  return 0;
}

int32_t TransitModule::OnGetStreamUrlResponse(VPSDKMessage* msg) {
  auto* b = msg->Body<GetStreamUrlMsg>();
  if (!b) return -1;
  // The session keeps the platform's stream, so a close of it stops that.
  if (dsl::DRef<RealSession> s = GetRealSession(b->m_sequence)) s->sessionForCMS = b->m_sessionForCMS;
  // Replied whether or not the session was found, with the platform's own result; the caller waits
  // for this message either way.
  msg->Reply(b->m_retVal);
  return 0;
}

int32_t TransitModule::HandelCloseStreamUrl(VPSDKMessage* msg) {
  auto* b = msg->Body<CloseStreamUrlMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  // The platform knows the stream by its own id, so the caller's id is swapped before the message
  // goes on. If session 12 holds sessionForCMS 8801, the request leaves with 8801. An id without a
  // session is passed on unchanged.
  if (dsl::DRef<RealSession> s = GetRealSession(b->m_sessionId)) b->m_sessionId = s->sessionForCMS;
  DSL_LOG_INFO("TransitModule::CloseStreamUrlMsg: sessionId[%d]", b->m_sequence);
  VPSDKModule* cms = Cms();
  if (!cms) return VPSDK_RET_NO_MODULE;
  msg->Post(cms, this, 0);
  return 0;
}

}  // namespace VPSdk
