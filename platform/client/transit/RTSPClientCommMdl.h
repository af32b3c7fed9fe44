#pragma once
// `VPSdk::CRTSPClientCommMdl`: the module that speaks RTSP to one media
// server for the transit module. The transit module creates one per stream,
// gives it up to four candidate addresses, names its queue and starts it,
// then posts RTSP commands as `VPSDK_CMD_RTST` requests. For each command the
// module makes sure its connection is up (probing the candidates and
// remembering the one that answered), builds the request with the stream's
// token in the URL, sends it, keeps the message waiting under the request's
// CSeq and answers it when the response arrives. Its poll thread reads the
// connection every 10 ms (responses and interleaved media) and sends the
// keep-alive `OPTIONS *` every keep-alive period (40 s).
//
// Threads: the queue worker builds and sends requests, the poll thread
// polls, answers and calls every RTSP listener slot, and the transit worker
// attaches and detaches RTP sessions; all three hold the module mutex for
// their work (connecting happens before the worker takes it). Answers and
// notices go to the transit module's queue.
//
// A closed connection answers every command still waiting for its response
// at once (kRtspConnectionClosed), before the disconnect notice: responses
// only ever come on the connection that carried the request. A stopped
// module (its stream removed) answers the same, and its commands never sent
// as such (kRtspSendFailed).
//
// Safety: the stream's token never reaches the log, and a redirect is
// followed only to an rtsp:// URL of bounded length whose host is a plain
// address or host name.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/transit/RTSPClient.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DThread.h"

namespace VPSdk {

class CRTPCommUnit;
class RtstMsg;

enum RtspCommand : int32_t {
  RTSP_CMD_OPTIONS = 1,
  RTSP_CMD_DESCRIBE = 2,
  RTSP_CMD_SETUP = 3,
  RTSP_CMD_PLAY = 4,
  RTSP_CMD_PAUSE = 5,
  RTSP_CMD_TEARDOWN = 6,
  RTSP_CMD_PLAY_BYTES = 7,
  RTSP_CMD_PLAY_CLOCK = 8,
  RTSP_CMD_SETUP_REDIRECT = 9,
};

// Answer codes of the module.
constexpr int32_t kRtspNotReachable = 11;
constexpr int32_t kRtspSendFailed = 2;
constexpr int32_t kRtspUnknownCommand = 57;
constexpr int32_t kRtspRefusalBase = 1003000;
// A command whose connection closed before its response came (the peer went,
// or sent a frame no RTSP message can have): no answer can come any more.
constexpr int32_t kRtspConnectionClosed = kRtspNotReachable;

constexpr const char* kRtspUserAgent = "Daver Rtsp Client/2.0";
constexpr int64_t kDefaultKeepAliveMs = 40000;
constexpr int32_t kConnectTimeoutSec = 5;
constexpr int32_t kProbeTimeoutMs = 3000;
constexpr int32_t kCandidateCount = 4;
constexpr int32_t kMaxTrackIdLength = 10;
constexpr int32_t kRtspSessionMax = 63;
constexpr int32_t kMulticastTrack = 901;
constexpr size_t kRedirectUrlMax = 1023;

// The servers of a media answer's URL list ("url|url|..."): the host and
// port of each of its first kCandidateCount URLs, as SetServerAddresses and
// IsSameServer take them (a missing or unreadable URL gives "" and 0). The
// first URL's host form tells whether the streams go over IPv6.
struct RtspServerCandidates {
  explicit RtspServerCandidates(const char* urlList);
  RtspServerCandidates(const RtspServerCandidates&) = delete;  // hosts points into hostText
  RtspServerCandidates& operator=(const RtspServerCandidates&) = delete;

  char hostText[kCandidateCount][kUrlHostMax + 1] = {};
  const char* hosts[kCandidateCount] = {};
  int32_t ports[kCandidateCount] = {};
  bool ipv6 = false;
};

// What a command becomes on the wire, from the body and the module's
// transport: pure, so every rule is a row of a table test.
struct RtspRequestPlan {
  int32_t method = -1;  // cfl method code
  std::string url;
  std::string transport;
  std::string range;
  std::string scale;
  std::string speed;
  bool userAgent = false;
  bool acceptSdp = false;
  int32_t result = 0;  // non-zero: nothing is sent, answer this
};
RtspRequestPlan PlanRtspRequest(const RtstMsg& body, const std::string& url, int32_t transportType,
                                uint8_t multicast);
// The URL of a request: the chosen URL with the token (and track) by the
// command's rules.
std::string TokenUrl(const RtstMsg& body, const std::string& url);
// The SETUP Transport value (at most 127 characters).
std::string SetupTransport(const RtstMsg& body, int32_t transportType, uint8_t multicast);
// Track ids of an SDP ("a=control:trackID=" values of at most 10 characters,
// in order; the scan stops at a longer value or an unterminated line).
std::vector<std::string> ParseSdpTrackIds(const char* sdp, size_t length);
// True when a redirect target may be followed.
bool IsFollowableRedirect(const std::string& location);

// The process-wide list of addresses that answered once.
void ClearKnownGoodAddresses();

class CRTSPClientCommMdl : public IRTSPListener, public VPSDKModule {
 public:
  // transportType 2: interleaved client; 3: 32-bit framed client; other: plain.
  // multicast bit 0 forces the plain client. keepAliveMs: period of OPTIONS *.
  CRTSPClientCommMdl(int32_t moduleId, VPSDKEntityImpl* entity, int32_t transportType, uint8_t dedicated,
                     uint8_t multicast, int64_t keepAliveMs = kDefaultKeepAliveMs);
  ~CRTSPClientCommMdl() override;

  int Start() override;
  void Stop() override;

  void SetServerAddresses(const char* const hosts[kCandidateCount], const int32_t ports[kCandidateCount]);
  int32_t IsSameServer(const char* const hosts[kCandidateCount], const int32_t ports[kCandidateCount]);
  int32_t AttachRtpSession(CRTPCommUnit* unit);
  int32_t DetachRtpSession();

  int32_t TransportType() const { return m_transportType; }
  uint8_t Dedicated() const { return m_dedicated; }
  uint8_t MulticastFlag() const { return m_multicast; }
  int32_t StateWord() const { return m_state; }
  bool IsConnected() const { return m_connected; }
  std::string ServerAddress();
  int32_t ServerPort() const { return m_usedPort; }
  // Where the module's notices go (default: the entity's transit module).
  void SetNoticeTarget(VPSDKModule* target) { m_noticeTarget = target; }
  CRTSPClient* Client() const { return m_client.get(); }

  // IRTSPListener
  int onDisconnect(int id, int connection) override;
  int onSetParameter(int id, int connection, CRTSPPdu* pdu) override;
  int onResponse(int id, int connection, CRTSPPdu* pdu) override;

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override { return 0; }

 private:
  int32_t ConnectServer();
  int32_t ConnectTo(const char* host, int32_t port);
  int PollTask();
  void PostNotice(int32_t type);
  uint32_t NextCSeq();
  std::string ChosenUrl(const std::string& list);

  dsl::DMutex m_mutex;  // serialises requests, polling and RTP attachment
  std::unique_ptr<CRTSPClient> m_client;
  std::string m_hosts[kCandidateCount];
  int32_t m_ports[kCandidateCount] = {};
  std::atomic<bool> m_connected{false};  // written by the worker and the poll thread
  std::string m_usedHost;
  int32_t m_usedPort = 0;
  int32_t m_usedIndex = 0;
  std::atomic<int64_t> m_lastKeepAliveMs{0};
  const int64_t m_keepAliveMs;
  const int32_t m_transportType;
  const uint8_t m_dedicated;
  const uint8_t m_multicast;
  const int32_t m_state = -1;
  bool m_dataOver = false;  // poll thread only
  bool m_started = false;   // owner's thread only
  bool m_rtpAttached = false;  // under m_mutex
  VPSDKModule* m_noticeTarget = nullptr;  // not owned; the transit module outlives its RTSP modules
  uint32_t m_localCSeq = 0;               // without an entity (tests)
  std::mutex m_sentMutex;                 // guards m_sentCSeqs (a close may come from any caller of the client)
  std::set<int32_t> m_sentCSeqs;          // CSeqs of the commands waiting for a response
  dsl::DRunner m_pollThread;
};

}  // namespace VPSdk
