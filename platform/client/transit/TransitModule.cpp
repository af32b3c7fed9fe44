#include "platform/client/transit/TransitModule.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <cstdio>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/core/VPSDKPtz.h"
#include "platform/client/core/VPSDKTalk.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

// ---- process-wide counters

namespace {
std::mutex g_portMutex;
int32_t g_nextRtpPort = kFirstRtpPort;  // guarded by g_portMutex
std::atomic<int32_t> g_rtspModuleCounter{0};
}  // namespace

int32_t GetNextRtpPort() {
  std::lock_guard<std::mutex> lock(g_portMutex);
  const int32_t port = g_nextRtpPort;
  g_nextRtpPort = port + 2 > kLastRtpPortLimit ? kFirstRtpPort : port + 2;
  return port;
}

void ResetRtpPortForTest(int32_t next) {
  std::lock_guard<std::mutex> lock(g_portMutex);
  g_nextRtpPort = next;
}

int32_t NextRtspModuleId() { return g_rtspModuleCounter.fetch_add(1) + 1; }

void RegisterTransitModule(const TransitConfig& config) {
  RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, [config](VPSDKEntityImpl* entity, dsl::DNetEngine*, int32_t) {
    return VPSDKModulePtr(new TransitModule(entity, config));
  });
  RegisterRealFacade();
  RegisterTalkFacade();
  RegisterPlaybackFacade();
  RegisterPtzFacade();
  RegisterAlarmFacade();
  // The packet pools serve every entity's transit; the last entity's
  // departure ends them, the RTP pool first.
  RegisterLastEntityRelease("rtp packet pools", [] {
    CRTPPacketPool::DestroyInstance();
    CRTCPPacketPool::DestroyInstance();
  });
}

// ---- construction

TransitModule::TransitModule(VPSDKEntityImpl* entity, const TransitConfig& config)
    : VPSDKModule(VPSDK_MODULE_KIND_TRANSIT, entity), m_config(config) {
  SetName("transitMdl");
  m_tcpServer = std::make_unique<CRTPServerBase>(new CThreadMutex(), CRTPServerBase::kTcp);
  m_udpServer = std::make_unique<CRTPServerBase>(new CThreadMutex(), CRTPServerBase::kUdp);
  m_tcpThread = std::make_unique<CRTPThread>(m_tcpServer.get());
  m_udpThread = std::make_unique<CRTPThread>(m_udpServer.get());
  m_multicastServer = std::make_unique<MulticastServerbase>();
  m_multicastThread = std::make_unique<MulticastThread>(m_multicastServer.get());
}

TransitModule::~TransitModule() {
  Stop();
  m_tcpThread.reset();
  m_udpThread.reset();
  m_multicastThread.reset();
  if (m_timerId != -1 && m_entity) m_entity->KillTimer(m_timerId);
  m_timerId = -1;
}

int TransitModule::Start() {
  m_tcpThread->Start("rtpTcp");
  m_udpThread->Start("rtpUdp");
  m_multicastThread->Start("rtpMulticast");
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_rtspMutex);
    for (auto& [id, mdl] : m_rtspModules) mdl->Start();
  }
  return VPSDKModule::Start();
}

void TransitModule::Stop() {
  m_tcpThread->Stop();
  m_udpThread->Stop();
  m_multicastThread->Stop();
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_rtspMutex);
    for (auto& [id, mdl] : m_rtspModules) mdl->Stop();
    m_rtspModules.clear();
  }
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
    for (auto& [id, s] : m_realSessions) StopRtpReceive(s->Unit());
    m_realSessions.clear();
  }
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_pbMutex);
    for (auto& [id, s] : m_pbSessions) StopRtpReceive(s->Unit());
    m_pbSessions.clear();
  }
  Table<TalkSession> talks;  // released after the mutex, which relay threads may be waiting for
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    std::vector<int32_t> broadcasts;
    for (auto& [id, s] : m_talkSessions) {
      if (s->MediaType() == VPSDK_MEDIA_TYPE_BROADCAST)
        broadcasts.push_back(id);
      else
        StopRtpReceive(s->Unit());
    }
    for (int32_t id : broadcasts) DelBroadcastSession(id);
    talks.swap(m_talkSessions);
  }
  talks.clear();
  VPSDKModule::Stop();
  m_playIds.clear();  // the worker has ended
  // Stops still waiting for their pause are answered now.
  std::map<int, VPSDKMessagePtr> stops;
  {
    std::lock_guard<std::mutex> lock(m_stopTimerMutex);
    stops.swap(m_stopTimers);
  }
  for (auto& [id, stop] : stops) {
    if (m_entity) m_entity->KillTimer(id);
    stop->Reply(0);
  }
}

// ---- tables

dsl::DRef<RealSession> TransitModule::GetRealSession(int32_t sessionId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
  auto it = m_realSessions.find(sessionId);
  return it == m_realSessions.end() ? dsl::DRef<RealSession>() : it->second;
}

bool TransitModule::SetRealSessionStatus(int32_t sessionId, int32_t status) {
  dsl::DRef<RealSession> session = GetRealSession(sessionId);
  if (!session) return false;
  session->SetStatus(status);
  return true;
}

bool TransitModule::SetMediaSessionStatus(int32_t mediaType, int32_t sessionId, int32_t status) {
  dsl::DRef<MediaSession> session;
  if (mediaType == VPSDK_MEDIA_TYPE_PLAYBACK) {
    session = GetPlaybackSession(sessionId);
  } else if (mediaType == VPSDK_MEDIA_TYPE_TALK || mediaType == VPSDK_MEDIA_TYPE_BROADCAST) {
    session = GetTalkSession(sessionId);
  } else if (mediaType == VPSDK_MEDIA_TYPE_REAL) {
    session = GetRealSession(sessionId);
  }
  if (!session) return false;
  session->SetStatus(status);
  return true;
}

int32_t TransitModule::fAudioDataCallback(const uint8_t* data, int32_t length, tagAudioUserParam* param) {
  auto* transit = param ? dynamic_cast<TransitModule*>(param->transit) : nullptr;
  return transit ? transit->SendAudioData(data, length) : 0;
}


dsl::DRef<PlaybackSession> TransitModule::GetPlaybackSession(int32_t sessionId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_pbMutex);
  auto it = m_pbSessions.find(sessionId);
  return it == m_pbSessions.end() ? dsl::DRef<PlaybackSession>() : it->second;
}

dsl::DRef<TalkSession> TransitModule::GetTalkSession(int32_t sessionId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  auto it = m_talkSessions.find(sessionId);
  return it == m_talkSessions.end() ? dsl::DRef<TalkSession>() : it->second;
}

size_t TransitModule::RealSessionCount() {
  dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
  return m_realSessions.size();
}

template <class S>
int32_t TransitModule::DelFromTable(Table<S>& table, dsl::DMutex& mutex, int32_t rtspMdlId, int32_t sessionId) {
  CRTSPClientCommMdl* mdl = GetRtspModule(rtspMdlId);
  if (mdl && mdl->Dedicated()) RemoveRtspModule(rtspMdlId);
  dsl::DRef<S> gone;  // released after the table's mutex
  dsl::DAutoLock<dsl::DMutex> lock(mutex);
  auto it = table.find(sessionId);
  if (it == table.end()) return -1;
  gone = std::move(it->second);
  table.erase(it);
  return 0;
}

int32_t TransitModule::DelRealSession(int32_t rtspMdlId, int32_t sessionId) {
  return DelFromTable(m_realSessions, m_realMutex, rtspMdlId, sessionId);
}
int32_t TransitModule::DelPbSession(int32_t rtspMdlId, int32_t sessionId) {
  return DelFromTable(m_pbSessions, m_pbMutex, rtspMdlId, sessionId);
}
int32_t TransitModule::DelTalkSession(int32_t rtspMdlId, int32_t sessionId) {
  dsl::DRef<TalkSession> gone;  // released after the mutex, which its relay thread may be waiting for
  // SendAudioData sends through the session's module under this mutex.
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  CRTSPClientCommMdl* mdl = GetRtspModule(rtspMdlId);
  if (mdl && mdl->Dedicated()) RemoveRtspModule(rtspMdlId);
  auto it = m_talkSessions.find(sessionId);
  if (it == m_talkSessions.end()) return -1;
  gone = std::move(it->second);
  m_talkSessions.erase(it);
  return 0;
}

int32_t TransitModule::DelBroadcastSession(int32_t sessionId) {
  dsl::DRef<TalkSession> gone;  // released after the mutex
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  auto it = m_talkSessions.find(sessionId);
  if (it == m_talkSessions.end()) return -1;
  if (auto* b = dynamic_cast<BroadcastSession*>(it->second.get())) {
    for (auto& target : b->targets) {
      CRTSPClientCommMdl* mdl = GetRtspModule(target.rtspMdlId);
      if (mdl && mdl->Dedicated()) RemoveRtspModule(target.rtspMdlId);
      if (target.unit) StopRtpReceive(target.unit.get());
      target.unit.reset();
    }
    b->targets.clear();
  }
  gone = std::move(it->second);
  m_talkSessions.erase(it);
  return 0;
}

CRTSPClientCommMdl* TransitModule::GetRtspModule(int32_t moduleId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_rtspMutex);
  auto it = m_rtspModules.find(moduleId);
  return it == m_rtspModules.end() ? nullptr : it->second.get();
}

int32_t TransitModule::RemoveRtspModule(int32_t moduleId) {
  dsl::DRef<CRTSPClientCommMdl> gone;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_rtspMutex);
    auto it = m_rtspModules.find(moduleId);
    if (it == m_rtspModules.end()) return 0;
    gone = std::move(it->second);
    m_rtspModules.erase(it);
  }
  gone->Stop();
  return 0;
}

CRTSPClientCommMdl* TransitModule::FindRtspModule(const char* const hosts[kCandidateCount],
                                                  const int32_t ports[kCandidateCount]) {
  dsl::DAutoLock<dsl::DMutex> lock(m_rtspMutex);
  for (auto& [id, mdl] : m_rtspModules)
    if (mdl->IsSameServer(hosts, ports)) return mdl.get();
  return nullptr;
}

CRTSPClientCommMdl* TransitModule::CreateRtspModule(int32_t transportType, uint8_t dedicated, uint8_t multicast) {
  const int32_t id = NextRtspModuleId();
  auto* mdl = new CRTSPClientCommMdl(id, m_entity, transportType, dedicated, multicast, m_config.rtspKeepAliveMs);
  mdl->SetNoticeTarget(this);
  dsl::DAutoLock<dsl::DMutex> lock(m_rtspMutex);
  m_rtspModules[id] = dsl::DRef<CRTSPClientCommMdl>(mdl);
  return mdl;
}

size_t TransitModule::RtspModuleCount() {
  dsl::DAutoLock<dsl::DMutex> lock(m_rtspMutex);
  return m_rtspModules.size();
}

// ---- receive registration

// A unit's receive is started and stopped under the talk lock, the lock its
// session is made under: a close on the worker and the module's stop on the
// owner's thread may stop one unit at once, and the second must find it
// stopped (its slot given back once, its RTSP client unbound once).
int32_t TransitModule::StartRtpReceive(CRTPCommUnit* unit) {
  if (!unit) return -1;
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  int slot = -1;
  if (unit->isMulticast())
    slot = m_multicastServer->AddSession(unit->multicastSession());
  else if (unit->kind() == kRtpKindTcp)
    slot = m_tcpServer->addSession(unit->rtpSession());
  else if (unit->kind() == kRtpKindUdp)
    slot = m_udpServer->addSession(unit->rtpSession());
  unit->setSlot(slot);
  return slot;
}

int32_t TransitModule::StopRtpReceive(CRTPCommUnit* unit) {
  if (!unit) return -1;
  dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
  if (unit->kind() == kRtpKindInterleaved) {
    if (auto* s = dynamic_cast<CRTPSessStdTcp*>(unit->rtpSession())) s->bindRtspClient(nullptr, 0);
  }
  if (unit->slot() < 0) return -1;
  if (unit->isMulticast())
    m_multicastServer->RemoveSession(unit->slot());
  else if (unit->kind() == kRtpKindTcp)
    m_tcpServer->removeSession(unit->slot());
  else if (unit->kind() == kRtpKindUdp)
    m_udpServer->removeSession(unit->slot());
  unit->setSlot(-1);
  return 0;
}

// ---- ending sessions

bool TransitModule::CmsLoggedIn() const {
  if (m_entity && m_entity->GetCMSClient()) return m_entity->GetCMSClient()->IsLoggedIn();
  return m_cmsTarget != nullptr;
}

VPSDKModule* TransitModule::Cms() const {
  if (m_cmsTarget) return m_cmsTarget;
  return m_entity ? m_entity->GetCMSClientMdl() : nullptr;
}

VPSDKModule* TransitModule::Callback() const {
  if (m_callbackTarget) return m_callbackTarget;
  return m_entity ? static_cast<VPSDKModule*>(m_entity->GetMsgCallbackModule()) : nullptr;
}

void TransitModule::PostToCallback(VPSDKMessage* msg) {
  if (VPSDKModule* cb = Callback()) msg->Post(cb, nullptr, 1);
}

void TransitModule::StopVideoOnCms(int32_t sessionForCMS) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_CLOSE_VIDEO);
  auto* body = msg->Body<CloseVideoExMsg>();
  if (!body) return;
  body->m_sessionForCMS = sessionForCMS;
  if (VPSDKModule* cms = Cms()) msg->Post(cms, nullptr, 1);
}

int32_t TransitModule::CloseMediaSession(MediaSession* session) {
  if (!session) return -1;
  MediaSessionPtr hold(session);
  if (session->MediaType() == VPSDK_MEDIA_TYPE_BROADCAST) return DelBroadcastSession(session->SessionId());
  StopRtpReceive(session->Unit());  // under the talk lock: a talk's unit may be sending meanwhile
  CRTSPClientCommMdl* mdl = GetRtspModule(session->rtspMdlId);
  const bool talk = session->MediaType() == VPSDK_MEDIA_TYPE_TALK;
  const bool tellPlatform = CmsLoggedIn() && (session->sessionForCMS != 0 || talk);
  if (mdl) mdl->DetachRtpSession();
  switch (session->MediaType()) {
    case VPSDK_MEDIA_TYPE_TALK:
      if (auto* talk = dynamic_cast<TalkSession*>(session); talk && CmsLoggedIn())
        StopTalkOnCms(talk->cameraId, talk->talkType, talk->sessionForCMS);
      return DelTalkSession(session->rtspMdlId, session->SessionId());
    case VPSDK_MEDIA_TYPE_PLAYBACK:
      if (tellPlatform) StopPlaybackOnCms(session->sessionForCMS);
      return DelPbSession(session->rtspMdlId, session->SessionId());
    default:
      if (tellPlatform) StopVideoOnCms(session->sessionForCMS);
      return DelRealSession(session->rtspMdlId, session->SessionId());
  }
}

void TransitModule::OnMediaSessionEvent(int32_t event, MediaSession* session) {
  if (event != MEDIA_SESS_EVENT_FIRST_DATA || !session) return;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA);
  auto* body = msg->Body<VideoReceiveFirstDataMsg>();
  if (!body) return;
  body->m_session = session->SessionId();
  body->m_mediaType = session->MediaType();
  PostToCallback(msg.get());
}

// ---- dispatch

int32_t TransitModule::DealWithOneRequest(VPSDKMessage* msg) {
  if (!msg || !msg->GetInnerMsg()) return VPSDK_RET_NULL_MESSAGE;
  switch (msg->GetInnerMsg()->m_cmd) {
    case VPSDK_CMD_OPEN_VIDEO: return HandleOpenVideo(msg);
    case VPSDK_CMD_CLOSE_VIDEO: return HandleCloseVideo(msg);
    case VPSDK_CMD_PAUSE_VIDEO: return HandlePauseResume(msg, true);
    case VPSDK_CMD_RESUME_VIDEO: return HandlePauseResume(msg, false);
    case VPSDK_CMD_OPEN_VIDEO_EX: return HandleOpenVideoEx(msg);
    case VPSDK_CMD_GET_STREAM_URL: return HandelGetStreamUrl(msg);
    case VPSDK_CMD_CLOSE_STREAM_URL: return HandelCloseStreamUrl(msg);
    case VPSDK_CMD_OPEN_VIDEO_EX_MGW: return HandleOpenVideoExMgw(msg);
    case VPSDK_CMD_GET_EXTERNAL_STREAM_URL: return HandelGetExternalStreamUrl(msg);
    case VPSDK_CMD_PLAY_RTSP_URL: return HandlePlayRtspUrl(msg);
    case VPSDK_CMD_TEARDOWN_RTSP_URL: return HandleTeardownRtspUrl(msg);
    case VPSDK_CMD_START_PB_BY_FILE: return HandleStartPlaybackByFile(msg);
    case VPSDK_CMD_START_PB_BY_TIME: return HandleStartPlaybackByTime(msg);
    case VPSDK_CMD_START_PB_BY_FILE_EX: return HandleStartPlaybackByFileEx(msg);
    case VPSDK_CMD_START_PB_BY_TIME_EX: return HandleStartPlaybackByTimeEx(msg);
    case VPSDK_CMD_STOP_PLAYBACK: return HandleStopPlayback(msg);
    case VPSDK_CMD_PAUSE_PLAYBACK: return HandlePausePlayback(msg);
    case VPSDK_CMD_RESUME_PLAYBACK: return HandleResumePlayback(msg);
    case VPSDK_CMD_SET_SPEED_PLAYBACK: return HandleSetSpeedPlayback(msg);
    case VPSDK_CMD_SEEK_PLAYBACK: return HandleSeekPlayback(msg);
    case VPSDK_CMD_OPTION_PLAYBACK: return HandelOptionPlayback(msg);
    case VPSDK_CMD_QUERY_SERVER_LIST: return HandleQueryServerList(msg);
    case VPSDK_CMD_START_TALK: return HandleStartTalk(msg);
    case VPSDK_CMD_STOP_TALK: return HandleStopTalk(msg);
    case VPSDK_CMD_PAUSE_TALK: return HandlePauseResumeTalk(msg, true);
    case VPSDK_CMD_RESUME_TALK: return HandlePauseResumeTalk(msg, false);
    case VPSDK_CMD_START_BROADCAST: return HandleStartBroadcast(msg);
    case VPSDK_CMD_STOP_BROADCAST: return HandleStopBroadcast(msg);
    default: return VPSDK_RET_UNKNOWN_TYPE;
  }
}

int32_t TransitModule::DealWithOneResponse(VPSDKMessage* msg) {
  if (!msg || !msg->GetInnerMsg()) return -1;
  switch (msg->GetInnerMsg()->m_cmd) {
    case VPSDK_CMD_OPEN_VIDEO: return OnOpenVideoResponse(msg);
    case VPSDK_CMD_OPEN_VIDEO_EX: return OnOpenVideoResponseEx(msg);
    case VPSDK_CMD_GET_STREAM_URL: return OnGetStreamUrlResponse(msg);
    case VPSDK_CMD_CLOSE_STREAM_URL: msg->Reply(msg->GetInnerMsg()->m_retVal); return 0;
    case VPSDK_CMD_RTST: return DispatchRtspAnswer(msg);
    case VPSDK_CMD_START_PB_BY_FILE:
    case VPSDK_CMD_START_PB_BY_TIME: return OnStartPlaybackResonse(msg);
    case VPSDK_CMD_START_PB_BY_FILE_EX:
    case VPSDK_CMD_START_PB_BY_TIME_EX: return OnStartPlaybackResonseEx(msg);
    case VPSDK_CMD_QUERY_SERVER_LIST: return OnQueryServerListResponse(msg);
    case VPSDK_CMD_START_TALK: return OnStartTalkResponse(msg);
    case VPSDK_CMD_START_BROADCAST: return OnStartBroadcastResponse(msg);
    case VPSDK_CMD_STOP_BROADCAST: return OnStopBroadcastResponse(msg);
    case VPSDK_CMD_PLAY_RTSP_URL: return OnPlayRtspUrlAnswered(msg);
    case VPSDK_CMD_TEARDOWN_RTSP_URL: msg->Reply(msg->GetInnerMsg()->m_retVal); return 0;
    default: return -1;
  }
}

int32_t TransitModule::DealWithOneNotify(VPSDKMessage* msg) {
  if (!msg || !msg->GetInnerMsg()) return -1;
  switch (msg->GetInnerMsg()->m_cmd) {
    case VPSDK_CMD_VIDEO_RTSP_DISCONNECT: HandleVideoRtspDisconnect(msg); break;
    case VPSDK_CMD_VIDEO_EXPECTION: {
      auto* e = msg->Body<VideoExpctionMsg>();
      if (e && e->m_noticeKind == 1) HandleVideoExpction(msg);
      if (e && e->m_noticeKind == 0) HandleMediaServerExpction(msg);
      break;
    }
    case VPSDK_CMD_DATA_OVER: HandleDataOver(msg); break;
    case VPSDK_CMD_SS_EXPECTION: HandleSSExpction(msg); break;
    case VPSDK_CMD_TALK_EXPECTION: {
      auto* e = msg->Body<TalkExpctionMsg>();
      if (e && e->m_noticeKind == 1) HandleTalkExpction(msg);
      if (e && e->m_noticeKind == 0) HandleMediaServerExpction(msg);
      break;
    }
    case VPSDK_CMD_NOTIFY_MEDIA_TALK: HandleNotifyMediaTalk(msg); break;
    default: break;
  }
  return 0;
}

RtspAnswerRoute RouteRtspAnswer(const RtstMsg& b) {
  using R = RtspAnswerRoute;
  const int32_t media = b.m_mediaType;
  const bool real = media == VPSDK_MEDIA_TYPE_REAL;
  const bool playback = media == VPSDK_MEDIA_TYPE_PLAYBACK;
  const bool talk = media == VPSDK_MEDIA_TYPE_TALK || media == VPSDK_MEDIA_TYPE_BROADCAST;
  switch (b.m_command) {
    case RTSP_CMD_OPTIONS: return R::kOptions;
    case RTSP_CMD_DESCRIBE: return !b.m_destFlag && real ? R::kRealDescribe : R::kDropped;
    case RTSP_CMD_SETUP:
      if (b.m_destFlag) return real ? R::kRealSetupEx : playback ? R::kPlaybackSetup : R::kDropped;
      if (real) return b.m_rtspUrlFlag ? R::kRtspUrlSetup : b.m_vsFlag ? R::kRealVsSetup : R::kRealSetup;
      return playback ? R::kPlaybackSetup : talk ? R::kTalkSetup : R::kDropped;
    case RTSP_CMD_PLAY:
      if (b.m_destFlag) return real ? R::kRealPlayEx : playback ? R::kPlaybackPlay : R::kDropped;
      if (real) return b.m_rtspUrlFlag ? R::kRtspUrlPlay : R::kRealPlay;
      return playback ? R::kPlaybackPlay : talk ? R::kTalkPlay : R::kDropped;
    case RTSP_CMD_PAUSE:
      if (b.m_destFlag) return R::kDropped;
      return playback ? R::kPlaybackPause : media == VPSDK_MEDIA_TYPE_TALK ? R::kTalkPause : R::kDropped;
    case RTSP_CMD_SETUP_REDIRECT: return b.m_destFlag ? R::kDropped : R::kRedirect;
    default: return R::kDropped;
  }
}

int32_t TransitModule::DispatchRtspAnswer(VPSDKMessage* msg) {
  auto* b = msg->Body<RtstMsg>();
  if (!b) return -1;
  using R = RtspAnswerRoute;
  switch (RouteRtspAnswer(*b)) {
    case R::kOptions: return OnOptionPresponse(msg);
    case R::kRealSetup: return OnRealSetupResponse(msg);
    case R::kRealSetupEx: return OnRealSetupResponseEx(msg);
    case R::kRealPlay: return OnRealPlayResponse(msg);
    case R::kRealPlayEx: return OnRealPlayResponseEx(msg);
    case R::kRtspUrlSetup: return OnRtspUrlSetupResponse(msg);
    case R::kRtspUrlPlay: return OnRtspUrlPlayResponse(msg);
    case R::kRealDescribe:
    case R::kRealVsSetup:
      // The VS open sends DESCRIBE and the VS SETUPs only for a platform
      // answer with the VS flag, which the central-management client clears
      // in every answer: nothing here sends them, so their answers go.
      DSL_LOG_INFO("TransitModule::DispatchRtspAnswer: answer of a VS open dropped, command[%d]", b->m_command);
      return 0;
    case R::kPlaybackSetup: return OnPlaybackSetupResponse(msg);
    case R::kPlaybackPlay: return OnPlaybackPlayResponse(msg);
    case R::kPlaybackPause: return OnPlaybackPauseResponse(msg);
    case R::kTalkSetup: return OnTalkSetupResponse(msg);
    case R::kTalkPlay: return OnTalkPlayResponse(msg);
    case R::kTalkPause: return OnTalkPauseResponse(msg);
    case R::kRedirect: return OnOpenVideoReDirectResponse(msg);
    case R::kDropped: return 0;
  }
  return 0;
}

// ---- notices

int32_t TransitModule::HandleVideoRtspDisconnect(VPSDKMessage* msg) {
  auto* body = msg->Body<VideoRtspDisconnectMsg>();
  if (!body) return -1;
  const int32_t moduleId = body->m_session;
  auto findIn = [moduleId](auto& table, dsl::DMutex& mutex) -> MediaSessionPtr {
    dsl::DAutoLock<dsl::DMutex> lock(mutex);
    for (auto& [id, s] : table)
      if (s->rtspMdlId == moduleId) return MediaSessionPtr(s.get());
    return MediaSessionPtr();
  };
  MediaSessionPtr s = findIn(m_realSessions, m_realMutex);
  int32_t mediaType = VPSDK_MEDIA_TYPE_REAL;
  if (!s) {
    s = findIn(m_pbSessions, m_pbMutex);
    mediaType = VPSDK_MEDIA_TYPE_PLAYBACK;
  }
  if (!s) {
    s = findIn(m_talkSessions, m_talkMutex);
    mediaType = VPSDK_MEDIA_TYPE_TALK;
  }
  if (!s) return 0;
  CloseMediaSession(s.get());
  body->m_session = s->SessionId();
  body->m_mediaType = mediaType;
  DSL_LOG_INFO("TransitModule::HandleVideoRtspDisconnect Real: sessionId[%d]", s->SessionId());
  PostToCallback(msg);
  return 0;
}

int32_t TransitModule::HandleDataOver(VPSDKMessage* msg) {
  auto* body = msg->Body<DataOverMsg>();
  if (!body) return -1;
  dsl::DRef<PlaybackSession> found;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_pbMutex);
    for (auto& [id, s] : m_pbSessions)
      if (s->rtspMdlId == body->m_rtspModuleId) {
        found = s;
        break;
      }
  }
  if (!found) return 0;
  body->m_sessionId = found->SessionId();
  body->m_playMode = found->playMode;
  PostToCallback(msg);
  return 0;
}

int32_t TransitModule::HandleVideoExpction(VPSDKMessage* msg) {
  auto* body = msg->Body<VideoExpctionMsg>();
  dsl::DRef<RealSession> found;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
    for (auto& [id, s] : m_realSessions)
      if (s->sessionForCMS == body->m_sessionId) {
        found = s;
        break;
      }
    if (!found) return 0;
    CloseMediaSession(found.get());
  }
  std::snprintf(body->m_cameraId, sizeof body->m_cameraId, "%s", found->cameraId.c_str());
  body->m_sessionId = found->SessionId();
  PostToCallback(msg);
  return 0;
}

int32_t TransitModule::HandleMediaServerExpction(VPSDKMessage* msg) {
  const char* urlList = nullptr;
  if (auto* video = msg->Body<VideoExpctionMsg>()) urlList = video->m_urlList;
  if (auto* talk = msg->Body<TalkExpctionMsg>()) urlList = talk->m_urlList;
  if (urlList == nullptr) return -1;
  return EndSessionsOnServers(urlList);
}

// A module of the failed servers serves one session (or one device of a
// broadcast) of any media kind: each of them ends here, whichever failure
// named the servers. A session left behind without its module would answer
// nothing more, and a playing talk or broadcast would fail every later send
// of captured audio, the healthy sessions' included.
int32_t TransitModule::EndSessionsOnServers(const char* urlList) {
  const RtspServerCandidates servers(urlList);
  while (CRTSPClientCommMdl* mdl = FindRtspModule(servers.hosts, servers.ports)) {
    const int32_t mdlId = mdl->GetModuleId();
    mdl->DetachRtpSession();
    std::vector<VPSDKMessagePtr> notices;
    EndRealSessionsOn(mdlId, &notices);
    EndTalksOn(mdlId, urlList, &notices);
    EndPlaybacksOn(mdlId, urlList, &notices);
    RemoveRtspModule(mdlId);
    // Told once the module has gone: a caller that hears of the end finds
    // nothing of the session left.
    for (VPSDKMessagePtr& notice : notices) PostToCallback(notice.get());
  }
  return 0;
}

void TransitModule::EndRealSessionsOn(int32_t mdlId, std::vector<VPSDKMessagePtr>* notices) {
  std::vector<MediaSessionPtr> ended;  // released after the table's mutex
  dsl::DAutoLock<dsl::DMutex> lock(m_realMutex);
  for (auto it = m_realSessions.begin(); it != m_realSessions.end();) {
    RealSession* s = it->second.get();
    if (s->rtspMdlId != mdlId) {
      ++it;
      continue;
    }
    StopRtpReceive(s->Unit());
    if (!s->rtspSession.empty()) PostRtspCommand(s, RTSP_CMD_TEARDOWN, 0, nullptr, "");
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_VIDEO_EXPECTION);
    if (auto* n = notice->Body<VideoExpctionMsg>()) {
      n->m_noticeKind = 0;
      n->m_sessionId = s->SessionId();
      std::snprintf(n->m_cameraId, sizeof n->m_cameraId, "%s", s->cameraId.c_str());
      notices->push_back(notice);
    }
    ended.emplace_back(s);
    it = m_realSessions.erase(it);
  }
}

void TransitModule::EndTalksOn(int32_t mdlId, const char* urlList, std::vector<VPSDKMessagePtr>* notices) {
  std::vector<MediaSessionPtr> ended;  // released after the table's mutex
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_talkMutex);
    for (auto it = m_talkSessions.begin(); it != m_talkSessions.end();) {
      TalkSession* s = it->second.get();
      bool onModule = s->rtspMdlId == mdlId;
      if (auto* broadcast = dynamic_cast<BroadcastSession*>(s)) {
        onModule = false;
        for (const BroadcastTargetEntry& t : broadcast->targets) onModule = onModule || t.rtspMdlId == mdlId;
      }
      if (!onModule) {
        ++it;
        continue;
      }
      ended.emplace_back(s);
      if (s->MediaType() == VPSDK_MEDIA_TYPE_BROADCAST) {
        ++it;  // ended whole below, with every device's module
        continue;
      }
      StopRtpReceive(s->Unit());
      if (!s->rtspSession.empty()) {
        VPSDKMessagePtr teardown = NewTalkCommand(s, RTSP_CMD_TEARDOWN, mdlId);
        SendRtspCommand(teardown.get(), s, nullptr);
      }
      it = m_talkSessions.erase(it);
    }
  }
  for (const MediaSessionPtr& s : ended) {
    auto* talk = static_cast<TalkSession*>(s.get());
    if (talk->MediaType() == VPSDK_MEDIA_TYPE_BROADCAST) DelBroadcastSession(talk->SessionId());
    // The session id travels as the notice's sequence, so the caller's
    // event names the talk or broadcast that ended.
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_TALK_EXPECTION);
    if (auto* n = notice->Body<TalkExpctionMsg>()) {
      n->m_noticeKind = 0;
      n->m_sequence = talk->SessionId();
      n->m_sessionId = talk->SessionId();
      n->m_talkType = talk->talkType;
      std::snprintf(n->m_cameraId, sizeof n->m_cameraId, "%s", talk->cameraId.c_str());
      std::snprintf(n->m_urlList, sizeof n->m_urlList, "%s", urlList);
      notices->push_back(notice);
    }
  }
}

void TransitModule::EndPlaybacksOn(int32_t mdlId, const char* urlList, std::vector<VPSDKMessagePtr>* notices) {
  std::vector<dsl::DRef<PlaybackSession>> ended;
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_pbMutex);
    for (auto it = m_pbSessions.begin(); it != m_pbSessions.end();) {
      if (it->second->rtspMdlId != mdlId) {
        ++it;
        continue;
      }
      ended.push_back(it->second);
      it = m_pbSessions.erase(it);
    }
  }
  // Each ended playback has a notice of its own.
  for (auto& s : ended) {
    StopRtpReceive(s->Unit());
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_SS_EXPECTION);
    if (auto* n = notice->Body<SSExpctionMsg>()) {
      std::snprintf(n->m_urlList, sizeof n->m_urlList, "%s", urlList);
      n->m_sequence = s->SessionId();
      n->m_sessionId = s->SessionId();
      std::snprintf(n->m_cameraId, sizeof n->m_cameraId, "%s", s->cameraId.c_str());
      notices->push_back(notice);
    }
  }
}

}  // namespace VPSdk
