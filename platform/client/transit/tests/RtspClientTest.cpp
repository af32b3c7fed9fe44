// The RTSP connection layer: the receive window, reassembly of messages and
// interleaved frames, resynchronisation after garbage, and the in-flight table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/transit/RTSPClient.h"

namespace {

// Feeds raw bytes straight into the RTSP clients, without a socket, and checks what comes out.
// Recorder logs responses, server requests and disconnects as short strings, and MediaSink
// collects the media frames. Response, Frame and Rtp build the input, which the tests cut or join
// at awkward places. A case is judged by the calls in their order, the number of disconnects and
// often the bytes still buffered. The last tests cover the table of unfinished sends and the
// parsing of a redirect.
struct Recorder : IRTSPListener {
  std::vector<std::string> calls;  // "response 200 cseq", "request <method>"
  int disconnects = 0;
  int onDisconnect(int, int) override {
    ++disconnects;
    return 0;
  }
  int onResponse(int, int, CRTSPPdu* pdu) override {
    auto* h = pdu->getPdu();
    // Requests and responses can both arrive here; the kind has to be checked before the cast,
    // because only a response has a status code.
    if (h->getPduKind() == cfl::HTTP_PDU_RESPONSE)
      calls.push_back("response " + std::to_string(static_cast<cfl::HTTPResponse*>(h)->statusCode) + " " + h->CSeq);
    else
      calls.push_back("request " + std::to_string(h->method));
    return 0;
  }
  int onSetParameter(int, int, CRTSPPdu*) override {
    calls.push_back("set_parameter");
    return 0;
  }
};

struct MediaSink : ITPListener {
  std::vector<std::string> frames;
  int onData(int, int, const char* data, int len) override {
    // Built from pointer and length, since RTP headers are full of zero bytes that would end a C
    // string.
    frames.emplace_back(data, static_cast<size_t>(len));
    return 0;
  }
  int onClose(int, int) override { return 0; }
  int onConnect(int, int, const char*, int) override { return 0; }
  int onSendProgress(int, int, int, int) override { return 0; }
};

std::string Response(int cseq, int status = 200, const std::string& body = "") {
  std::string s = "RTSP/1.0 " + std::to_string(status) + " OK\r\nCSeq: " + std::to_string(cseq) + "\r\n";
  // Without a body the header is left out, and the message ends at its blank line.
  if (!body.empty()) s += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return s + "\r\n" + body;
}

// Interleaved framing: '$', the channel and a two-byte big-endian length that leaves out these
// four bytes. A 1400-byte payload gives 0x05 0x78.
std::string Frame(uint8_t channel, const std::string& payload) {
  std::string f = "$";
  f += static_cast<char>(channel);
  f += static_cast<char>(payload.size() >> 8);
  f += static_cast<char>(payload.size() & 0xff);
  return f + payload;
}

std::string Rtp(size_t payloadLen, char fill = 'v') {
  std::string p(12, '\0');
  p[0] = static_cast<char>(0x80);
  return p + std::string(payloadLen, fill);
}

TEST(ByteWindow, CompactsBeforeOverflowAndDropsWhenEvenThatFails) {
  ByteWindow w(512000);
  std::vector<char> chunk(300000, 'a');
  ASSERT_EQ(w.append(chunk.data(), 300000), 0);
  // 600000 bytes exceed the window and nothing has been consumed, so compaction has no room to
  // win. The append fails and the bytes already held are dropped too.
  EXPECT_EQ(w.append(chunk.data(), 300000), -1);
  EXPECT_EQ(w.available(), 0);
  ASSERT_EQ(w.append(chunk.data(), 300000), 0);
  // Leaves 50000 unread bytes at the far end of the data. Another 250000 would end at 550000, past
  // the window, so the unread part must move to the front, giving 300000 in use and a read
  // position of 0.
  ASSERT_EQ(w.consume(250000), 0);
  ASSERT_EQ(w.append(chunk.data(), 250000), 0);  // fits only after compaction
  EXPECT_EQ(w.readPos(), 0);
  EXPECT_EQ(w.available(), 300000);
  EXPECT_EQ(w.consume(-1), -1);
}

TEST(RtspClient, SplitResponseIsDispatchedOnceWhenWhole) {
  Recorder r;
  CRTSPClient c(&r, 0);
  const std::string rsp = Response(5, 200, "v=0\r\n");
  c.feed(rsp.data(), 10);
  // Stops two bytes short of the end. The headers are complete by then and only the body is not,
  // so the client has to wait for Content-Length and not just for the blank line.
  c.feed(rsp.data() + 10, static_cast<int>(rsp.size()) - 12);
  EXPECT_TRUE(r.calls.empty());
  c.feed(rsp.data() + rsp.size() - 2, 2);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "response 200 5");
}

TEST(RtspClient, TwoResponsesInOneArrivalInOrder) {
  Recorder r;
  CRTSPClient c(&r, 0);
  const std::string two = Response(1) + Response(2, 454);
  // One feed must go on parsing until no whole message is left, or the second response would sit
  // there until more data came.
  c.feed(two.data(), static_cast<int>(two.size()));
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0], "response 200 1");
  EXPECT_EQ(r.calls[1], "response 454 2");
}

TEST(RtspClient, ServerRequestsReachTheirSlots) {
  Recorder r;
  CRTSPClient c(&r, 0);
  const std::string req = "SET_PARAMETER rtsp://a/b RTSP/1.0\r\nCSeq: 3\r\n\r\nREDIRECT rtsp://a/b RTSP/1.0\r\nCSeq: 4\r\n\r\n";
  c.feed(req.data(), static_cast<int>(req.size()));
  ASSERT_EQ(r.calls.size(), 2u);
  // SET_PARAMETER has a callback of its own, while REDIRECT comes through onResponse and is told
  // apart by its kind.
  EXPECT_EQ(r.calls[0], "set_parameter");
  EXPECT_EQ(r.calls[1], "request " + std::to_string(cfl::RTSP_REDIRECT));
}

TEST(RtspStdClient, InterleavedFramesTable) {
  struct Case {
    const char* name;
    std::vector<std::string> arrivals;
    std::vector<size_t> framesDelivered;  // payload sizes handed on
    std::vector<std::string> responses;
  };
  // 12 + 1388 = 1400 bytes of RTP, 1404 with the prefix, so a cut at 1000 falls inside the
  // payload.
  const std::string f1400 = Frame(0, Rtp(1388));
  // Delivered sizes include the 12-byte RTP header, so Rtp(4) counts as 16. The oversized body is
  // all '$' on purpose: a client that searched it for the next message, instead of skipping it by
  // length, would take it for frames.
  const std::vector<Case> cases = {
      {"partial frame waits", {f1400.substr(0, 1000)}, {}, {}},
      {"partial frame completes", {f1400.substr(0, 1000), f1400.substr(1000)}, {1400}, {}},
      {"channel 1 dropped", {Frame(1, Rtp(20)) + Frame(0, Rtp(8))}, {20}, {}},
      {"response between frames", {Frame(0, Rtp(4)) + Response(7) + Frame(0, Rtp(6))}, {16, 18}, {"response 200 7"}},
      {"garbage between frames skipped", {Frame(0, Rtp(4)) + "\x01\x02garbage!" + Frame(0, Rtp(6))}, {16, 18}, {}},
      {"garbage before a response skipped", {"xx junk " + Response(9)}, {}, {"response 200 9"}},
      {"oversized body skipped whole",
       {"RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 9000\r\n\r\n" + std::string(9000, '$') + Response(2)},
       {},
       {"response 200 2"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    MediaSink sink;
    CRTSPStdClient client(&r, 0);
    client.setRtpListener(&sink);
    for (const std::string& a : c.arrivals) client.feed(a.data(), static_cast<int>(a.size()));
    std::vector<size_t> sizes;
    for (const auto& f : sink.frames) sizes.push_back(f.size());
    EXPECT_EQ(sizes, c.framesDelivered) << c.name;
    EXPECT_EQ(r.calls, c.responses) << c.name;
    // Garbage between messages costs only the garbage; the connection stays up.
    EXPECT_EQ(r.disconnects, 0) << c.name;
  }
}

TEST(RtspStdClient, ImpossibleLengthClosesTheConnection) {
  Recorder r;
  MediaSink sink;
  CRTSPStdClient client(&r, 0);
  client.setRtpListener(&sink);
  // Three bytes can't hold a 12-byte RTP header, so the stream is taken as out of step. The good
  // frame behind it must not be delivered, and the buffer is emptied.
  const std::string bad = Frame(0, "abc") + Frame(0, Rtp(8));
  EXPECT_EQ(client.feed(bad.data(), static_cast<int>(bad.size())), -1);
  EXPECT_EQ(r.disconnects, 1);
  EXPECT_TRUE(sink.frames.empty());
  EXPECT_EQ(client.buffered(), 0);
}

TEST(RtspClient, ContentLengthIsReadOnceAndAnImpossibleOneCloses) {
  // Every client reads a message's Content-Length through the PDU reader and
  // acts on that one number: a body that completes is dispatched, one no PDU
  // holds is skipped whole, and a length that is no number, negative, or
  // beyond the window closes the connection at once, whether its body has
  // arrived or not (the parse loop never spins on it). A message after a
  // skipped one is still read; after a close nothing is.
  struct Case {
    const char* length;
    // How many body bytes really follow, which may be fewer than the length claims. With 0, the
    // close has to come from the header alone.
    size_t bodySent;
    bool closes;
    std::vector<std::string> calls;
  };
  // The edges come in pairs: 8191 is dispatched and 8192 skipped, 512000 is skipped and 512001
  // closes. The huge values sit around 32 and 64 bits, where a wrapped number could pass for a
  // small valid one, as 4294967297 would become 1.
  const std::vector<Case> cases = {
      {"5", 5, false, {"response 200 1", "response 200 2"}},
      {" 005 ", 5, false, {"response 200 1", "response 200 2"}},
      {"8191", 8191, false, {"response 200 1", "response 200 2"}},
      {"8192", 8192, false, {"response 200 2"}},      // skipped whole
      {"512000", 512000, false, {"response 200 2"}},  // the longest skipped
      {"512001", 0, true, {}},
      {"2147483647", 0, true, {}},
      {"2147483648", 0, true, {}},
      {"4294967297", 0, true, {}},  // 1 in 32 bits
      {"9223372036854775808", 0, true, {}},
      {"18446744073709551616", 0, true, {}},
      {"18446744073709551617", 0, true, {}},
      {"99999999999999999999", 0, true, {}},
      {"99999999999999999999", 100, true, {}},
      {"-1", 0, true, {}},
      {"+5", 5, true, {}},
      {"", 0, true, {}},
      {"5x", 5, true, {}},
      {"0x10", 16, true, {}},
  };
  // Runs the same table on all three client classes, since each must treat the length alike.
  for (int kind = 0; kind < 3; ++kind) {
    for (const Case& c : cases) {
      Recorder r;
      std::unique_ptr<CRTSPClient> client;
      if (kind == 0) client = std::make_unique<CRTSPClient>(&r, 0);
      if (kind == 1) client = std::make_unique<CRTSPStdClient>(&r, 0);
      if (kind == 2) {
        auto daver = std::make_unique<CRTSPDaverClient>(&r, 0);
        // With this framing on, '$' frames have a different header, but RTSP text must still be
        // read the same way.
        daver->setDaverFraming(true);
        client = std::move(daver);
      }
      // The second response shows whether the client found the exact end of the first message; one
      // byte off and it would be lost or garbled.
      const std::string stream = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: " + std::string(c.length) +
                                 "\r\n\r\n" + std::string(c.bodySent, 'b') + Response(2);
      // In window-sized arrivals, as the socket would hand them on.
      for (size_t at = 0; at < stream.size() && r.disconnects == 0; at += 65536)
        client->feed(stream.data() + at, static_cast<int>(std::min<size_t>(65536, stream.size() - at)));
      const std::string what = std::string("'") + c.length + "' on client " + std::to_string(kind);
      EXPECT_EQ(r.calls, c.calls) << what;
      EXPECT_EQ(r.disconnects, c.closes ? 1 : 0) << what;
      // Holds in both outcomes: either everything was consumed or the close emptied the window.
      EXPECT_EQ(client->buffered(), 0) << what;
    }
  }
}

TEST(RtspStdClient, FrameWithoutReceiverIsConsumed) {
  Recorder r;
  CRTSPStdClient client(&r, 0);
  // No media listener is set. The frame still has to be taken off the window, or the response
  // behind it would never be reached.
  const std::string f = Frame(0, Rtp(30)) + Response(1);
  client.feed(f.data(), static_cast<int>(f.size()));
  EXPECT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(client.buffered(), 0);
}

TEST(RtspDaverClient, LongFrameIsCutIntoBlocksBehindBlankHeaders) {
  Recorder r;
  MediaSink sink;
  CRTSPDaverClient client(&r, 0);
  client.setDaverFraming(true);
  client.setRtpListener(&sink);
  std::string f = "$";
  // Appended as a single character, because a zero inside a plain literal would end the string
  // there.
  f += '\0';
  const uint32_t n = 9000;
  // The length has four bytes here instead of two, high byte first: 9000 is 00 00 23 28.
  f += static_cast<char>(n >> 24);
  f += static_cast<char>(n >> 16);
  f += static_cast<char>(n >> 8);
  f += static_cast<char>(n);
  f += std::string(n, 'm');
  client.feed(f.data(), static_cast<int>(f.size()));
  // 9000 bytes are cut into 4000 + 4000 + 1000, each behind 12 zero bytes where an RTP header
  // would stand, which gives 4012, 4012 and 1012.
  ASSERT_EQ(sink.frames.size(), 3u);
  EXPECT_EQ(sink.frames[0].size(), 4012u);
  EXPECT_EQ(sink.frames[1].size(), 4012u);
  EXPECT_EQ(sink.frames[2].size(), 1012u);
  EXPECT_EQ(sink.frames[2].substr(0, 12), std::string(12, '\0'));
  EXPECT_EQ(sink.frames[2][12], 'm');
}

TEST(RtspDaverClient, LengthBeyondTheWindowCloses) {
  Recorder r;
  CRTSPDaverClient client(&r, 0);
  client.setDaverFraming(true);
  // The explicit size keeps the zero channel byte. The length reads 0x7fffffff, and the client
  // must close on these six bytes instead of waiting for a payload that can't fit.
  const std::string f("$\0\x7f\xff\xff\xff", 6);
  client.feed(f.data(), 6);
  EXPECT_EQ(r.disconnects, 1);
}

// The in-flight table of kept PDUs and packets.
struct InFlightClient : CRTSPStdClient {
  using CRTSPStdClient::CRTSPStdClient;
  // Puts an empty request in the table under a chosen send number, so no socket or real send is
  // needed.
  void keep(int sendNo) { keepInFlight(sendNo, new CRTSPRequestPdu()); }
};

TEST(RtspClient, CompletionReleasesTheLastThousandOnly) {
  Recorder r;
  InFlightClient c(&r, 0);
  // 999 to 2000 is 1002 entries, two more than a thousand, so the lower edge of the release shows.
  for (int n = 999; n <= 2000; ++n) c.keep(n);
  c.onSendProgress(0, 0, 2000, 10);  // partial: kept
  EXPECT_EQ(c.inFlightCount(), 1002u);
  c.onSendProgress(0, 0, 5000, 0);  // unknown: nothing
  EXPECT_EQ(c.inFlightCount(), 1002u);
  // Nothing remains to be sent, so 2000 and the thousand numbers before it are released: 1000 to
  // 2000, which is 1001 of the 1002 entries.
  c.onSendProgress(0, 0, 2000, 0);
  EXPECT_EQ(c.inFlightCount(), 1u);  // entry 999 stays
}

TEST(RtspResponse, LocationIsReadFromTheResponse) {
  // The two spaces after the colon are deliberate: the parsed address must come without them.
  const std::string rsp = "RTSP/1.0 302 Moved\r\nCSeq: 2\r\nLocation:  rtsp://10.0.0.9:554/real\r\n\r\n";
  int32_t used = 0;
  dsl::DRef<cfl::HTTPCommon> pdu(CreateRtspPdu(rsp.data(), static_cast<int32_t>(rsp.size()), &used));
  ASSERT_TRUE(pdu);
  // The factory returns the common base type, and the location exists only on the response class.
  // The cast gives null for another kind of message, which the next check catches.
  auto* r = dynamic_cast<RtspResponse*>(pdu.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->statusCode, 302);
  EXPECT_EQ(r->location, "rtsp://10.0.0.9:554/real");
}

}  // namespace
