// Stream reassembly: cutting, large bodies, limits, buffer policies, the
// skipping of whole messages that cannot be decoded, and the property that any
// split of a byte stream gives the same deliveries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SampleMessages.h"
#include "platform/dsl/DClock.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"

using namespace cfl;

namespace {

// Records every listener call as a line of text.
class Recorder : public ICmdListener {
 public:
  int onMessage(int32_t, int32_t, CFLMessage* m) override {
    calls.push_back("msg op=" + std::to_string(m->operation) + " seq=" + std::to_string(m->sequence) +
                    " len=" + std::to_string(m->pdu().ContentLength));
    return 0;
  }
  int onLargeMessage(int32_t, int32_t, CFLMessage* m, const char* body) override {
    // Reading body[n] is one past the announced length. It relies on the buffer keeping a
    // terminating zero behind the body, which is why the capacities checked below are one byte
    // larger than a round size.
    int32_t n = m->pdu().ContentLength;
    calls.push_back("large op=" + std::to_string(m->operation) + " seq=" + std::to_string(m->sequence) +
                    " len=" + std::to_string(n) + " nul=" + std::to_string(body[n] == '\0') +
                    " sum=" + std::to_string(checksum(body, n)));
    return 0;
  }
  // The codes as the tests below see them: 1 and 3 mean that more bytes are needed, 2 that pending
  // bytes were dropped on overflow, 4 that a whole message was skipped, and 5 that the stream is
  // refused.
  int onStreamError(int32_t, int32_t, int32_t code) override {
    calls.push_back("error " + std::to_string(code));
    return 0;
  }
  // What the head of each skipped message told, apart from the calls.
  int onSkippedMessage(int32_t, int32_t, const CFLSkippedHead& head) override {
    skipped.push_back(std::string(head.response ? "reply " + std::to_string(head.statusCode) : "request") +
                      (head.hasSequence ? " seq=" + std::to_string(head.sequence) : " no seq") +
                      (head.operation != 0 ? " op=" + std::to_string(head.operation) : ""));
    return 0;
  }
  // The calls without the "not yet" reports, which depend on how bytes arrive.
  std::vector<std::string> deliveries() const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      // Feeding byte by byte raises many of these reports and one piece may raise none, so they
      // are left out before two ways of feeding are compared.
      if (c != "error 1" && c != "error 3") out.push_back(c);
    }
    return out;
  }
  static uint64_t checksum(const char* p, int32_t n) {
    // Each step mixes in the previous value, so swapped pieces change the result, which a plain
    // sum would miss. The cast keeps bytes above 127 from being sign-extended, and the unsigned
    // product wraps in a defined way.
    uint64_t h = 1469598103934665603ull;
    for (int32_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
  }
  std::vector<std::string> calls;
  std::vector<std::string> skipped;
};

// A negative contentLength means the real body size; another value lets a test announce a length
// that the body does not have. The default operation is in no table row, so the message decodes as
// the fallback with op=0 and accepts whatever body it carries.
std::string pdu(uint32_t sequence, const std::string& body, const char* operation = "nothingHere",
                int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) +
         "\r\nCFL_Asynch:operation=" + operation + "&session=1&sequence=" + std::to_string(sequence) +
         "&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

std::string largeBody(size_t n) {
  std::string s(n, '\0');
  // The letters run a, h, o, v, c and so on. As 7 and 26 share no factor, all 26 appear before the
  // pattern repeats, so a body shifted by a few bytes gets another checksum.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

class StreamBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { sample::registerSamples(); }
  void TearDown() override { clearOperationFactories(); }
  void feed(CFLStreamBuffer& b, const std::string& bytes) { b.inputData(bytes.data(), static_cast<int32_t>(bytes.size())); }

  // Must be declared before scoped_, which takes its address: members are built in this order and
  // destroyed in reverse. Tests advance this clock instead of waiting.
  dsl::VirtualClock clock_;
  dsl::ScopedClock scoped_{&clock_};
};

}  // namespace

TEST_F(StreamBufferTest, TwoMessagesInOnePiece) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  feed(b, pdu(1, "ab") + pdu(2, ""));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"msg op=0 seq=1 len=2", "msg op=0 seq=2 len=0"}));
  EXPECT_EQ(b.pendingLength(), 0);
}

TEST_F(StreamBufferTest, SplitHeadWaitsThenDelivers) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  std::string m = pdu(1, "abc");
  // 20 bytes end inside the Content-Length name, so the head is unfinished: code 3 is reported and
  // the bytes are kept.
  feed(b, m.substr(0, 20));
  feed(b, m.substr(20));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"error 3", "msg op=0 seq=1 len=3"}));
}

TEST_F(StreamBufferTest, SmallAndLargeBoundary) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  // 8191 bytes is the longest body that arrives through onMessage; from 8192 on it goes to
  // onLargeMessage.
  std::string small = largeBody(8191);
  std::string large = largeBody(8192);
  feed(b, pdu(1, small) + pdu(2, large));
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0], "msg op=0 seq=1 len=8191");
  EXPECT_EQ(r.calls[1], "large op=0 seq=2 len=8192 nul=1 sum=" +
                            std::to_string(Recorder::checksum(large.data(), 8192)));
}

TEST_F(StreamBufferTest, LargeBodyInTenPiecesThenMoreMessages) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  std::string body = largeBody(100000);
  std::string stream = pdu(1, body) + pdu(2, "x");
  // Rounding up gives ten pieces of about 10,000 bytes, so the head arrives whole in the first.
  // The raw calls are compared, not the deliveries: nothing may be reported while the body is
  // being collected.
  size_t step = stream.size() / 10 + 1;
  for (size_t at = 0; at < stream.size(); at += step) feed(b, stream.substr(at, step));
  EXPECT_EQ(r.calls, (std::vector<std::string>{
                         "large op=0 seq=1 len=100000 nul=1 sum=" +
                             std::to_string(Recorder::checksum(body.data(), 100000)),
                         "msg op=0 seq=2 len=1"}));
}

TEST_F(StreamBufferTest, OverflowDropsPendingBytes) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  std::string junk(130000, 'j');
  feed(b, junk);
  r.calls.clear();
  // Added to the 130,000 bytes still pending, this message goes past what the buffer may hold. The
  // old bytes are dropped and the new ones kept, so the message itself is still delivered.
  feed(b, pdu(5, std::string(1000, 'p')));
  ASSERT_GE(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0], "error 2");
  EXPECT_EQ(r.calls[1], "msg op=0 seq=5 len=1000");
}

TEST_F(StreamBufferTest, PendingCapacityPolicy) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  feed(b, std::string(100, 'j'));
  EXPECT_EQ(b.pendingCapacity(), 16384);
  feed(b, std::string(19900, 'j'));
  EXPECT_EQ(b.pendingLength(), 20000);
  // Capacity grows in steps of 16,384: 20,000 bytes need two steps. The 49,152 in the next test is
  // three steps for a little over 40,000 bytes, where doubling would have given 65,536.
  EXPECT_EQ(b.pendingCapacity(), 32768);
}

TEST_F(StreamBufferTest, UnderUsedBufferShrinksAtTheEleventhCallOrAfterAMinute) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  std::string m = pdu(1, std::string(40000, 'x'));
  feed(b, m);  // grows to 49,152 and empties
  EXPECT_EQ(b.pendingCapacity(), 49152);
  // Ten calls that need little leave the capacity alone; the eleventh brings it back to one step.
  for (int i = 0; i < 10; ++i) feed(b, pdu(2, "y"));
  EXPECT_EQ(b.pendingCapacity(), 49152);
  feed(b, pdu(3, "y"));
  EXPECT_EQ(b.pendingCapacity(), 16384);

  feed(b, m);
  EXPECT_EQ(b.pendingCapacity(), 49152);
  // Once more than a minute has passed, a single small call is enough to shrink the buffer.
  clock_.advance(60001);
  feed(b, pdu(4, "y"));
  EXPECT_EQ(b.pendingCapacity(), 16384);
}

TEST_F(StreamBufferTest, LargeBodyBufferLifecycle) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  feed(b, pdu(1, largeBody(9000)));
  // The first large body gets 2 MiB plus one byte for the terminating zero, however small it is;
  // 3,000,000 bytes need more and get exactly their size plus one.
  EXPECT_EQ(b.largeBodyCapacity(), 2097153);
  feed(b, pdu(2, largeBody(3000000)));
  EXPECT_EQ(b.largeBodyCapacity(), 3000001);
  for (int i = 0; i < 10; ++i) feed(b, pdu(3, "s"));
  EXPECT_EQ(b.largeBodyCapacity(), 3000001);
  feed(b, pdu(4, "s"));
  // The eleventh small message frees this buffer completely, whereas the pending buffer keeps its
  // first step.
  EXPECT_EQ(b.largeBodyCapacity(), 0);
  feed(b, pdu(5, largeBody(9000)));
  // A body of 9000 bytes would fit the 2 MiB start size, but the new buffer has the earlier,
  // larger size: it is remembered across the release.
  EXPECT_EQ(b.largeBodyCapacity(), 3000001);
  clock_.advance(60001);
  feed(b, pdu(6, "s"));
  EXPECT_EQ(b.largeBodyCapacity(), 0);
}

TEST_F(StreamBufferTest, DestroyWhileCollectingReleasesTheMessage) {
  Recorder r;
  int64_t before = CFLMessage::liveMessageCount();
  {
    CFLStreamBuffer b(0, 0, &r);
    // The head is complete and part of the body is there, so the message object already exists and
    // the buffer owns it. The inner block destroys the buffer before the count is taken again; a
    // message that was not released would leave it one too high.
    feed(b, pdu(1, largeBody(20000)).substr(0, 12000));
    EXPECT_TRUE(b.collecting());
    EXPECT_EQ(CFLMessage::liveMessageCount(), before + 1);
  }
  EXPECT_EQ(CFLMessage::liveMessageCount(), before);
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(StreamBufferTest, WholeMessageThatFailsToDecodeIsSkippedOnce) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  // A heartbeat reply without its required elements, then a good message.
  std::string bad = pdu(1, "<body><unit>1</unit></body>", "cuHeartbeat");
  std::string good = pdu(2, "<body><unit>1</unit><time>2</time><expires>3</expires></body>", "cuHeartbeat");
  feed(b, bad + good);
  // The bad message is complete, so waiting would not help: it is reported once and reading goes
  // on right behind its body, whose length the head gives.
  EXPECT_EQ(r.deliveries(), (std::vector<std::string>{"error 4", "msg op=43 seq=2 len=61"}));
  EXPECT_EQ(b.pendingLength(), 0);
  // The skipped reply still names the request it answers, and its operation.
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"reply 200 seq=1 op=43"}));
}

TEST_F(StreamBufferTest, MalformedLargeFormIsDiscardedAsItArrives) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  // A form request never decodes with a body beyond its buffer.
  std::string bad = "POST http://h:1/cuHeartbeat HTTP/1.1\r\nContent-Length: 20000\r\n"
                    "CFL_Asynch:operation=cuHeartbeat&session=1&sequence=1&unit=OP_CLIENT&id=2\r\n\r\n" +
                    std::string(20000, 'z');
  std::string stream = bad + pdu(2, "ok");
  // The cuts at 5000 and 14,000 both fall inside the refused body. The buffer has to remember
  // across calls how much is left to discard, report the message once, and find the next head
  // exactly where the body ends.
  feed(b, stream.substr(0, 5000));
  feed(b, stream.substr(5000, 9000));
  feed(b, stream.substr(14000));
  EXPECT_EQ(r.deliveries(), (std::vector<std::string>{"error 4", "msg op=0 seq=2 len=2"}));
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"request seq=1 op=43"}));
}

// What a head says is read within the bytes given, whatever follows: the
// first CFL line's sequence and operation (a name in no row reads as 0).
TEST(PduHead, ReadsTheFirstCflLineWithinItsBytes) {
  struct Case {
    std::string bytes;
    bool response;
    int32_t status;
    bool hasSequence;
    uint32_t sequence;
    int32_t operation;
  };
  const std::string line = "CFL_Asynch:operation=cuLogout&session=1&sequence=77&unit=OP_CLIENT&id=2\r\n";
  // The fourth case has two CFL lines and the first wins, with its fields in either order. In the
  // fifth the line stands behind the blank line and so is body. In the sixth the line is cut off
  // before its end, and nothing is taken from it.
  const Case cases[] = {
      {"HTTP/1.1 403 Forbidden\r\n" + line + "\r\nbody", true, 403, true, 77, 42},
      {"POST http://h:1/cuLogout HTTP/1.1\r\n" + line + "\r\n", false, 0, true, 77, 42},
      {"HTTP/1.1 200 OK\r\nCFL_Asynch:operation=noSuchOperation&sequence=5\r\n\r\n", true, 200, true, 5, 0},
      {"HTTP/1.1 200 OK\r\nCFL_Asynch:sequence=5&operation=cuLogin\r\n" + line + "\r\n", true, 200, true, 5, 41},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" + line, true, 200, false, 0, 0},
      {"HTTP/1.1 200 OK\r\nCFL_Asynch:operation=cuLog", true, 200, false, 0, 0},
      {"", false, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // No classes are registered in this test, so the operation must come from the table of names
    // alone.
    const CFLSkippedHead head = readPduHead(c.bytes);
    EXPECT_EQ(c.response, head.response);
    EXPECT_EQ(c.status, head.statusCode);
    EXPECT_EQ(c.hasSequence, head.hasSequence);
    EXPECT_EQ(c.sequence, head.sequence);
    EXPECT_EQ(c.operation, head.operation);
  }
}

TEST_F(StreamBufferTest, GarbageHeadIsSkippedButAnUnfinishedOneWaits) {
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  // The blank line closes this head, so it can be judged and skipped. The text fed further down
  // has none and may still grow into a head, so it is kept with code 3.
  feed(b, "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n" + pdu(1, "a"));
  EXPECT_EQ(r.deliveries(), (std::vector<std::string>{"error 4", "msg op=0 seq=1 len=1"}));
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"request no seq"})) << "no CFL line names a request";
  r.calls.clear();
  feed(b, "garbage without a blank line");
  EXPECT_EQ(r.calls, (std::vector<std::string>{"error 3"}));
}

TEST_F(StreamBufferTest, BodyAboveTheLimitRefusesTheStreamAndNoByteOfItIsAMessage) {
  // A peer announces a body and hides a whole message inside it: once the body
  // is refused, neither the hidden message nor anything after it is read,
  // however the bytes arrive, until the owner starts a new stream.
  constexpr int32_t kLimit = 50000;
  // If the refused body were scanned for heads, this message would show up as an extra delivery or
  // an extra error.
  const std::string hidden = pdu(99, "fake", "cuHeartbeat");
  struct Case {
    const char* what;
    int32_t contentLength;
    size_t piece;  // bytes per inputData call
    std::vector<std::string> deliveries;
  } const cases[] = {
      {"at the limit: delivered, then what follows", kLimit, 1 << 20,
       {"large op=0 seq=1 len=50000", "msg op=0 seq=2 len=2"}},
      {"at the limit in small pieces", kLimit, 977, {"large op=0 seq=1 len=50000", "msg op=0 seq=2 len=2"}},
      {"one byte over, one piece", kLimit + 1, 1 << 20, {"error 5"}},
      {"one byte over, small pieces", kLimit + 1, 977, {"error 5"}},
      {"one byte over, byte by byte", kLimit + 1, 1, {"error 5"}},
      {"far over", 2000000000, 4096, {"error 5"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    CFLStreamBuffer b(0, 0, &r, kLimit);
    // The body: the hidden message, then filler up to the announced length
    // (at most the limit's worth is sent), then a real message.
    std::string body = hidden;
    // Caps what is really sent at 50,001 bytes, so the two-billion case announces its length
    // without building such a body.
    const size_t sent = std::min<size_t>(static_cast<size_t>(c.contentLength), kLimit + 1);
    body += std::string(sent - hidden.size(), 'f');
    const std::string stream = pdu(1, body, "nothingHere", c.contentLength) + pdu(2, "ok");
    for (size_t at = 0; at < stream.size(); at += c.piece) feed(b, stream.substr(at, c.piece));
    std::vector<std::string> got;
    // Cuts the zero flag and checksum off the large deliveries. A line without " nul=" stays
    // whole, because find then returns npos.
    for (const std::string& d : r.deliveries()) got.push_back(d.substr(0, d.find(" nul=")));
    EXPECT_EQ(got, c.deliveries) << c.what;
    EXPECT_EQ(b.refused(), c.contentLength > kLimit) << c.what;
    // A refused stream keeps nothing of what is fed to it later.
    EXPECT_EQ(b.pendingLength(), 0) << c.what;

    // A new connection starts a new stream.
    b.reset();
    // Without the reset above, the refusal would still hold and the next message would be ignored.
    r.calls.clear();
    feed(b, pdu(3, "new"));
    EXPECT_EQ(r.deliveries(), (std::vector<std::string>{"msg op=0 seq=3 len=3"})) << c.what;
  }
}

TEST_F(StreamBufferTest, ImpossibleContentLengthRefusesTheStreamWhateverDecodes) {
  // A Content-Length the PDU reader refuses ends the stream as an impossible
  // frame: for a message that would decode (a raw reply) and for one that
  // would not (a heartbeat reply missing its elements), with its body there
  // or not, in one piece or byte by byte. Nothing after it is a message.
  const char* const lengths[] = {"18446744073709551617", "99999999999999999999", "-1", "4294967297", "12x", ""};
  // The first length is 2^64 + 1 and the fourth 2^32 + 1; a reader that let them wrap to 64 or 32
  // bits would see a believable 1. The others are too large, negative, followed by a letter, or
  // empty.
  for (const char* length : lengths) {
    for (const char* operation : {"nothingHere", "cuHeartbeat"}) {
      for (size_t piece : {size_t{1} << 20, size_t{1}}) {
        Recorder r;
        CFLStreamBuffer b(0, 0, &r);
        const std::string stream = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length +
                                   "\r\nCFL_Asynch:operation=" + operation +
                                   "&session=1&sequence=1&unit=OP_CLIENT&id=2\r\n\r\n<body/>" + pdu(2, "ok");
        for (size_t at = 0; at < stream.size(); at += piece) feed(b, stream.substr(at, piece));
        const std::string what = std::string("'") + length + "' " + operation + " piece " + std::to_string(piece);
        // One report in total, even byte by byte, and the good message behind it stays unread. A
        // refusal is not a skip, so onSkippedMessage is not called.
        EXPECT_EQ(r.deliveries(), (std::vector<std::string>{"error 5"})) << what;
        EXPECT_TRUE(b.refused()) << what;
        EXPECT_TRUE(r.skipped.empty()) << what;
      }
    }
  }
  // Blank lines between messages are still skipped, not refused.
  Recorder r;
  CFLStreamBuffer b(0, 0, &r);
  feed(b, "\r\n\r\n" + pdu(1, "a"));
  EXPECT_FALSE(b.refused());
  EXPECT_EQ(r.deliveries().back(), "msg op=0 seq=1 len=1");
}

TEST_F(StreamBufferTest, AnySplitGivesTheSameDeliveries) {
  // The stream mixes what takes different paths: small and large bodies, an empty one, one of
  // exactly 8192 bytes, a message that fails to decode, and a form request at the end.
  std::string stream;
  uint32_t seq = 0;
  stream += pdu(++seq, "<body><unit>1</unit><time>2</time><expires>3</expires></body>", "cuHeartbeat");
  stream += pdu(++seq, largeBody(30000));
  stream += pdu(++seq, "<body><unit>1</unit></body>", "cuHeartbeat");  // skipped
  stream += pdu(++seq, "");
  stream += pdu(++seq, largeBody(8192));
  stream += pdu(++seq, largeBody(5000), "cuGetDevTreeEx");
  stream += "POST http://h:1/cuHeartbeat HTTP/1.1\r\nContent-Length: 14\r\n"
            "CFL_Asynch:operation=cuHeartbeat&session=1&sequence=77&unit=OP_CLIENT&id=2\r\n\r\nid=5&expires=6";

  Recorder whole;
  {
    CFLStreamBuffer b(0, 0, &whole);
    feed(b, stream);
  }
  // Six messages and one error 4. Checking the count first keeps the comparison below from passing
  // on two equally incomplete lists.
  ASSERT_EQ(whole.deliveries().size(), 7u);

  // The fixed seed makes a failing round repeatable; the engine's numbers are used directly, since
  // its sequence is set by the standard and that of the library's distributions is not.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    Recorder split;
    CFLStreamBuffer b(0, 0, &split);
    size_t at = 0;
    while (at < stream.size()) {
      // Every fourth round feeds pieces of 1 to 7 bytes, which cut heads and line ends apart; the
      // other rounds go up to 9000, where one piece can hold the end of one message and the start
      // of the next.
      size_t maxPiece = (round % 4 == 0) ? 7 : 9000;
      size_t n = 1 + rng() % maxPiece;
      feed(b, stream.substr(at, n));
      at += n;
    }
    // Large deliveries carry a checksum, so this also compares the content of those bodies and not
    // just their order and length.
    ASSERT_EQ(split.deliveries(), whole.deliveries()) << "round " << round;
  }
}
