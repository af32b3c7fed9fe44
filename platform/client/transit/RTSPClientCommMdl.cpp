/*
 * Carries out RTSP commands that arrive as messages, over one connection to a media server, and
 * answers each message when its response comes in. DealWithOneRequest connects if needed, lets
 * PlanRtspRequest work out the header fields, sends the request and parks the message under its
 * CSeq. The poll thread runs PollTask, whose client calls back into onResponse, onDisconnect and
 * onSetParameter; these find the parked message again by CSeq or post a notice. m_mutex keeps
 * sending and polling apart, m_sentMutex guards the set of unanswered numbers, and the list of
 * addresses that worked is shared by the whole process.
 */
#include "platform/client/transit/RTSPClientCommMdl.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <utility>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/ServerSession.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/client/transit/RTPCommUnit.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/dsl/DClock.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

constexpr size_t kHostMax = 45;
constexpr size_t kTransportMax = 127;
constexpr float kReverseDownloadScale = 16.0f;

// Addresses that answered once, shared by every RTSP module of the process.
std::mutex g_knownGoodMutex;
std::list<std::pair<std::string, int32_t>> g_knownGood;  // guarded by g_knownGoodMutex

bool IsKnownGood(const std::string& host, int32_t port) {
  std::lock_guard<std::mutex> lock(g_knownGoodMutex);
  for (const auto& e : g_knownGood)
    if (e.first == host && e.second == port) return true;
  return false;
}

void AddKnownGood(const std::string& host, int32_t port) {
  std::lock_guard<std::mutex> lock(g_knownGoodMutex);
  // Checked under the same lock as the insertion, so two modules that connect to one address at
  // once leave a single entry.
  for (const auto& e : g_knownGood)
    if (e.first == host && e.second == port) return;
  g_knownGood.emplace_back(host, port);
}

void RemoveKnownGood(const std::string& host, int32_t port) {
  std::lock_guard<std::mutex> lock(g_knownGoodMutex);
  g_knownGood.remove(std::make_pair(host, port));
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 2,047 characters is cut off, because vsnprintf keeps the last byte of the buffer for
// the terminating zero.
std::string Format(const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::string ClockText(int64_t seconds) {
  struct tm t {};
  if (VPSDKTime::LocalTime(&t, &seconds) != 0) return "";
  return Format("%04d%02d%02dT%02d%02d%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// The Session id of a response header, without its ";timeout=" part.
std::string SessionId(const char* header) {
  // A null header gives an empty id. The part from ';' goes first, then trailing blanks, then the
  // excess length, so "abc ;timeout=60" becomes "abc".
  std::string s = header ? header : "";
  const size_t semi = s.find(';');
  if (semi != std::string::npos) s.resize(semi);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  if (s.size() > static_cast<size_t>(kRtspSessionMax)) s.resize(kRtspSessionMax);
  return s;
}

void CopyField(char* dst, size_t size, const std::string& src) {
  // Cuts src to size - 1 characters and always terminates it. The "%s" format matters: URLs may
  // contain percent signs, which must be copied and not interpreted.
  std::snprintf(dst, size, "%s", src.c_str());
}

}  // namespace

void ClearKnownGoodAddresses() {
  std::lock_guard<std::mutex> lock(g_knownGoodMutex);
  g_knownGood.clear();
}

// ---- request rules

std::string TokenUrl(const RtstMsg& b, const std::string& url) {
  // A URL that already has a query is extended with '&', otherwise '?' opens one.
  const char* sep = url.find('?') != std::string::npos ? "&" : "?";
  // The token goes out unsigned: -2 is written as 4294967294. Only the branches below the redirect
  // and m_vsFlag cases treat -1 as "no token".
  const auto token = static_cast<unsigned long>(static_cast<uint32_t>(b.m_token));
  const std::string& track = b.m_trackID;
  if (b.m_command == RTSP_CMD_SETUP_REDIRECT)
    return Format("%s%stoken=%lu&trackID=%s", url.c_str(), sep, token, track.c_str());
  if (b.m_vsFlag) return Format("%s%s&trackID=%s", url.c_str(), sep, track.c_str());
  if (b.m_token == -1) return b.m_destFlag ? url + track : url;
  // The track text follows the token with no separator added, so m_trackID must bring its own.
  if (b.m_destFlag) return Format("%s%stoken=%lu%s", url.c_str(), sep, token, track.c_str());
  return Format("%s%stoken=%lu", url.c_str(), sep, token);
}

// The first matching case decides: m_vsFlag, then an explicit destination, multicast, a local UDP
// port, and last the connection's transport type. Except for the m_vsFlag text, the play mode and
// the domain id are then appended.
std::string SetupTransport(const RtstMsg& b, int32_t transportType, uint8_t multicast) {
  if (b.m_vsFlag) return "VS/AVP/TCP;unicast;interleaved=0-1";
  std::string t;
  const char* dest = b.m_destination.c_str();
  const int port = b.m_destPort;
  if (b.m_destFlag) {
    switch (b.m_destKind) {
      case 1: t = Format("RTP/AVP/UDP;unicast;destination=%s;client_port=%d-%d", dest, port, port + 1); break;
      case 2: t = Format("NONE/AVP/UDP;unicast;destination=%s;client_port=%d-%d", dest, port, port + 1); break;
      case 3: t = Format("RTP/AVP/SIP;unicast;destination=%s;client_port=%d-%d", dest, port, port + 1); break;
      case 4: t = Format("NONE/AVP/TCP;unicast;destination=%s", dest); break;
      case 5: t = "RTP/AVP/GBTP;unicast;"; break;
      default: break;
    }
  } else if (multicast) {
    t = b.m_trackID == std::to_string(kMulticastTrack) ? "NONE/AVP/UDP;multicast" : "RTP/AVP/UDP;multicast";
  } else if (b.m_localRtpPort > 0) {
    // RTP takes the given port and RTCP the next one, so 5000 is announced as 5000-5001.
    t = Format("RTP/AVP/UDP;unicast;client_port=%d-%d", b.m_localRtpPort, b.m_localRtpPort + 1);
  } else if (transportType == 2) {
    t = "RTP/AVP/TCP; interleaved=0-1";
  } else {
    t = "RTP/AVP/VSTP;unicast";
  }
  t += b.m_playMode == 1 ? ";playmode=playback" : ";playmode=download";
  if (!b.m_domainId.empty()) t += ";device_domain_id=" + b.m_domainId;
  // The cut removes the end of the text, so a long device_domain_id suffers before the transport
  // itself.
  if (t.size() > kTransportMax) t.resize(kTransportMax);
  return t;
}

namespace {

// Scale or Speed of a playback PLAY.
void PlaybackRate(const RtstMsg& b, RtspRequestPlan* plan) {
  const float speed = b.m_speed;
  const int32_t mode = b.m_eSpeedMode;
  if (!b.m_reverse) {
    if (b.m_playMode == 1) {
      if (mode == 0 || mode == 1)
        plan->speed = Format("%.3f", speed);
      else
        plan->scale = Format("%.3f", speed);
    } else {
      plan->speed = b.m_destFlag ? Format("%.3f", speed) : "full";
    }
    return;
  }
  if (b.m_playMode == 1) {
    // The minus sign comes from the format string, so m_speed has to be a magnitude; a negative
    // value would print two signs.
    if (mode == 0 || mode == 2)
      plan->scale = Format("-%.3f", speed);
    else
      plan->speed = Format("-%.3f", speed);
  } else {
    // Reverse download ignores m_speed and always asks for -16.000.
    plan->scale = Format("-%.3f", kReverseDownloadScale);
  }
}

}  // namespace

// Works only from its arguments and touches no connection, so a refused command is known before
// anything is sent. The caller must test result first, because the other fields may be only partly
// filled.
RtspRequestPlan PlanRtspRequest(const RtstMsg& b, const std::string& url, int32_t transportType, uint8_t multicast) {
  RtspRequestPlan plan;
  const int32_t cmd = b.m_command;
  if (cmd < RTSP_CMD_OPTIONS || cmd > RTSP_CMD_SETUP_REDIRECT) {
    plan.result = kRtspUnknownCommand;
    return plan;
  }
  plan.url = (cmd == RTSP_CMD_OPTIONS || cmd == RTSP_CMD_DESCRIBE) ? url : TokenUrl(b, url);
  switch (cmd) {
    case RTSP_CMD_OPTIONS:
      plan.method = cfl::HTTP_OPTIONS;
      plan.userAgent = true;
      break;
    case RTSP_CMD_DESCRIBE:
      plan.method = cfl::RTSP_DESCRIBE;
      plan.userAgent = true;
      plan.acceptSdp = true;
      break;
    case RTSP_CMD_SETUP:
    case RTSP_CMD_SETUP_REDIRECT:
      plan.method = cfl::RTSP_SETUP;
      plan.transport = SetupTransport(b, transportType, multicast);
      break;
    case RTSP_CMD_PLAY:
      plan.method = cfl::RTSP_PLAY;
      // Only this media type carries a rate and a range on PLAY, and it needs the session id that
      // an earlier SETUP response stored in the body.
      if (b.m_mediaType == 2) {
        if (b.m_rtspSession.empty()) {
          plan.result = kRtspSendFailed;
          return plan;
        }
        PlaybackRate(b, &plan);
        const bool hasBegin = b.m_beginTime != 0;
        const bool hasEnd = b.m_endTime != 0;
        if (hasBegin && hasEnd)
          plan.range = "clock=" + ClockText(b.m_beginTime) + "-" + ClockText(b.m_endTime);
        else if (!hasBegin && !hasEnd)
          plan.range = "0";
      }
      break;
    case RTSP_CMD_PAUSE: plan.method = cfl::RTSP_PAUSE; break;
    case RTSP_CMD_TEARDOWN: plan.method = cfl::RTSP_TEARDOWN; break;
    case RTSP_CMD_PLAY_BYTES:
      plan.method = cfl::RTSP_PLAY;
      // For this command m_beginTime is a byte offset, not a time: 1000 gives "byte=1000-", open
      // to the end.
      plan.range = Format("byte=%llu-", static_cast<unsigned long long>(b.m_beginTime));
      break;
    case RTSP_CMD_PLAY_CLOCK:
      plan.method = cfl::RTSP_PLAY;
      plan.range = "clock=" + ClockText(b.m_beginTime) + "-" + ClockText(b.m_endTime);
      break;
    default: break;
  }
  return plan;
}

std::vector<std::string> ParseSdpTrackIds(const char* sdp, size_t length) {
  static const char kKey[] = "a=control:trackID=";
  const size_t keyLen = sizeof kKey - 1;
  std::vector<std::string> ids;
  // Searching a copy of exactly length bytes means sdp needs no terminating zero, and a null sdp
  // yields an empty list.
  const std::string text(sdp ? sdp : "", sdp ? length : 0);
  size_t pos = 0;
  for (;;) {
    const size_t at = text.find(kKey, pos);
    if (at == std::string::npos) break;
    const size_t start = at + keyLen;
    const size_t end = text.find("\r\n", start);
    // A line without its "\r\n" or an id that is too long ends the scan, but ids found before it
    // are kept. "a=control:trackID=1\r\n" yields "1".
    if (end == std::string::npos) break;
    if (end - start > static_cast<size_t>(kMaxTrackIdLength)) break;
    ids.push_back(text.substr(start, end - start));
    pos = end;
  }
  return ids;
}

bool IsFollowableRedirect(const std::string& location) {
  static const char kScheme[] = "rtsp://";
  if (location.size() > kRedirectUrlMax || location.compare(0, sizeof kScheme - 1, kScheme) != 0) return false;
  for (char c : location)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;
  // No user information: the host must be the whole authority before the port.
  const size_t authorityEnd = location.find('/', sizeof kScheme - 1);
  if (location.substr(0, authorityEnd).find('@') != std::string::npos) return false;
  char host[kUrlHostMax + 1] = {};
  int32_t port = 0;
  if (ParseUrlHostPort(location.c_str(), host, &port) < 0 || port < 1 || port > 65535) return false;
  return IsPlainHostText(host);
}

RtspServerCandidates::RtspServerCandidates(const char* urlList) {
  static_assert(kUrlListPieces == kCandidateCount, "one candidate per piece of the list");
  // Zeroed buffers make a list with fewer than four pieces leave empty strings for the rest.
  char b0[cfl::kUrlLen] = {}, b1[cfl::kUrlLen] = {}, b2[cfl::kUrlLen] = {}, b3[cfl::kUrlLen] = {};
  char* urls[kUrlListPieces] = {b0, b1, b2, b3};
  SplitUrlList(urlList ? urlList : "", urls, cfl::kUrlLen);
  for (int i = 0; i < kCandidateCount; ++i) {
    const int32_t r = ParseUrlHostPort(urls[i], hostText[i], &ports[i]);
    // The address family is taken from the first candidate alone.
    if (i == 0) ipv6 = r == 1;
    // hosts points into this object's own hostText, so the pointers are good only while the object
    // lives.
    hosts[i] = hostText[i];
  }
}

// ---- module

CRTSPClientCommMdl::CRTSPClientCommMdl(int32_t moduleId, VPSDKEntityImpl* entity, int32_t transportType,
                                       uint8_t dedicated, uint8_t multicast, int64_t keepAliveMs)
    : VPSDKModule(VPSDK_MODULE_KIND_RTSP, entity, moduleId),
      m_keepAliveMs(keepAliveMs),
      m_transportType(transportType),
      m_dedicated(dedicated),
      m_multicast(multicast) {
  // Multicast wins over the transport type and gets the text-only client, which does not look for
  // '$' frames. Types 2 and 3 get framed clients, with 16-bit and 32-bit lengths.
  if (multicast & 1) {
    m_client = std::make_unique<CRTSPClient>(this, 0);
  } else if (transportType == 2) {
    m_client = std::make_unique<CRTSPStdClient>(this, 0);
  } else if (transportType == 3) {
    auto daver = std::make_unique<CRTSPDaverClient>(this, 0);
    daver->setDaverFraming(true);
    m_client = std::move(daver);
  } else {
    m_client = std::make_unique<CRTSPClient>(this, 0);
  }
}

CRTSPClientCommMdl::~CRTSPClientCommMdl() {
  Stop();
  // Stop() returns early on a module that was not started, so the thread is stopped here too. It
  // must have ended before m_client goes, since PollTask uses that client.
  m_pollThread.Stop();
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    m_client.reset();
  }
}

int CRTSPClientCommMdl::Start() {
  if (m_started) return 0;
  VPSDKModule::Start();
  m_pollThread.Start([this] { return PollTask(); }, "rtspPoll");
  m_started = true;
  return 0;
}

void CRTSPClientCommMdl::Stop() {
  if (!m_started) return;
  m_started = false;
  // The poll thread ends first, so no response can compete for the messages that are answered
  // below.
  m_pollThread.Stop();
  VPSDKModule::Stop();
  // The module goes with its connection: the commands that wait for their
  // response hear that it closed, those never sent that they were not.
  {
    std::lock_guard<std::mutex> sent(m_sentMutex);
    m_sentCSeqs.clear();
  }
  AnswerEveryWaiting(kRtspConnectionClosed);
  AnswerQueuedRequests(kRtspSendFailed);
}

void CRTSPClientCommMdl::SetServerAddresses(const char* const hosts[kCandidateCount],
                                            const int32_t ports[kCandidateCount]) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  for (int i = 0; i < kCandidateCount; ++i) {
    // Hosts are cut to kHostMax here and in IsSameServer alike; without the same cut there, a
    // longer name would never compare equal to its stored form.
    m_hosts[i].assign(hosts[i] ? hosts[i] : "", hosts[i] ? strnlen(hosts[i], kHostMax) : 0);
    m_ports[i] = ports[i];
  }
}

int32_t CRTSPClientCommMdl::IsSameServer(const char* const hosts[kCandidateCount],
                                         const int32_t ports[kCandidateCount]) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  for (int i = 0; i < kCandidateCount; ++i) {
    const std::string h(hosts[i] ? hosts[i] : "", hosts[i] ? strnlen(hosts[i], kHostMax) : 0);
    if (h != m_hosts[i] || ports[i] != m_ports[i]) return 0;
  }
  return 1;
}

std::string CRTSPClientCommMdl::ServerAddress() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  return m_usedHost;
}

int32_t CRTSPClientCommMdl::AttachRtpSession(CRTPCommUnit* unit) {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if ((m_transportType != 2 && m_transportType != 3) || m_multicast != 0 || !unit) return -1;
  auto* sess = dynamic_cast<CRTPSessStdTcp*>(unit->rtpSession());
  auto* client = dynamic_cast<CRTSPStdClient*>(m_client.get());
  // Both casts are checked before either side is linked, so a failure leaves nothing half
  // attached.
  if (!sess || !client) return -1;
  client->setRtpListener(sess);
  sess->bindRtspClient(client, 0);
  // For transport type 2 this flag also lets PollTask begin reading the socket.
  m_rtpAttached = true;
  return 0;
}

int32_t CRTSPClientCommMdl::DetachRtpSession() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if ((m_transportType != 2 && m_transportType != 3) || m_multicast != 0) return -1;
  auto* client = dynamic_cast<CRTSPStdClient*>(m_client.get());
  if (!client) return -1;
  // Waits for a media delivery in progress, because the client holds its listener lock during that
  // call.
  client->takeRtpListener();
  m_rtpAttached = false;
  return 0;
}

// The number is the key under which a waiting message is found again. Keep-alives draw from the
// same source, so their answers do not match a pending command.
uint32_t CRTSPClientCommMdl::NextCSeq() { return m_entity ? m_entity->NextSequence() : ++m_localCSeq; }

std::string CRTSPClientCommMdl::ChosenUrl(const std::string& list) {
  char b0[cfl::kUrlLen] = {}, b1[cfl::kUrlLen] = {}, b2[cfl::kUrlLen] = {}, b3[cfl::kUrlLen] = {};
  char* urls[kUrlListPieces] = {b0, b1, b2, b3};
  SplitUrlList(list.c_str(), urls, cfl::kUrlLen);
  // The message's URL list must have the same order as the server addresses, because the index of
  // the connected address selects the URL. An index out of range falls back to the first.
  return urls[m_usedIndex >= 0 && m_usedIndex < kCandidateCount ? m_usedIndex : 0];
}

int32_t CRTSPClientCommMdl::ConnectTo(const char* host, int32_t port) {
  m_client->setTimeout(kConnectTimeoutSec, 0);
  const int r = m_client->connect(host, port);
  // The timeout is meant for connect alone and is set back to zero before the result is returned,
  // on failure too.
  m_client->setTimeout(0, 0);
  DSL_LOG_INFO("[VPSDK] ConnectServer IP=[%s],PORT=[%d],ConnectRet=[%d]", host, port, r);
  return r;
}

int32_t CRTSPClientCommMdl::ConnectServer() {
  if (m_connected) return 0;
  // Once an address has been used, a reconnect tries only that one, which keeps m_usedIndex and
  // the URL choice valid.
  if (m_usedPort != 0) {
    if (ConnectTo(m_usedHost.c_str(), m_usedPort) < 0) return -1;
    m_lastKeepAliveMs = dsl::NowMonotonicMs();
    m_connected = true;
    return 0;
  }
  auto use = [this](int i) {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    m_usedHost = m_hosts[i];
    m_usedPort = m_ports[i];
    m_usedIndex = i;
    // Starting the interval here puts the first keep-alive a full m_keepAliveMs after connecting.
    // PollTask leaves the client alone until m_connected is set.
    m_lastKeepAliveMs = dsl::NowMonotonicMs();
    m_connected = true;
  };
  for (int i = 0; i < kCandidateCount; ++i) {
    if (!IsKnownGood(m_hosts[i], m_ports[i])) continue;
    if (ConnectTo(m_hosts[i].c_str(), m_ports[i]) >= 0) {
      use(i);
      return 0;
    }
    // A remembered address that fails loses its mark for all modules, and the search goes on with
    // the probe.
    RemoveKnownGood(m_hosts[i], m_ports[i]);
    break;
  }
  int n = 0;
  std::string line;
  for (int i = 0; i < kCandidateCount; ++i) {
    if (m_hosts[i].empty() || m_ports[i] <= 0) continue;
    ++n;
  }
  ServerAddressEntry entries[kCandidateCount];
  for (int i = 0; i < n; ++i) {
    std::snprintf(entries[i].addr, sizeof entries[i].addr, "%s", m_hosts[i].c_str());
    entries[i].port = m_ports[i];
    line += Format("%s:%d ", m_hosts[i].c_str(), m_ports[i]);
  }
  DSL_LOG_INFO("CRTSPClientCommMdl::CheckConnection %s,time:%d", line.c_str(), static_cast<int>(VPSDKTime::Now()));
  if (n == 0) return -1;
  ProbeServerAddresses(entries, n, kProbeTimeoutMs, 0);
  for (int i = 0; i < n; ++i) {
    if (!entries[i].reachable) continue;
    DSL_LOG_INFO("CRTSPClientCommMdl::ConnectServer %s,time:%d", m_hosts[i].c_str(),
                 static_cast<int>(VPSDKTime::Now()));
    if (ConnectTo(m_hosts[i].c_str(), m_ports[i]) >= 0) {
      use(i);
      // Remembered only after a real connection, so later modules can try this address without
      // probing.
      AddKnownGood(m_hosts[i], m_ports[i]);
      return 0;
    }
  }
  return -1;
}

// A non-zero result means that msg was neither parked nor answered here. The numbers of failed
// plans and sends are not reused, so the CSeq values may have gaps.
int32_t CRTSPClientCommMdl::DealWithOneRequest(VPSDKMessage* msg) {
  if (!msg) return VPSDK_RET_NULL_MESSAGE;
  auto* body = msg->Body<RtstMsg>();
  if (!body || body->m_cmd != VPSDK_CMD_RTST) return VPSDK_RET_UNKNOWN_TYPE;
  if (ConnectServer() != 0) return kRtspNotReachable;
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  const uint32_t cseq = NextCSeq();
  const RtspRequestPlan plan = PlanRtspRequest(*body, ChosenUrl(body->m_urlList), m_transportType, m_multicast);
  if (plan.result != 0) return plan.result;
  dsl::DRef<CRTSPRequestPdu> pdu(new CRTSPRequestPdu());
  cfl::HTTPRequest* req = pdu->request();
  req->method = plan.method;
  CopyField(req->URL, sizeof req->URL, plan.url);
  CopyField(req->CSeq, sizeof req->CSeq, std::to_string(cseq));
  CopyField(req->Session, sizeof req->Session, body->m_rtspSession.substr(0, kRtspSessionMax));
  CopyField(req->Transport, sizeof req->Transport, plan.transport);
  CopyField(req->Range, sizeof req->Range, plan.range);
  CopyField(req->Scale, sizeof req->Scale, plan.scale);
  CopyField(req->Speed, sizeof req->Speed, plan.speed);
  if (plan.userAgent) CopyField(req->UserAgent, sizeof req->UserAgent, kRtspUserAgent);
  if (plan.acceptSdp) CopyField(req->Accept, sizeof req->Accept, "application/sdp");
  if (m_client->sendPdu(0, pdu.get()) < 0) {
    DSL_LOG_INFO("[PSDK] CRTSPClientCommMdl::DealWithOneRequest: Send packet failed, statsu=%d", body->m_command);
    return kRtspSendFailed;
  }
  {
    std::lock_guard<std::mutex> sent(m_sentMutex);
    m_sentCSeqs.insert(static_cast<int32_t>(cseq));
  }
  // Parking after the send works because m_mutex is still held: PollTask needs it to read, so the
  // response cannot be handled before the message is in place.
  AddWaitingMsg(static_cast<int32_t>(cseq), msg);
  return 0;
}

int CRTSPClientCommMdl::onResponse(int id, int connection, CRTSPPdu* pdu) {
  auto* rsp = dynamic_cast<cfl::HTTPResponse*>(pdu ? pdu->getPdu() : nullptr);
  if (!rsp) return -1;
  // Text that is no number gives 0. The cast to int32_t matches the one made when sending, so
  // large numbers still meet their key.
  const auto cseq = static_cast<int32_t>(std::strtoul(rsp->CSeq, nullptr, 10));
  {
    std::lock_guard<std::mutex> sent(m_sentMutex);
    m_sentCSeqs.erase(cseq);
  }
  VPSDKMessagePtr msg;
  // Answers to keep-alives end here, as those requests park no message.
  if (TakeWaitingMsg(cseq, &msg) != 0 || !msg) return -1;
  auto* body = msg->Body<RtstMsg>();
  if (!body) return -1;
  body->m_rtspModuleId = m_moduleId;
  const int32_t status = rsp->statusCode;
  const int32_t cmd = body->m_command;
  // A refusal keeps its status readable: 404 becomes kRtspRefusalBase + 404.
  int32_t ret = kRtspRefusalBase + status;
  if (status >= 200 && status <= 299) {
    ret = 0;
    if (cmd == RTSP_CMD_OPTIONS) body->m_rangeText = rsp->Range;
    if (cmd == RTSP_CMD_DESCRIBE) {
      // Set by every successful DESCRIBE; a later SETUP using this body then takes the m_vsFlag
      // branches of TokenUrl and SetupTransport.
      body->m_vsFlag = 1;
      const auto* sdp = reinterpret_cast<const char*>(rsp->getBody());
      body->m_sdp.assign(sdp, static_cast<size_t>(std::max(0, rsp->getBodyLength())));
      body->m_vecTrackId = ParseSdpTrackIds(sdp, static_cast<size_t>(std::max(0, rsp->getBodyLength())));
    }
    if (cmd == RTSP_CMD_SETUP || cmd == RTSP_CMD_SETUP_REDIRECT) {
      body->m_rtspSession = SessionId(rsp->Session);
      body->m_transportText = rsp->Transport;
    }
  } else if (cmd == RTSP_CMD_SETUP_REDIRECT && status >= 300 && status <= 399) {
    // The cast holds because dispatch wraps whatever is not a request in a CRTSPResponsePdu. For a
    // followable target the caller gets 0 with the new URL in m_urlList; otherwise the refusal
    // code stands.
    const std::string location = static_cast<CRTSPResponsePdu*>(pdu)->location();
    if (IsFollowableRedirect(location)) {
      body->m_urlList = location;
      ret = 0;
    } else {
      DSL_LOG_INFO("[PSDK] CRTSPClientCommMdl::onResponse: redirect not followed");
    }
  }
  msg->Reply(ret);
  return 0;
}

int CRTSPClientCommMdl::onDisconnect(int id, int connection) {
  m_connected = false;
  std::set<int32_t> unanswered;
  {
    std::lock_guard<std::mutex> sent(m_sentMutex);
    // The set is swapped out under the lock, so replies run without m_sentMutex and each number is
    // handled once.
    unanswered.swap(m_sentCSeqs);
  }
  for (int32_t cseq : unanswered) {
    VPSDKMessagePtr msg;
    if (TakeWaitingMsg(cseq, &msg) != 0 || !msg) continue;  // purged meanwhile
    if (auto* body = msg->Body<RtstMsg>()) body->m_rtspModuleId = m_moduleId;
    msg->Reply(kRtspConnectionClosed);
  }
  PostNotice(VPSDK_CMD_VIDEO_RTSP_DISCONNECT);
  return 0;
}

int CRTSPClientCommMdl::onSetParameter(int id, int connection, CRTSPPdu* pdu) {
  // Only the first SET_PARAMETER posts the notice, whatever it contains; repeats are ignored.
  if (m_dataOver) return 0;
  m_dataOver = true;
  PostNotice(VPSDK_CMD_DATA_OVER);
  return 0;
}

void CRTSPClientCommMdl::PostNotice(int32_t type) {
  // An explicit notice target comes first, then the entity's transit module. With neither, the
  // notice is dropped.
  VPSDKModule* target = m_noticeTarget ? m_noticeTarget : (m_entity ? m_entity->GetTransitModule() : nullptr);
  if (!target) return;
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
  if (auto* d = msg->Body<VideoRtspDisconnectMsg>()) {
    d->m_session = m_moduleId;
    d->m_rtspModuleId = m_moduleId;
  }
  if (auto* o = msg->Body<DataOverMsg>()) o->m_rtspModuleId = m_moduleId;
  msg->Post(target, nullptr, 1);
}

int CRTSPClientCommMdl::PollTask() {
  dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
  if (!m_client || !m_connected) return 0;
  // Media read before a session is attached would be consumed and lost, so nothing is polled until
  // then. Command responses and keep-alives wait as well.
  if (m_transportType == 2 && m_multicast == 0 && !m_rtpAttached) return 0;
  m_client->poll();
  // poll() may have called onDisconnect, which clears m_connected; no keep-alive should then be
  // sent.
  if (!m_connected) return 0;
  const int64_t now = dsl::NowMonotonicMs();
  if (now - m_lastKeepAliveMs >= m_keepAliveMs) {
    // Updated before sending, so a failed keep-alive is not repeated until the next interval has
    // passed.
    m_lastKeepAliveMs = now;
    dsl::DRef<CRTSPRequestPdu> pdu(new CRTSPRequestPdu());
    cfl::HTTPRequest* req = pdu->request();
    req->method = cfl::HTTP_OPTIONS;
    CopyField(req->URL, sizeof req->URL, "*");
    CopyField(req->CSeq, sizeof req->CSeq, std::to_string(NextCSeq()));
    m_client->sendPdu(0, pdu.get());
  }
  return 0;
}

}  // namespace VPSdk
