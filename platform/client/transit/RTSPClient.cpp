/*
 * Turns a TCP byte stream into RTSP messages and media frames, and keeps outgoing objects alive
 * until they are written. Received bytes enter through onData and are appended to window_;
 * parseAll then works from the front, skipping bytes, taking a '$' frame, or reading a message
 * that dispatch hands to the listener. Each step reports progress, a wait for more bytes, or the
 * end of the connection. window_ and skipRemaining_ describe one stream position, so closing
 * resets both. Sending shares only the transport and inFlight_ with this path.
 */
#include "platform/client/transit/RTSPClient.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/PeerLength.h"

namespace {

constexpr int32_t kHeadLimit = cfl::kHeadCopyLen;  // a head must end within this many bytes
constexpr int kInFlightWindow = 1000;              // completion releases at most this far back

// Words that may start an RTSP message: the status line and the requests a
// server sends.
const char* const kSyncWords[] = {"RTSP/", "OPTIONS", "DESCRIBE", "ANNOUNCE", "SETUP", "PLAY", "PAUSE",
                                  "TEARDOWN", "GET_PARAMETER", "SET_PARAMETER", "REDIRECT", "RECORD"};

// Compares only the bytes that have arrived: "RTS" with avail 3 returns false and sets *partial,
// "RTSP/" returns true. Callers pass at least one byte, since with none every word would count as
// partial.
bool StartsWithSyncWord(const uint8_t* p, int32_t avail, bool* partial) {
  *partial = false;
  for (const char* w : kSyncWords) {
    const int32_t n = static_cast<int32_t>(std::strlen(w));
    const int32_t k = avail < n ? avail : n;
    if (std::memcmp(p, w, static_cast<size_t>(k)) == 0) {
      if (k == n) return true;
      *partial = true;
    }
  }
  return false;
}

}  // namespace

// ---- PDUs

int RtspResponse::onExtraHeader(char* line) {
  if (strncasecmp(line, "Location:", 9) == 0) {
    const char* v = line + 9;
    while (*v == ' ' || *v == '\t') ++v;
    location = v;
  }
  return 0;
}

cfl::HTTPCommon* CreateRtspPdu(const char* bytes, int32_t available, int32_t* consumed, int wholeBody) {
  if (available >= 5 && std::memcmp(bytes, "RTSP/", 5) == 0) {
    auto* r = new RtspResponse();
    const int32_t n = r->fromStream(bytes, available);
    if (consumed) *consumed = n;
    // With wholeBody 1 a short body also gives null, yet *consumed stays non-negative, so its sign
    // tells this case from a head that failed.
    if (n < 0 || (wholeBody == 1 && r->ContentLength > 0 && r->getBodyLength() < r->ContentLength)) {
      delete r;
      return nullptr;
    }
    return r;
  }
  return cfl::HTTPCommon::createFromStream(bytes, available, consumed, wholeBody);
}

CRTSPPdu::CRTSPPdu(cfl::HTTPCommon* pdu) : pdu_(pdu) {
  if (pdu_) pdu_->setProtocol(cfl::HTTP_PROTOCOL_RTSP);
}

CRTSPRequestPdu::CRTSPRequestPdu(cfl::HTTPRequest* pdu) : CRTSPPdu(pdu ? pdu : new cfl::HTTPRequest()) {}

CRTSPResponsePdu::CRTSPResponsePdu(cfl::HTTPResponse* pdu) : CRTSPPdu(pdu ? pdu : new RtspResponse()) {}

std::string CRTSPResponsePdu::location() const {
  auto* r = dynamic_cast<RtspResponse*>(getPdu());
  return r ? r->location : std::string();
}

// ---- CRTSPClient

CRTSPClient::CRTSPClient(IRTSPListener* listener, int id)
    : transport_(id, this, new CThreadMutex()), listener_(listener), id_(id) {
  assert(listener != nullptr && "listener != NULL");
}

CRTSPClient::~CRTSPClient() {
  transport_.close();
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  inFlight_.clear();
}

void CRTSPClient::close() {
  transport_.close();
  // Leftover bytes and a pending skip belong to the old connection; if kept, they would corrupt or
  // swallow the start of the next one.
  window_.clear();
  skipRemaining_ = 0;
}

size_t CRTSPClient::inFlightCount() {
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  return inFlight_.size();
}

int CRTSPClient::keepInFlight(int sendNo, AX_IAddRefAble* keep) {
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  inFlight_[sendNo] = dsl::DRef<AX_IAddRefAble>(keep);
  return sendNo;
}

int CRTSPClient::sendPdu(int value, CRTSPPdu* pdu) {
  if (pdu == nullptr) return -1;
  cfl::HTTPCommon* text = pdu->getPdu();
  if (text == nullptr) return -2;
  dsl::DRef<CRTSPPdu> hold(pdu);  // a wrapper of count 0 lives through this call
  const int32_t len = text->toStream();
  if (len < 0) return -1;
  // Completion may be reported from inside send on a fast path: keep the
  // table lock so the entry is in place before its notice is handled.
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  const int sendNo = transport_.send(value, text->getStream(), len);
  if (sendNo < 0) return sendNo;
  inFlight_[sendNo] = dsl::DRef<AX_IAddRefAble>(pdu);
  return sendNo;
}

int CRTSPClient::onSendProgress(int id, int value, int sendNo, int partial) {
  if (partial != 0) return 0;
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  auto done = inFlight_.find(sendNo);
  if (done == inFlight_.end()) return 0;
  for (auto it = inFlight_.begin(); it != done;) {
    // The completion of one number also releases earlier ones in range: for sendNo 5000 the
    // entries 4000 to 4999 go and 3999 stays. The iterator done remains valid, because erasing
    // from a std::map disturbs no other iterator.
    if (sendNo - it->first <= kInFlightWindow)
      it = inFlight_.erase(it);
    else
      ++it;
  }
  inFlight_.erase(sendNo);
  return 0;
}

int CRTSPClient::onClose(int id, int connection) {
  // Reset before the listener is told, so one that reconnects inside its notice starts with an
  // empty window.
  window_.clear();
  skipRemaining_ = 0;
  return listener_->onDisconnect(id, connection);
}

int CRTSPClient::onConnect(int id, int connection, const char* host, int port) {
  return listener_->onConnect(id, connection, host, port);
}

int CRTSPClient::onData(int id, int connection, const char* data, int len) {
  if (window_.append(data, len) != 0) {
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtsp pdu len too large, drop!");
    skipRemaining_ = 0;
    return 0;
  }
  return parseAll(false);
}

// Runs until the window is empty or a step must wait. Every kProgress has consumed bytes or set
// skipRemaining_, so the loop cannot spin in place. stdReturn only picks the result after an
// impossible frame: -1 if true, else 0.
int CRTSPClient::parseAll(bool stdReturn) {
  while (window_.available() > 0) {
    Step s = Step::kWait;
    if (skipRemaining_ > 0) {
      // The skip may exceed what has arrived: of 300,000 bytes with 1,000 in the window, 1,000 go
      // now and 299,000 wait for later data.
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(skipRemaining_, window_.available()));
      window_.consume(n);
      skipRemaining_ -= n;
      continue;
    }
    if (framed() && window_.readPtr()[0] == '$') {
      s = interleavedStep();
    } else {
      s = rtspStep();
    }
    if (s == Step::kClose) {
      closeFromParser();
      return stdReturn ? -1 : 0;
    }
    if (s == Step::kWait) break;
  }
  return 0;
}

CRTSPClient::Step CRTSPClient::rtspStep() {
  const uint8_t* p = window_.readPtr();
  const int32_t avail = window_.available();
  bool partial = false;
  if (!StartsWithSyncWord(p, avail, &partial)) return partial ? Step::kWait : resync();
  // The PDU reader reads the Content-Length once; everything below works on
  // the number it hands on.
  int32_t read = 0;
  // wholeBody 0 yields a PDU once the head is complete, so the announced length is judged before
  // the body arrives.
  dsl::DRef<cfl::HTTPCommon> pdu(CreateRtspPdu(reinterpret_cast<const char*>(p), avail, &read, 0));
  if (!pdu) {
    if (read == cfl::kPduImpossibleLength) {
      DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtsp message: a Content-Length that no message can have");
      return Step::kClose;
    }
    if (read == cfl::kPduIncompleteHead) return avail >= kHeadLimit ? resync() : Step::kWait;
    return resync();  // a head that does not read
  }
  const int64_t headLen = pdu->headLength();
  const int64_t bodyLen = pdu->ContentLength;  // 0 to INT32_MAX: the reader refused the rest
  if (bodyLen > kRtspMaxBody) {
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtsp message body %lld beyond the window", static_cast<long long>(bodyLen));
    return Step::kClose;
  }
  if (bodyLen >= cfl::CFL_MAX_BODY_LEN) {
    // A body no PDU can hold would never complete: skip the message whole.
    uint64_t whole = 0;
    if (!cfl::addPeerLengths(static_cast<uint64_t>(headLen), static_cast<uint64_t>(bodyLen), INT64_MAX, &whole))
      return Step::kClose;
    DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtsp message body %lld too large, skipped", static_cast<long long>(bodyLen));
    // Nothing has been consumed yet, so the skip includes the head: 200 bytes of head and 400,000
    // of body make 400,200.
    skipRemaining_ = static_cast<int64_t>(whole);
    return Step::kProgress;
  }
  if (pdu->getBodyLength() < bodyLen) return Step::kWait;  // body still arriving
  // Consumed before dispatch, because the listener may call close(), which clears the window;
  // nothing here touches it afterwards.
  window_.consume(read);
  dispatch(pdu.get());
  return Step::kProgress;
}

// Starts at offset 1 since the front was already refused, so each call drops at least one byte.
// For "xxRTS" it stops at offset 2 on a partial word, drops "xx" and waits for the rest.
CRTSPClient::Step CRTSPClient::resync() {
  const uint8_t* p = window_.readPtr();
  const int32_t avail = window_.available();
  for (int32_t i = 1; i < avail; ++i) {
    bool partial = false;
    if ((framed() && p[i] == '$') || StartsWithSyncWord(p + i, avail - i, &partial) || partial) {
      DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtsp stream: %d bytes skipped to the next message", i);
      window_.consume(i);
      return partial ? Step::kWait : Step::kProgress;
    }
  }
  window_.consume(avail);
  return Step::kWait;
}

void CRTSPClient::dispatch(cfl::HTTPCommon* pdu) {
  dsl::DRef<CRTSPPdu> wrapper;
  if (pdu->getPduKind() == cfl::HTTP_PDU_REQUEST)
    wrapper = dsl::DRef<CRTSPPdu>(new CRTSPRequestPdu(static_cast<cfl::HTTPRequest*>(pdu)));
  else
    wrapper = dsl::DRef<CRTSPPdu>(new CRTSPResponsePdu(static_cast<cfl::HTTPResponse*>(pdu)));
  CRTSPPdu* w = wrapper.get();
  // Only requests are sorted by method. Responses, and requests with a method not listed below,
  // end in onResponse, so a listener must check which kind it received.
  const int32_t method = pdu->getPduKind() == cfl::HTTP_PDU_REQUEST ? pdu->method : cfl::HTTP_METHOD_NONE;
  switch (method) {
    case cfl::HTTP_OPTIONS: listener_->onOptions(id_, 0, w); break;
    case cfl::RTSP_DESCRIBE: listener_->onDescribe(id_, 0, w); break;
    case cfl::RTSP_ANNOUNCE: listener_->onAnnounce(id_, 0, w); break;
    case cfl::RTSP_SETUP: listener_->onSetup(id_, 0, w); break;
    case cfl::RTSP_PLAY: listener_->onPlay(id_, 0, w); break;
    case cfl::RTSP_PAUSE: listener_->onPause(id_, 0, w); break;
    case cfl::RTSP_TEARDOWN: listener_->onTeardown(id_, 0, w); break;
    case cfl::RTSP_GET_PARAMETER: listener_->onGetParameter(id_, 0, w); break;
    case cfl::RTSP_SET_PARAMETER: listener_->onSetParameter(id_, 0, w); break;
    case cfl::RTSP_RECORD: listener_->onRecord(id_, 0, w); break;
    default: listener_->onResponse(id_, 0, w); break;
  }
}

void CRTSPClient::closeFromParser() {
  DSL_LOG(dsl::DLOG_LEVEL_TRACE, "rtsp stream: impossible frame length, connection closed");
  transport_.close();
  window_.clear();
  skipRemaining_ = 0;
  listener_->onDisconnect(id_, 0);
}

// ---- CRTSPStdClient

int CRTSPStdClient::sendRaw(int value, const char* data, int length, AX_IAddRefAble* keep) {
  // The table entry keeps the owner of the bytes alive until onSendProgress releases it, so a call
  // without an owner is refused.
  if (keep == nullptr) return -1;
  dsl::DRef<AX_IAddRefAble> hold(keep);
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  const int sendNo = transport_.send(value, data, length);
  if (sendNo < 0) return sendNo;
  inFlight_[sendNo] = hold;
  return sendNo;
}

// Reports trouble where the base class returns 0: the result is -1 when the window refuses the
// bytes or the parser closed the connection.
int CRTSPStdClient::onData(int id, int connection, const char* data, int len) {
  if (window_.append(data, len) != 0) {
    skipRemaining_ = 0;
    return -1;
  }
  return parseAll(true);
}

int CRTSPStdClient::setRtpListener(ITPListener* listener) {
  // deliverMedia holds this lock during the listener's onData, so a change waits for a running
  // delivery. A listener must not attach or detach from inside that call, as std::mutex is not
  // recursive.
  std::lock_guard<std::mutex> lock(rtpMutex_);
  rtpListener_ = listener;
  return 0;
}

ITPListener* CRTSPStdClient::takeRtpListener() {
  std::lock_guard<std::mutex> lock(rtpMutex_);
  ITPListener* old = rtpListener_;
  rtpListener_ = nullptr;
  return old;
}

// With the 4-byte header, '$', channel 0 and the length bytes 0 and 100 announce 100 bytes of
// payload; 104 bytes are consumed once all have arrived.
CRTSPClient::Step CRTSPStdClient::interleavedStep() {
  const uint8_t* p = window_.readPtr();
  const int32_t avail = window_.available();
  const int hdr = headerSize();
  if (avail < hdr) return Step::kWait;
  const uint8_t channel = p[1];
  // A frame must fit the window with its header (a longer one never completes).
  const uint64_t limit = static_cast<uint64_t>(window_.size() - 1 - hdr);
  const cfl::PeerLength length = cfl::readPeerLengthBigEndian(p + 2, static_cast<size_t>(hdr - 2), limit);
  // The minimum length holds only for channel 0 behind a 4-byte header; other frames may be
  // shorter or even empty.
  if (!length.ok() || (channel == 0 && length.value < kMinInterleavedRtp && hdr == 4)) return Step::kClose;
  const int32_t payload = static_cast<int32_t>(length.value);
  if (avail - hdr < payload) return Step::kWait;
  // The payload still lies in the window, so it is delivered before consume. Frames of other
  // channels are consumed without being handed on.
  if (channel == 0 && payload > 0) deliverMedia(p + hdr, payload);
  window_.consume(payload + hdr);
  return Step::kProgress;
}

void CRTSPStdClient::deliverMedia(const uint8_t* payload, int32_t length) {
  std::lock_guard<std::mutex> lock(rtpMutex_);
  if (rtpListener_) rtpListener_->onData(id_, 0, reinterpret_cast<const char*>(payload), length);
}

void CRTSPDaverClient::deliverMedia(const uint8_t* payload, int32_t length) {
  if (!daverFraming()) {
    CRTSPStdClient::deliverMedia(payload, length);
    return;
  }
  std::vector<char> block(kDaverBlankHeader + kDaverBlock);
  // One lock spans all blocks of a frame, so the listener cannot change halfway. A payload of
  // 9,000 bytes arrives as three calls of 4,012, 4,012 and 1,012 bytes.
  std::lock_guard<std::mutex> lock(rtpMutex_);
  for (int32_t off = 0; off < length; off += kDaverBlock) {
    const int32_t n = length - off < kDaverBlock ? length - off : kDaverBlock;
    std::memset(block.data(), 0, kDaverBlankHeader);
    std::memcpy(block.data() + kDaverBlankHeader, payload + off, static_cast<size_t>(n));
    if (rtpListener_) rtpListener_->onData(id_, 0, block.data(), n + kDaverBlankHeader);
  }
}
