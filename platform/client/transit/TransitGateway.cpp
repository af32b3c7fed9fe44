// The media-gateway legs of the transit module: the gateway open (its first
// SETUP goes to the platform's media gateway, whose answer or redirect names
// the media server the stream then comes from) and the external stream
// address, which is only built, never opened.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

constexpr int32_t kGatewayRightView = 1;
// Limits the camera form before escaping; each escaped character then adds two more, so the final
// text can be longer than this.
constexpr size_t kCameraFormMax = 63;
constexpr size_t kUrlMax = kStreamUrlLen - 1;

// "@" and "$" escaped from the second character on.
std::string EscapeGatewayText(const std::string& text) {
  // The first character is copied as it is, even when it is "@" or "$": "$0" stays "$0", while
  // "a@b$2" becomes "a%40b%242".
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && text[i] == '@') {
      out += "%40";
    } else if (i > 0 && text[i] == '$') {
      out += "%24";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Any value other than 2 and 3, zero included, gives "h264".
const char* CodecName(int32_t codec) {
  switch (codec) {
    case 3: return "jpeg";
    case 2: return "mpeg4";
    default: return "h264";
  }
}

// There is no case for 5, so it gives "CIF" like every other unlisted value.
const char* ResolutionName(int32_t resolution) {
  switch (resolution) {
    case 1: return "1080P";
    case 2: return "130M";
    case 3: return "720P";
    case 4: return "D1";
    case 6: return "QCIF";
    case 7: return "VGA";
    case 8: return "QVGA";
    default: return "CIF";
  }
}

}  // namespace

// Builds "device$channel" and escapes it: device "1000001" with channel 2 gives "1000001%242". A
// negative channel number counts as 0. The cut to kCameraFormMax comes before the escaping, so it
// cannot split a "%24" or "%40".
std::string MakeMgwCameraId(const char* cameraId) {
  const std::string id(cameraId ? cameraId : "");
  std::string device;
  GetDeviceIdFromCameraId(id, &device);
  std::string name = device + "$" + std::to_string(std::max(0, GetChannelNoFromCameraId(id)));
  if (name.size() > kCameraFormMax) name.resize(kCameraFormMax);
  return EscapeGatewayText(name);
}

// Keeps what stands before the first "$" and after the last one: "1000001$1$0$2" becomes
// "1000001%242". An id without "$" is kept whole. Unlike EscapeGatewayText, this escapes "@" in
// the first position too.
std::string MakeExternalCameraId(const char* cameraId) {
  const std::string id(cameraId ? cameraId : "");
  const size_t first = id.find('$');
  const size_t last = id.rfind('$');
  std::string form = first == std::string::npos ? id : id.substr(0, first) + "%24" + id.substr(last + 1);
  std::string out;
  for (char c : form) out += c == '@' ? std::string("%40") : std::string(1, c);
  return out;
}

// Gives null when the entity's CMS module is absent or of another type, so callers must test it
// before use.
CMSClientMdl* TransitModule::CmsClient() const { return dynamic_cast<CMSClientMdl*>(Cms()); }

// ---- external stream address

int32_t TransitModule::HandelGetExternalStreamUrl(VPSDKMessage* msg) {
  auto* b = msg->Body<GetExternalStreamUrlMsg>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  CMSClientMdl* cms = CmsClient();
  char server[kAddressLen] = {};
  if (cms) cms->GetServerIp(server, sizeof server);
  // An empty address covers both a missing CMS module and one that gave no address. Past this test
  // cms cannot be null, which the port call below relies on.
  if (server[0] == 0) return kAnswerNoGateway;
  const int32_t port = cms->GetMgwPort();
  const std::string camera = MakeExternalCameraId(b->m_cameraId);
  // Twice the size of the answer's limit; snprintf cuts anything longer, and the result is cut
  // again to kUrlMax when it goes into the body.
  char url[kStreamUrlLen * 2] = {};
  // Without usedvcs the address leaves out the codec, resolution, frame rate and bit rate
  // parameters altogether.
  if (b->m_usedvcs == 0) {
    std::snprintf(url, sizeof url, "rtsp://%s:%d/duv/monitor/param?cameraid=%s&substream=%d&trackID=%d", server,
                  port, camera.c_str(), b->m_substream, b->m_trackID);
  } else {
    std::snprintf(url, sizeof url,
                  "rtsp://%s:%d/duv/monitor/param?cameraid=%s&substream=%d&vcsvideocodec=%s&vcsresolution=%s"
                  "&vcsfps=%d&vcsbps=%d&usedvcs=%d&trackID=%d",
                  server, port, camera.c_str(), b->m_substream, CodecName(b->m_videoCodec),
                  ResolutionName(b->m_resolution), b->m_vcsfps, b->m_vcsbps, b->m_usedvcs, b->m_trackID);
  }
  BoundedCopy(b->m_url, std::string(url).substr(0, kUrlMax).c_str());
  msg->Reply(b->m_retVal);
  return 0;
}

// ---- gateway open

int32_t TransitModule::HandleOpenVideoExMgw(VPSDKMessage* msg) {
  // A non-zero return means the open failed before any RTSP command was posted. On success the
  // message goes along with the SETUP, and OnOpenVideoReDirectResponse picks it up when the answer
  // comes.
  auto* b = msg->Body<OpenVideoExMgw>();
  if (!b) return VPSDK_RET_NULL_MESSAGE;
  if (m_entity) {
    // Checked before a session exists, so a refusal leaves nothing to undo. Without an entity the
    // check is skipped.
    const int32_t r = m_entity->CheckChannelRight(b->m_cameraId, kGatewayRightView);
    if (r != 0) return r;
  }
  dsl::DRef<RealSession> s = EnterRealSession(*b);
  CMSClientMdl* cms = CmsClient();
  char gateway[kAddressLen] = {};
  if (cms) cms->GetMgwIp(gateway, sizeof gateway);
  if (gateway[0] == 0) {
    // From EnterRealSession on, each failure must remove the session. Module id 0 is passed
    // because no RTSP leg has been prepared yet; the failure after PrepareRtspLeg passes the
    // session's module id instead.
    DelRealSession(0, s->SessionId());
    return kAnswerNoGateway;
  }
  char url[kStreamUrlLen] = {};
  std::snprintf(url, sizeof url, "rtsp://%s:%d/duv/monitor/param?cameraid=%s&substream=%d", gateway,
                cms->GetMgwPort(), MakeMgwCameraId(b->m_cameraId).c_str(), b->m_streamType);
  b->m_rtspUrl = url;
  // Type 1 becomes 2, the interleaved client of the RTSP module; other values pass unchanged.
  const int32_t transport = b->m_transportType == 1 ? 2 : b->m_transportType;
  RtspLeg leg = PrepareRtspLeg(s.get(), b->m_rtspUrl, transport, 0, "realRtspMdl");
  if (leg.result != 0) {
    DelRealSession(s->rtspMdlId, s->SessionId());
    DSL_LOG_INFO("TransitModule::OnOpenVideoResponse rtp listen failed : sessionId[%d],sessionForCMS[%d],"
                 "rtspMdlId[%d], RtpPort[%d]", s->SessionId(), 0, s->rtspMdlId, leg.localPort);
    return leg.result;
  }
  // The session is filled in before the command is posted, because the RTSP module works on its
  // own threads and its answer may come at once. Both values are 0 as this road has no CMS session
  // or token yet.
  s->sessionForCMS = 0;
  s->token = 0;
  s->rtspUrl = b->m_rtspUrl;
  s->m_mediaStep = MEDIA_STEP_RTSP_SENT;
  // Only transport 0 sends a local RTP port; the others send 0.
  PostRtspCommand(s.get(), RTSP_CMD_SETUP_REDIRECT, transport == 0 ? leg.localPort : 0, msg, "");
  DSL_LOG_INFO("TransitModule::OnOpenVideoResponse sendMsg to RtspMdl : sessionId[%d],sessionForCMS[%d],rtspMdlId[%d]",
               s->SessionId(), 0, s->rtspMdlId);
  return 0;
}

// Second half of the gateway open: it matches the answer to the waiting open by sequence, ends the
// gateway session and starts a new one towards the server named in the answer. An answer with no
// waiting open is dropped. The return is 0 on every path, since the outcome reaches the caller
// through the open message.
int32_t TransitModule::OnOpenVideoReDirectResponse(VPSDKMessage* msg) {
  auto* answer = msg->Body<RtstMsg>();
  VPSDKMessagePtr open;
  if (!answer || TakeWaitingMsg(answer->m_sequence, &open) != 0 || !open) return 0;
  auto* b = open->Body<OpenVideoExMgw>();
  if (!b) return 0;
  const int32_t id = static_cast<int32_t>(answer->m_mediaSessId);
  // The session may have been closed while the SETUP was under way; the open still has to be
  // answered then, or its caller would keep waiting.
  dsl::DRef<RealSession> gatewaySession = GetRealSession(id);
  if (!gatewaySession) {
    open->Reply(kAnswerSessionGone);
    return 0;
  }
  // The gateway's own session ends; the stream comes from the server its
  // answer names.
  PostRtspCommand(gatewaySession.get(), RTSP_CMD_TEARDOWN, 0, nullptr, "");
  // The TEARDOWN is posted first, while the session still has its module. It carries no message,
  // so no caller waits for its response.
  DelRealSession(gatewaySession->rtspMdlId, id);
  dsl::DRef<RealSession> s = EnterRealSession(*b);
  if (answer->m_retVal != 0) {
    DSL_LOG_INFO("TransitModule::OnOpenVideoResponse failed : sequence[%d], step[%d], retVal[%d]", id,
                 s->m_mediaStep, answer->m_retVal);
    DelRealSession(0, id);
    open->Reply(answer->m_retVal);
    return 0;
  }
  DGP::DGroupParser* tree = m_entity ? ParserOf(m_entity->GetMainTree()) : nullptr;
  // The camera must be in the entity's main tree before the stream is started; with no entity or
  // no tree the open is refused in the same way.
  if (tree == nullptr || !tree->IsNodeExist(b->m_cameraId, false)) {
    CloseMediaSession(s.get());
    open->Reply(kAnswerNotInTree);
    return 0;
  }
  // The open is not answered here: it is handed on together with the new session and the answer's
  // URL list and token.
  StartRtspRoad(open.get(), s.get(), *b, answer->m_urlList, 0, answer->m_token, true);
  return 0;
}

}  // namespace VPSdk
