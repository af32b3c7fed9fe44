#pragma once
// `VPSdk::TransitModule`: the module of the client core that owns every media
// session (real-time video, playback, talk, broadcast). For each stream it
// asks the central-management client for the stream's RTSP address and
// token, creates a dedicated RTSP client module, registers the session's
// receive unit with the receiver thread of its transport, drives SETUP and
// PLAY, and answers the caller when the stream plays; media then flow from
// the unit through the session to the caller's callback without passing
// through this module.
//
// Threads: every handler runs on the module's worker ("transitMdl"). The
// session tables are also read by the facades on their callers' threads
// (each table has its own recursive mutex; lookups hand out a reference).
// Lock order: a session table, then the RTSP module table. The three
// receiver threads (UDP, TCP, multicast) run the media path.
//
// Made through the entity's module registry: RegisterTransitModule installs
// the maker with the transit's configuration value.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKModule.h"
#include "platform/client/transit/MediaSession.h"
#include "platform/client/transit/Multicast.h"
#include "platform/client/transit/RTPServerBase.h"
#include "platform/client/transit/RTSPClientCommMdl.h"

namespace VPSdk {

class CMSClientMdl;
class OpenVideoMsg;
class OpenVideoExMsg;
class RtstMsg;

// What the application sets for the transit from its settings.
struct TransitConfig {
  int64_t rtspKeepAliveMs = kDefaultKeepAliveMs;  // period of the RTSP keep-alive
};

// Installs the maker of the transit module kind and that of the real-time
// facade, which needs this module (process-wide, before entities are
// created).
void RegisterTransitModule(const TransitConfig& config = TransitConfig());

// The RTP port allocator: 4588, 4590, ... 65532, then 4588 again.
constexpr int32_t kFirstRtpPort = 4588;
constexpr int32_t kLastRtpPortLimit = 65533;
int32_t GetNextRtpPort();
// Test seam: the next port handed out.
void ResetRtpPortForTest(int32_t next = kFirstRtpPort);
// The RTSP module ids (process-wide, from 1).
int32_t NextRtspModuleId();

// The media gateway's form of a channel id: "device$channel" with "@" and
// "$" escaped after the first character (dev$1$0$3 -> dev%243).
std::string MakeMgwCameraId(const char* cameraId);
// The external stream address's form: the text up to the first "$" and
// from the last "$" on, that "$" and every "@" escaped (dev$1$0$3 -> dev%243).
std::string MakeExternalCameraId(const char* cameraId);

// Answer codes of the transit.
constexpr int32_t kAnswerNotInTree = 8;
constexpr int32_t kAnswerListenFailed = 12;
constexpr int32_t kAnswerUnitConnectFailed = 13;
constexpr int32_t kAnswerBadTransport = 14;
constexpr int32_t kAnswerSessionGone = 15;
constexpr int32_t kAnswerUnknownSession = 16;
constexpr int32_t kAnswerNoGateway = 71;
constexpr int32_t kAnswerNoRtspModule = 56;
constexpr int32_t kAnswerAudioDiffers = 17;
constexpr int32_t kAnswerBadJson = 73;
// A broadcast whose platform answer names no device address; the code the
// central-management client answers a broadcast without devices with.
constexpr int32_t kAnswerNoBroadcastDevice = 1;
constexpr int kTalkStopPauseMs = 300;
constexpr size_t kRangeTextMax = 63;
constexpr int32_t kRtpListenAttempts = 4;

// Where an RTSP command's answer goes: by its destination (Ex) flag, command
// and media type, then its RTSP-URL and VS flags. Combinations not listed go
// nowhere (kDropped), TEARDOWN answers among them.
enum class RtspAnswerRoute {
  kDropped,
  kOptions,
  kRealSetup,
  kRealSetupEx,
  kRealPlay,
  kRealPlayEx,
  kRtspUrlSetup,
  kRtspUrlPlay,
  kRealDescribe,  // the VS open's legs: nothing sends them (see DispatchRtspAnswer)
  kRealVsSetup,
  kPlaybackSetup,
  kPlaybackPlay,
  kPlaybackPause,
  kTalkSetup,
  kTalkPlay,
  kTalkPause,
  kRedirect,  // the gateway's SETUP, of any media type
};
RtspAnswerRoute RouteRtspAnswer(const RtstMsg& answer);

class TransitModule : public VPSDKModule,
                      public IMediaSessListener,
                      public ITalkRelay,
                      public IRealSessionControl,
                      public IMediaSessionControl {
 public:
  TransitModule(VPSDKEntityImpl* entity, const TransitConfig& config = TransitConfig());
  ~TransitModule() override;

  int Start() override;
  void Stop() override;

  // Session tables: a further reference, or null.
  dsl::DRef<RealSession> GetRealSession(int32_t sessionId);
  dsl::DRef<PlaybackSession> GetPlaybackSession(int32_t sessionId);
  dsl::DRef<TalkSession> GetTalkSession(int32_t sessionId);
  int32_t DelRealSession(int32_t rtspMdlId, int32_t sessionId);
  int32_t DelPbSession(int32_t rtspMdlId, int32_t sessionId);
  int32_t DelTalkSession(int32_t rtspMdlId, int32_t sessionId);
  int32_t DelBroadcastSession(int32_t sessionId);

  // RTSP module table.
  CRTSPClientCommMdl* GetRtspModule(int32_t moduleId);
  int32_t RemoveRtspModule(int32_t moduleId);
  CRTSPClientCommMdl* FindRtspModule(const char* const hosts[kCandidateCount], const int32_t ports[kCandidateCount]);
  CRTSPClientCommMdl* CreateRtspModule(int32_t transportType, uint8_t dedicated, uint8_t multicast);
  size_t RtspModuleCount();

  // Tells the central-management client to end the platform's side of a
  // playback (a notice, no answer awaited).
  void StopPlaybackOnCms(int32_t sessionForCMS);

  int32_t StartRtpReceive(CRTPCommUnit* unit);
  int32_t StopRtpReceive(CRTPCommUnit* unit);
  int32_t CloseMediaSession(MediaSession* session);
  void StopVideoOnCms(int32_t sessionForCMS);

  // dsl::DTimerHandler: the module's own timer posts the heartbeat check.
  void OnTimer(int timerId) override;

  // IMediaSessListener
  void OnMediaSessionEvent(int32_t event, MediaSession* session) override;

  // IRealSessionControl
  bool SetRealSessionStatus(int32_t sessionId, int32_t status) override;

  // IMediaSessionControl
  bool SetMediaSessionStatus(int32_t mediaType, int32_t sessionId, int32_t status) override;
  VPSDKAudioSendFunc AudioSendFunc() const override { return &fAudioDataCallback; }

  // The talk facade's audio send function: sends through the transit module
  // the record holds (SendAudioData); 0 without one. Any thread.
  static int32_t fAudioDataCallback(const uint8_t* data, int32_t length, tagAudioUserParam* param);
  // Sends captured audio through every talking session and every target of
  // every broadcast whose targets all play, in session order: 0, or -1 at
  // the first whose RTSP connection is missing or down (later sessions get
  // nothing this time). Any thread; holds the talk table's mutex meanwhile.
  int32_t SendAudioData(const uint8_t* data, int32_t length);
  // Tells the central-management client to end a talk (a notice).
  void StopTalkOnCms(const std::string& cameraId, int32_t talkType, int32_t sessionForCMS);

  // ITalkRelay (relay mode of talk type 3)
  void PushRelayPacket(int32_t sessionId, CRTPPacket* packet) override;
  void PostNotifyMediaTalk(int32_t sessionId) override;
  void RelayToOtherTalks(uint8_t toAll, int32_t sessionId, CRTPPacket* packet, uint8_t restricted) override;
  void ClearRelayPackets(int32_t sessionId) override;
  RtpPacketRef PopRelayPacket(int32_t sessionId);

  size_t RealSessionCount();
  CRTPServerBase& UdpServer() { return *m_udpServer; }
  CRTPServerBase& TcpServer() { return *m_tcpServer; }
  // Where answers of the platform go (default the entity's CMS module), and
  // where notices go (default the entity's callback module); tests redirect.
  void SetCmsTarget(VPSDKModule* target) { m_cmsTarget = target; }
  void SetCallbackTarget(VPSDKModule* target) { m_callbackTarget = target; }
  void SetPcsTarget(VPSDKModule* target) { m_pcsTarget = target; }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneResponse(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;

 private:
  // Real-time handlers.
  int32_t HandleOpenVideo(VPSDKMessage* msg);
  int32_t OnOpenVideoResponse(VPSDKMessage* msg);
  int32_t OnRealSetupResponse(VPSDKMessage* msg);
  int32_t OnRealPlayResponse(VPSDKMessage* msg);
  int32_t HandleOpenVideoEx(VPSDKMessage* msg);
  int32_t OnOpenVideoResponseEx(VPSDKMessage* msg);
  // The SETUP and PLAY answers of an open whose stream goes to a destination:
  // the SETUP's Transport gives the server's port, its ssrc and source,
  // written back into the open body.
  int32_t OnRealSetupResponseEx(VPSDKMessage* msg);
  int32_t OnRealPlayResponseEx(VPSDKMessage* msg);
  // The SETUP and PLAY answers of both opens.
  int32_t RealSetupAnswered(VPSDKMessage* msg, bool ex);
  int32_t RealPlayAnswered(VPSDKMessage* msg, bool quiet);
  // The Ex SETUP answer's Transport: the server's port, ssrc and source into
  // the open body; 0, or the code the open fails with.
  int32_t TakeDestinationAnswer(MediaSession* session, CRTSPClientCommMdl* module, RtstMsg& answer,
                                VPSDKMessage* open);
  int32_t HandleCloseVideo(VPSDKMessage* msg);
  int32_t HandlePauseResume(VPSDKMessage* msg, bool pause);
  int32_t HandelGetStreamUrl(VPSDKMessage* msg);
  // Gateway legs.
  int32_t HandleOpenVideoExMgw(VPSDKMessage* msg);
  int32_t OnOpenVideoReDirectResponse(VPSDKMessage* msg);
  int32_t HandelGetExternalStreamUrl(VPSDKMessage* msg);
  int32_t OnGetStreamUrlResponse(VPSDKMessage* msg);
  int32_t HandelCloseStreamUrl(VPSDKMessage* msg);
  int32_t HandleVideoExpction(VPSDKMessage* msg);
  // Media servers failed (a video or talk exception of notice kind 0, with
  // their URL list): see EndSessionsOnServers.
  int32_t HandleMediaServerExpction(VPSDKMessage* msg);
  // Every session on a module of exactly these servers (a URL list) ends
  // with its own notice: a live view with a video exception, a talk or a
  // broadcast with a talk exception of kind 0 (a broadcast whole, when any
  // of its devices sat there), a playback with a storage-server exception;
  // the modules go. The platform is not told to stop these streams.
  int32_t EndSessionsOnServers(const char* urlList);
  // The sessions on one module of them end; their notices are added to
  // *notices, posted once the module has gone.
  void EndRealSessionsOn(int32_t mdlId, std::vector<VPSDKMessagePtr>* notices);
  void EndTalksOn(int32_t mdlId, const char* urlList, std::vector<VPSDKMessagePtr>* notices);
  void EndPlaybacksOn(int32_t mdlId, const char* urlList, std::vector<VPSDKMessagePtr>* notices);
  int32_t HandleVideoRtspDisconnect(VPSDKMessage* msg);
  int32_t HandleDataOver(VPSDKMessage* msg);
  int32_t DispatchRtspAnswer(VPSDKMessage* msg);
  // A given RTSP address played and ended by the caller's play id.
  int32_t HandlePlayRtspUrl(VPSDKMessage* msg);
  int32_t OnRtspUrlSetupResponse(VPSDKMessage* msg);
  int32_t OnRtspUrlPlayResponse(VPSDKMessage* msg);
  int32_t HandleTeardownRtspUrl(VPSDKMessage* msg);
  // The central-management client's answer to a played address: the caller
  // hears it; a refusal also ends the stream.
  int32_t OnPlayRtspUrlAnswered(VPSDKMessage* msg);
  // Playback: starts (by file, by time, and their forms sent to a
  // destination), the platform's answer, the RTSP answers and the controls.
  int32_t HandleStartPlaybackByFile(VPSDKMessage* msg);
  int32_t HandleStartPlaybackByTime(VPSDKMessage* msg);
  int32_t HandleStartPlaybackByFileEx(VPSDKMessage* msg);
  int32_t HandleStartPlaybackByTimeEx(VPSDKMessage* msg);
  int32_t StartPlayback(VPSDKMessage* msg, int32_t right);
  int32_t OnStartPlaybackResonse(VPSDKMessage* msg);
  int32_t OnStartPlaybackResonseEx(VPSDKMessage* msg);
  int32_t OnPlaybackSetupResponse(VPSDKMessage* msg);
  int32_t OnPlaybackPlayResponse(VPSDKMessage* msg);
  int32_t OnPlaybackPauseResponse(VPSDKMessage* msg);
  int32_t OnOptionPresponse(VPSDKMessage* msg);
  int32_t HandleStopPlayback(VPSDKMessage* msg);
  int32_t HandlePausePlayback(VPSDKMessage* msg);
  int32_t HandleResumePlayback(VPSDKMessage* msg);
  int32_t HandleSetSpeedPlayback(VPSDKMessage* msg);
  int32_t HandleSeekPlayback(VPSDKMessage* msg);
  int32_t HandelOptionPlayback(VPSDKMessage* msg);
  // A storage server failed: as for failed media servers.
  int32_t HandleSSExpction(VPSDKMessage* msg);
  int32_t HandleQueryServerList(VPSDKMessage* msg);
  int32_t OnQueryServerListResponse(VPSDKMessage* msg);
  // A command for a playback's RTSP module with the session's common fields.
  VPSDKMessagePtr NewPlaybackCommand(PlaybackSession* session, int32_t command);
  // Posts a command to the session's RTSP module with a fresh sequence; the
  // request waits under it when given. 0, or -1 without a module.
  int32_t SendRtspCommand(VPSDKMessage* cmd, MediaSession* session, VPSDKMessage* waiting);
  // The RTSP leg of a playback start, after the platform answered.
  void StartPlaybackRoad(VPSDKMessage* msg, PlaybackSession* session, bool ex);
  bool ChannelInTree(const char* cameraId);

  // Talk and broadcast.
  int32_t HandleStartTalk(VPSDKMessage* msg);
  int32_t OnStartTalkResponse(VPSDKMessage* msg);
  int32_t OnTalkSetupResponse(VPSDKMessage* msg);
  int32_t OnTalkPlayResponse(VPSDKMessage* msg);
  int32_t OnTalkPauseResponse(VPSDKMessage* msg);
  int32_t HandleStopTalk(VPSDKMessage* msg);
  int32_t HandlePauseResumeTalk(VPSDKMessage* msg, bool pause);
  int32_t HandleStartBroadcast(VPSDKMessage* msg);
  int32_t OnStartBroadcastResponse(VPSDKMessage* msg);
  int32_t HandleStopBroadcast(VPSDKMessage* msg);
  int32_t OnStopBroadcastResponse(VPSDKMessage* msg);
  int32_t HandleTalkExpction(VPSDKMessage* msg);
  int32_t HandleNotifyMediaTalk(VPSDKMessage* msg);
  // A talk's RTSP command (media type of the session) with its common fields.
  VPSDKMessagePtr NewTalkCommand(MediaSession* session, int32_t command, int32_t rtspMdlId);
  // The stop of a talk is answered from a timer, not by a pause of the worker.
  void AnswerAfterStopPause(VPSDKMessage* msg);
  bool OnTalkStopTimer(int timerId);
  void SetTalkStep(MediaSession* session, int32_t step);
  // Sends through a talk's or target's unit when its RTSP module is up: 0, or -1.
  int32_t SendThrough(int32_t rtspMdlId, CRTPCommUnit* unit, const uint8_t* data, int32_t length);

  // The play-id entry of a played address's request goes.
  void ForgetPlayId(VPSDKMessage* request);
  // Hands a request on to the central-management client, whose answer the
  // caller hears; without one the caller is answered VPSDK_RET_NO_MODULE.
  void ForwardToCms(VPSDKMessage* msg);

  // Shared legs of the open road.
  struct RtspLeg {
    int32_t result = 0;  // non-zero: answer this
    CRTSPClientCommMdl* module = nullptr;
    int32_t localPort = 0;
  };
  // Splits the URL list, creates and starts the dedicated module and
  // prepares the unit (local port for UDP).
  // unit: the unit to prepare (default the session's own).
  RtspLeg PrepareRtspLeg(MediaSession* session, const std::string& urlList, int32_t transportType,
                         uint8_t multicast, const char* queueName, CRTPCommUnit* unit = nullptr);
  // Posts an RTSP command for the session with a fresh sequence; the open
  // request waits under it when given.
  int32_t PostRtspCommand(MediaSession* session, int32_t command, int32_t localPort, VPSDKMessage* waiting,
                          const std::string& track, int32_t mediaType = VPSDK_MEDIA_TYPE_REAL,
                          uint8_t rtspUrlFlag = 0);
  // The SETUP answer's transport legs: parse, connect or join; 0 or a code.
  int32_t ConnectUnit(MediaSession* session, CRTSPClientCommMdl* module, RtstMsg& answer);
  void PostToCallback(VPSDKMessage* msg);
  VPSDKModule* Cms() const;
  // The CMS module's direct calls (gateway and server addresses), or null.
  CMSClientMdl* CmsClient() const;
  // A real-time session for an open body (callback, camera, stream and
  // transport type, step 1), entered in the table; the body gets its id.
  dsl::DRef<RealSession> EnterRealSession(OpenVideoMsg& body);
  VPSDKModule* Callback() const;
  bool CmsLoggedIn() const;
  bool InTree(OpenVideoMsg& body);
  uint32_t NextSeq();
  // The first legs of an open shared by the plain and the Ex request.
  int32_t EnterOpenSession(VPSDKMessage* msg, OpenVideoMsg& body, bool rightCheck);
  // What the platform's answer starts: the RTSP module and the SETUP.
  void StartRtspRoad(VPSDKMessage* msg, RealSession* session, OpenVideoMsg& body, const std::string& urlList,
                     int32_t sessionForCMS, int32_t token, bool ex);
  // Asks which device-management server serves the camera's device, for the
  // server manager's records, when the tree says it has one.
  void QueryDeviceServer(const char* cameraId);

  template <class S>
  using Table = std::map<int32_t, dsl::DRef<S>>;
  template <class S>
  int32_t DelFromTable(Table<S>& table, dsl::DMutex& mutex, int32_t rtspMdlId, int32_t sessionId);

  const TransitConfig m_config;
  // Play id -> session id of the addresses played by the caller; worker only.
  std::map<int32_t, int32_t> m_playIds;
  dsl::DMutex m_realMutex;
  Table<RealSession> m_realSessions;
  dsl::DMutex m_pbMutex;
  Table<PlaybackSession> m_pbSessions;
  // Also guards every unit's receive start and stop; taken after the real
  // and playback locks, never before them.
  dsl::DMutex m_talkMutex;
  Table<TalkSession> m_talkSessions;
  dsl::DMutex m_rtspMutex;
  std::map<int32_t, dsl::DRef<CRTSPClientCommMdl>> m_rtspModules;
  std::unique_ptr<CRTPServerBase> m_tcpServer;
  std::unique_ptr<CRTPServerBase> m_udpServer;
  std::unique_ptr<CRTPThread> m_tcpThread;
  std::unique_ptr<CRTPThread> m_udpThread;
  std::unique_ptr<MulticastServerbase> m_multicastServer;
  std::unique_ptr<MulticastThread> m_multicastThread;
  const uint8_t m_dedicated = 1;
  int m_timerId = -1;
  VPSDKModule* m_cmsTarget = nullptr;       // not owned; tests only
  VPSDKModule* m_callbackTarget = nullptr;  // not owned; tests only
  VPSDKModule* m_pcsTarget = nullptr;       // not owned; tests only
  std::atomic<uint32_t> m_localSeq{0x40000000};  // sequences without an entity (tests)
  std::mutex m_stopTimerMutex;                       // guards m_stopTimers
  std::map<int, VPSDKMessagePtr> m_stopTimers;       // timer id -> the stop talk to answer
  dsl::DMutex m_relayMutex;                          // guards m_relayQueues; never with m_talkMutex
  std::map<int32_t, std::list<RtpPacketRef>> m_relayQueues;
};

}  // namespace VPSdk
