#pragma once
// The RTSP connection layer: one TCP connection to a media server, the
// receive window that reassembles RTSP messages and interleaved media frames
// from the byte stream, the counted PDU wrappers, and the table that hands
// every received message to an `IRTSPListener`.
//
// Three clients exist: `CRTSPClient` (every byte is RTSP text),
// `CRTSPStdClient` (RFC 2326 interleaving: '$', channel, 16-bit length) and
// `CRTSPDaverClient` (with its flag set: '$', channel, 32-bit length, media
// re-cut into blocks of at most 4,000 bytes behind 12 blank header bytes).
// The RTSP client module owns one client and is its listener; the client is
// driven by the module's poll thread (poll, every listener call) and its
// worker (sendPdu), both under the module's mutex; sendRaw may come from a
// talk thread (the transport and the in-flight table have locks of their own).
//
// Reassembly keeps one window and parses in place. Unlike a plain reader it
// never stalls: bytes that start no message are skipped up to the next '$'
// (framed clients) or RTSP start line, a message whose body exceeds what a
// PDU holds is skipped whole, and a frame whose length no peer can mean
// (shorter than an RTP header, longer than the window, or a Content-Length
// that is no number, negative or beyond the window) closes the connection,
// which the listener hears as onDisconnect. Every length is read once, by the
// shared peer-length reader (a message's through the PDU reader), and only
// that number is acted on.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/client/transit/ByteWindow.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DRefObj.h"
#include "platform/dsl/TPTransport.h"
#include "platform/protocol/framework/HTTP/VS_HTTP.h"

constexpr int32_t kRtspWindowSize = 512000;
constexpr int32_t kRtspSocketReceiveBuffer = 131072;
constexpr int32_t kDaverBlock = 4000;
constexpr int32_t kDaverBlankHeader = 12;
constexpr int32_t kMinInterleavedRtp = 12;  // a channel-0 frame shorter than an RTP header is impossible
// The longest body an RTSP message may announce: one the receive window could
// hold. Bodies from CFL_MAX_BODY_LEN up to it are skipped whole; a longer one
// is an impossible frame and ends the connection.
constexpr int64_t kRtspMaxBody = kRtspWindowSize;

// An RTSP response that also keeps its Location header.
class RtspResponse : public cfl::HTTPResponse {
 public:
  int onExtraHeader(char* line) override;
  std::string location;
};

// Reads one RTSP PDU from the front of bytes; null when none is complete
// (with wholeBody 1, also when its body has not fully arrived). *consumed as
// HTTPCommon::createFromStream (kPduImpossibleLength for a Content-Length no
// message can have).
cfl::HTTPCommon* CreateRtspPdu(const char* bytes, int32_t available, int32_t* consumed, int wholeBody = 1);

class CRTSPPdu : public AX_IAddRefAble {
 public:
  ~CRTSPPdu() override = default;
  // The wrapped text PDU; no reference is added.
  cfl::HTTPCommon* getPdu() const { return pdu_.get(); }

 protected:
  explicit CRTSPPdu(cfl::HTTPCommon* pdu);

 private:
  dsl::DRef<cfl::HTTPCommon> pdu_;
};

class CRTSPRequestPdu : public CRTSPPdu {
 public:
  explicit CRTSPRequestPdu(cfl::HTTPRequest* pdu = nullptr);
  cfl::HTTPRequest* request() const { return static_cast<cfl::HTTPRequest*>(getPdu()); }
};

class CRTSPResponsePdu : public CRTSPPdu {
 public:
  explicit CRTSPResponsePdu(cfl::HTTPResponse* pdu = nullptr);
  cfl::HTTPResponse* response() const { return static_cast<cfl::HTTPResponse*>(getPdu()); }
  // The Location header, or "" (only responses read by this layer keep it).
  std::string location() const;
};

// Notices of an RTSP client to its owner. A listener that keeps the PDU takes
// its own reference. Results are 0 unless stated.
class IRTSPListener {
 public:
  virtual ~IRTSPListener() = default;
  virtual int onConnect(int id, int connection, const char* host, int port) { return 0; }
  virtual int onDisconnect(int id, int connection) = 0;
  virtual int onSetup(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onAnnounce(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onTeardown(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onOptions(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onDescribe(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onPlay(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onPause(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onRecord(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onGetParameter(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onSetParameter(int id, int connection, CRTSPPdu* pdu) { return 0; }
  virtual int onResponse(int id, int connection, CRTSPPdu* pdu) = 0;
};

class CRTSPBase {
 public:
  virtual ~CRTSPBase() = default;
  // The send number (>= 1), -1 null PDU, -2 wrapper without text PDU, or the
  // transport's negative result.
  virtual int sendPdu(int value, CRTSPPdu* pdu) = 0;
  // Queues bytes unchanged; `keep` stays alive until they are written.
  virtual int sendRaw(int value, const char* data, int length, AX_IAddRefAble* keep) = 0;
  virtual int connect(const char* host, int port) = 0;
  virtual void close() = 0;
  virtual int poll() = 0;
  virtual int setTimeout(int seconds, int microseconds) = 0;
};

class CRTSPClient : public CRTSPBase, public ITPListener {
 public:
  // listener: the owning module, never null; outlives the client.
  CRTSPClient(IRTSPListener* listener, int id);
  ~CRTSPClient() override;
  CRTSPClient(const CRTSPClient&) = delete;
  CRTSPClient& operator=(const CRTSPClient&) = delete;

  // CRTSPBase
  int sendPdu(int value, CRTSPPdu* pdu) override;
  int sendRaw(int value, const char* data, int length, AX_IAddRefAble* keep) override { return 0; }
  int connect(const char* host, int port) override { return transport_.connect(host, port); }
  void close() override;
  int poll() override { return transport_.poll(); }
  int setTimeout(int seconds, int microseconds) override { return transport_.setTimeout(seconds, microseconds); }

  // ITPListener
  int onData(int id, int connection, const char* data, int len) override;
  int onClose(int id, int connection) override;
  int onConnect(int id, int connection, const char* host, int port) override;
  int onSendProgress(int id, int value, int sendNo, int partial) override;

  // Feeds received bytes as if the socket delivered them (the parser's entry;
  // tests and the fuzz target use it). What onData returns.
  int feed(const char* data, int len) { return onData(id_, 0, data, len); }
  bool isConnected() const { return transport_.getSocket() >= 0; }
  size_t inFlightCount();
  // Bytes waiting in the window (tests).
  int32_t buffered() const { return window_.available(); }

 protected:
  // What one parse step decided.
  enum class Step { kProgress, kWait, kClose };
  // The step of the framing a subclass adds; kWait when the front is no frame.
  virtual Step interleavedStep() { return Step::kWait; }
  virtual bool framed() const { return false; }
  // One RTSP step at the front of the window.
  Step rtspStep();
  // Skips garbage up to the next sync point.
  Step resync();
  void dispatch(cfl::HTTPCommon* pdu);
  // Ends the connection after an impossible frame and tells the listener.
  void closeFromParser();
  int parseAll(bool stdReturn);
  int keepInFlight(int sendNo, AX_IAddRefAble* keep);

  TPTCPClient transport_;
  IRTSPListener* const listener_;  // the owning module; outlives the client
  const int id_;
  ByteWindow window_{kRtspWindowSize};
  int64_t skipRemaining_ = 0;  // bytes of an oversized message still to skip
  std::mutex inFlightMutex_;   // guards inFlight_
  std::map<int, dsl::DRef<AX_IAddRefAble>> inFlight_;
};

class CRTPSessStdTcp;

class CRTSPStdClient : public CRTSPClient {
 public:
  CRTSPStdClient(IRTSPListener* listener, int id) : CRTSPClient(listener, id) {}
  int sendRaw(int value, const char* data, int length, AX_IAddRefAble* keep) override;
  int onData(int id, int connection, const char* data, int len) override;

  // Attaches the receiver of channel-0 frames (null detaches); 0.
  int setRtpListener(ITPListener* listener);
  ITPListener* takeRtpListener();

 protected:
  Step interleavedStep() override;
  bool framed() const override { return true; }
  virtual int headerSize() const { return 4; }
  virtual void deliverMedia(const uint8_t* payload, int32_t length);

  std::mutex rtpMutex_;               // guards rtpListener_ against attach during a pass
  ITPListener* rtpListener_ = nullptr;  // the attached RTP session; owned by its unit
};

class CRTSPDaverClient : public CRTSPStdClient {
 public:
  CRTSPDaverClient(IRTSPListener* listener, int id) : CRTSPStdClient(listener, id) {}
  void setDaverFraming(bool on) { daver_ = on; }
  bool daverFraming() const { return daver_; }

 protected:
  int headerSize() const override { return daver_ ? 6 : 4; }
  void deliverMedia(const uint8_t* payload, int32_t length) override;

 private:
  bool daver_ = false;
};
