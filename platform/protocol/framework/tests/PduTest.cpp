// Text PDUs: golden bytes of the writer, the reader's cuts and refusals, and
// the string helpers the parsers share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/HTTP/VS_HTTP.h"

using namespace cfl;

namespace {

// Covers text PDUs in both directions, then the string helpers and the growing text buffer. Writer
// tests fill the fields of a request or response, call toStream and compare the bytes. Reader
// tests feed bytes to fromStream or createFromStream and check the return value, the consumed
// count and the stored fields. A result is read only after the call that produces it, since
// toStream prepares what getStream and getStreamLength report. This helper turns a negative result
// into an empty string, because casting it to size_t would ask for a huge copy.
std::string streamOf(HTTPCommon& pdu) {
  int32_t n = pdu.toStream();
  EXPECT_GE(n, 0);
  return std::string(pdu.getStream(), static_cast<size_t>(n < 0 ? 0 : n));
}

// A PDU that records the lines handed to the extension hook.
class RecordingRequest : public HTTPRequest {
 public:
  // Storing the line as a std::string copies it, so the record does not depend on how long the
  // reader's buffer keeps its content.
  int onExtraHeader(char* line) override {
    extra.push_back(line);
    return 0;
  }
  std::vector<std::string> extra;
};

}  // namespace

TEST(PduWriter, NewResponseIsStatusLineAndZeroLength) {
  HTTPResponse r;
  EXPECT_EQ(streamOf(r), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  // 17 bytes of status line, 19 of Content-Length and 2 for the blank line make 38.
  EXPECT_EQ(r.getStreamLength(), 38);
}

TEST(PduWriter, TextBodyDerivesContentLength) {
  HTTPRequest q;
  q.method = HTTP_POST;
  std::strcpy(q.URL, "/x");
  q.contentTypeCode = HTTP_CONTENT_TEXT_XML;
  ASSERT_EQ(q.setBody("abc", 3), 0);
  // ContentLength is not set here; the 3 comes from setBody. The head takes 18 + 19 + 24 + 2 = 63
  // bytes, and the body brings the stream to 66.
  EXPECT_EQ(streamOf(q), "POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Type: text/xml\r\n\r\nabc");
  EXPECT_EQ(q.getStreamLength(), 66);
}

TEST(PduWriter, LargeContentLengthWritesHeadOnlyAndCountsBody) {
  HTTPRequest q;
  q.method = HTTP_POST;
  std::strcpy(q.URL, "/x");
  q.ContentLength = 9000;
  int32_t n = q.toStream();
  // The head is read up to its terminator instead of through streamOf: the returned count includes
  // 9000 body bytes that were not supplied, so copying that many would run past the text written.
  std::string head(q.getStream());
  EXPECT_NE(head.find("Content-Length: 9000\r\n"), std::string::npos);
  EXPECT_EQ(n, static_cast<int32_t>(head.size()) + 9000);
}

TEST(PduWriter, RefusesWhatWouldBreakTheFraming) {
  struct Case {
    const char* what;
    void (*arrange)(HTTPRequest&);
  };
  const Case cases[] = {
      {"CR LF in a header value", [](HTTPRequest& q) { std::strcpy(q.Session, "1\r\nX-Evil: 1"); }},
      {"LF in the URL", [](HTTPRequest& q) { std::strcpy(q.URL, "/a\nb"); }},
      {"head plus body beyond the output buffer",
       [](HTTPRequest& q) {
         std::memset(q.URL, 'u', 1000);
         q.URL[1000] = 0;
         // 8191 bytes is a size setBody accepts, so the refusal comes from the sum: the URL and
         // Transport values alone add 1120 bytes of head.
         static char body[8191];
         std::memset(body, 'b', sizeof body);
         q.setBody(body, sizeof body);
         q.ContentLength = sizeof body;
         std::strcpy(q.Transport, std::string(120, 't').c_str());
       }},
  };
  for (const Case& c : cases) {
    HTTPRequest q;
    q.method = HTTP_POST;
    std::strcpy(q.URL, "/x");
    c.arrange(q);
    EXPECT_EQ(q.toStream(), -1) << c.what;
    // A refused write must leave length 0, so a caller that looks only at the length finds no
    // partial message to send.
    EXPECT_EQ(q.getStreamLength(), 0) << c.what;
  }
}

TEST(PduWriter, HeaderOrderAndConditions) {
  HTTPResponse r;
  r.setProtocol(HTTP_PROTOCOL_RTSP);
  r.statusCode = 454;
  r.setReason("Session Not Found");
  std::strcpy(r.CSeq, "3");
  std::strcpy(r.Session, "abc");
  r.Bandwidth = 0;      // not written
  r.MaxForwards = 70;
  r.compressType = 1;
  std::strcpy(r.ContentType, "application/json; charset=utf-8");
  // The order is the writer's own, not that of the assignments: CSeq is set before ContentType but
  // comes out after it. A zero Content-Length is still written, whereas a zero Bandwidth is left
  // out.
  EXPECT_EQ(streamOf(r),
            "RTSP/1.0 454 Session Not Found\r\nContent-Length: 0\r\n"
            "Content-Type: application/json; charset=utf-8\r\nContent-Compress-TYPE: 1\r\n"
            "CSeq: 3\r\nMax-Forwards: 70\r\nSession: abc\r\n\r\n");
}

TEST(PduWriter, SetBodyLimit) {
  HTTPRequest q;
  std::string small(8191, 'a');
  std::string large(8192, 'b');
  EXPECT_EQ(q.setBody(small.data(), 8191), 0);
  EXPECT_EQ(q.setBody(large.data(), 8192), -1);
  // The refused call must leave the earlier body whole, both its length and its bytes.
  EXPECT_EQ(q.getBodyLength(), 8191);
  EXPECT_EQ(q.getBody()[0], 'a');
}

TEST(PduReader, HeadCutsAndBodies) {
  {
    HTTPResponse r;
    std::string s = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n";
    // The blank line that ends the head is absent, so the result is -100, distinct from the -1
    // given for an unknown method.
    EXPECT_EQ(r.fromStream(s.c_str(), static_cast<int32_t>(s.size())), -100);
  }
  std::string head = "HTTP/1.1 200 OK\r\ncontent-length:   12  \r\n\r\n";
  std::string bytes = head + "12345";
  {
    HTTPResponse r;
    // The result counts the bytes taken, head plus the 5 available, not the 12 announced. A caller
    // learns that the body is incomplete by comparing getBodyLength with ContentLength.
    EXPECT_EQ(r.fromStream(bytes.c_str(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(head.size() + 5));
    EXPECT_EQ(r.ContentLength, 12);
    EXPECT_EQ(r.getBodyLength(), 5);
  }
  int32_t consumed = 0;
  // With the last argument 1 a partial body yields no PDU, yet consumed is still set; with 0 the
  // same bytes yield a PDU holding the 5 bytes.
  EXPECT_EQ(HTTPCommon::createFromStream(bytes.c_str(), static_cast<int32_t>(bytes.size()), &consumed, 1), nullptr);
  EXPECT_EQ(consumed, static_cast<int32_t>(head.size() + 5));
  dsl::DRef<HTTPCommon> kept(HTTPCommon::createFromStream(bytes.c_str(), static_cast<int32_t>(bytes.size()), &consumed, 0));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->getPduKind(), HTTP_PDU_RESPONSE);

  std::string big = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + std::string(10000, 'z');
  HTTPResponse r;
  // The reader takes at most 8192 body bytes at once, one more than setBody allows. Of the 10000
  // here, 1808 stay unconsumed and are left to the caller.
  EXPECT_EQ(r.fromStream(big.c_str(), static_cast<int32_t>(big.size())), static_cast<int32_t>(big.size() - 10000 + 8192));
  EXPECT_EQ(r.getBodyLength(), 8192);
}

TEST(PduReader, ContentLengthIsOnePeerLengthOrAnImpossibleFrame) {
  // The reader's Content-Length over its domain: what it stores, or the
  // impossible-frame result with nothing kept, for both kinds and with the
  // body there or not. The two hint lengths of packed bodies read the same
  // way, a bad one becoming unknown (-1) without refusing the frame.
  struct Case {
    const char* value;
    int32_t stored;  // -1: refused
  };
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"  12  ", 12},
      {"2147483647", 2147483647},
      {"2147483648", -1},
      {"4294967296", -1},
      {"4294967297", -1},
      {"18446744073709551615", -1},
      {"18446744073709551617", -1},
      {"99999999999999999999", -1},
      {"999999999999999999999999999999999999999999999999999999999999", -1},
      {"-1", -1},
      {"-0", -1},
      {"+3", -1},
      {"", -1},
      {"3 4", -1},
      {"3a", -1},
      // Zeros in front are fine while the value is read whole; cut at the
      // value's 127 characters or the line's 255 it would read as 0.
      {"000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000012", 12},
      {"0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000012", -1},
  };
  for (const Case& c : cases) {
    // Both protocols, each as response and as request, so the length rule is shown not to depend
    // on the start line.
    for (const char* start : {"HTTP/1.1 200 OK", "RTSP/1.0 200 OK", "POST /x HTTP/1.1", "SETUP rtsp://a/b RTSP/1.0"}) {
      const std::string head = std::string(start) + "\r\nContent-Length: " + c.value + "\r\n\r\n";
      for (const std::string& bytes : {head, head + "abc"}) {
        // Reset for each call, so the impossible-length code found below must come from this call
        // and not from an earlier row.
        int32_t consumed = 0;
        dsl::DRef<HTTPCommon> pdu(
            HTTPCommon::createFromStream(bytes.c_str(), static_cast<int32_t>(bytes.size()), &consumed, 0));
        const std::string what = std::string(start) + " / '" + c.value + "'";
        if (c.stored < 0) {
          EXPECT_FALSE(pdu) << what;
          EXPECT_EQ(consumed, kPduImpossibleLength) << what;
          continue;
        }
        ASSERT_TRUE(pdu) << what;
        EXPECT_EQ(pdu->ContentLength, c.stored) << what;
        EXPECT_EQ(pdu->contentLengthFault(), PeerLengthFault::kNone) << what;
        // The head length stays the same whether or not "abc" follows, so it marks where the body
        // begins.
        EXPECT_EQ(pdu->headLength(), static_cast<int32_t>(head.size())) << what;
      }
    }
    // A hint length never refuses the frame: a bad one is unknown.
    const std::string hinted = std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-BeforeCompress-Length: ") +
                               c.value + "\r\nContent-BeforeBase64-Length: " + c.value + "\r\n\r\n";
    HTTPResponse r;
    EXPECT_GT(r.fromStream(hinted.c_str(), static_cast<int32_t>(hinted.size())), 0) << c.value;
    EXPECT_EQ(r.beforeCompressLength, c.stored) << c.value;
    EXPECT_EQ(r.beforeBase64Length, c.stored) << c.value;
  }
  // A repeated line counts as its value does: the last one.
  for (const auto& [first, last, stored] : {std::tuple{"5", "x", -1}, std::tuple{"x", "5", 5}}) {
    const std::string bytes = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + first + "\r\nContent-Length: " +
                              last + "\r\n\r\n12345";
    HTTPResponse r;
    const int32_t read = r.fromStream(bytes.c_str(), static_cast<int32_t>(bytes.size()));
    // A bad last line refuses the frame even after a good 5, and a good last line clears the fault
    // left by the x before it.
    if (stored < 0) {
      EXPECT_EQ(read, kPduImpossibleLength) << first << " then " << last;
    } else {
      EXPECT_EQ(r.ContentLength, stored) << first << " then " << last;
    }
  }
}

TEST(PduReader, StartLines) {
  struct Case {
    const char* line;
    int32_t method;
    int32_t protocol;
  };
  const Case cases[] = {
      {"GET_PARAMETER /s RTSP/1.0", RTSP_GET_PARAMETER, HTTP_PROTOCOL_RTSP},
      {"OPTIONS /REGISTER RTSP/1.0", HTTP_OPTIONS, HTTP_PROTOCOL_RTSP},
      {"POSTX /a HTTP/1.1", HTTP_POST, HTTP_PROTOCOL_HTTP},
      {"INVITE sip:a SIP/2.0", SIP_INVITE, HTTP_PROTOCOL_SIP},
      {"TRACE / HTTP/1.1", HTTP_DELETE, HTTP_PROTOCOL_HTTP},
  };
  for (const Case& c : cases) {
    HTTPRequest q;
    std::string s = std::string(c.line) + "\r\n\r\n";
    EXPECT_GT(q.fromStream(s.c_str(), static_cast<int32_t>(s.size())), 0) << c.line;
    EXPECT_EQ(q.method, c.method) << c.line;
    EXPECT_EQ(q.getProtocol(), c.protocol) << c.line;
  }
  HTTPRequest bad;
  std::string s = "FOO / HTTP/1.1\r\n\r\n";
  EXPECT_EQ(bad.fromStream(s.c_str(), static_cast<int32_t>(s.size())), -1);
  EXPECT_EQ(bad.method, HTTP_UNKNOWN);
  // 77 is a marker: an unknown method gives no PDU and leaves consumed untouched, unlike an
  // impossible length, which is reported through consumed. Callers need to preset it to tell these
  // apart.
  int32_t consumed = 77;
  EXPECT_EQ(HTTPCommon::createFromStream(s.c_str(), static_cast<int32_t>(s.size()), &consumed, 0), nullptr);
  EXPECT_EQ(consumed, 77);

  HTTPResponse r;
  s = "RTSP/1.0 454 Session Not Found\r\n\r\n";
  r.fromStream(s.c_str(), static_cast<int32_t>(s.size()));
  EXPECT_EQ(r.getProtocol(), HTTP_PROTOCOL_RTSP);
  EXPECT_EQ(r.statusCode, 454);
  // The reason is the whole rest of the line, spaces included, not just the next word.
  EXPECT_STREQ(r.reason, "Session Not Found");
  HTTPResponse r2;
  s = "HTTP/1.1 200\r\n\r\n";
  r2.fromStream(s.c_str(), static_cast<int32_t>(s.size()));
  EXPECT_EQ(r2.statusCode, 200);
  EXPECT_STREQ(r2.reason, "");
}

TEST(PduReader, HeaderValuesAndExtraLines) {
  RecordingRequest q;
  std::string s = "POST /a HTTP/1.1\r\nContent-Type: Text/XML\r\nSession: " + std::string(100, 's') +
                  "\r\nno colon here\r\nCFL_Asynch:operation=x\r\n\r\n";
  ASSERT_GT(q.fromStream(s.c_str(), static_cast<int32_t>(s.size())), 0);
  // The mixed-case value matches no content type code, so the code is -1 while the text is kept as
  // received.
  EXPECT_EQ(q.contentTypeCode, -1);
  EXPECT_STREQ(q.ContentType, "Text/XML");
  // An overlong value is cut to 63 characters without failing the parse.
  EXPECT_EQ(std::string(q.Session), std::string(63, 's'));
  // The hook gets both a line with no colon and a header the reader does not store itself, in
  // order of arrival and without the line ending.
  ASSERT_EQ(q.extra.size(), 2u);
  EXPECT_EQ(q.extra[0], "no colon here");
  EXPECT_EQ(q.extra[1], "CFL_Asynch:operation=x");
  EXPECT_STREQ(q.URL, "/a");
}

TEST(StringHelpers, Cases) {
  char t1[] = "";
  char t2[] = " \t\r\n";
  char t3[] = "\vx ";
  EXPECT_STREQ(trim(t1), "");
  EXPECT_STREQ(trim(t2), "");
  // Spaces, tabs, CR and LF are trimmed, but a vertical tab is kept.
  EXPECT_STREQ(trim(t3), "\vx");
  EXPECT_EQ(str2int(""), 0);
  EXPECT_EQ(str2int("12"), 12);
  EXPECT_EQ(str2int("007"), 7);
  // There is no sign handling: '-' counts as 45 - 48 = -3, and -3 * 10 + 1 = -29. Text must be
  // checked for digits beforehand.
  EXPECT_EQ(str2int("-1"), -29);
  // The first argument is the occurrence, counted from 1, and the result is an offset from 0: the
  // second space is at offset 3. Occurrence 0, or one past the last, gives -1.
  EXPECT_EQ(indexOf(2, "a b c", ' '), 3);
  EXPECT_EQ(indexOf(3, "a b c", ' '), -1);
  EXPECT_EQ(indexOf(0, "a b c", ' '), -1);
  char out[64];
  readWord("GET /a HTTP/1.1\r\nHost: x", ' ', 2, out, sizeof out);
  EXPECT_STREQ(out, "/a");
  // Without a separator the whole text is returned, even when the second word was asked for.
  readWord("abc", ' ', 2, out, sizeof out);
  EXPECT_STREQ(out, "abc");
  readWord("a b", ' ', out, sizeof out);
  EXPECT_STREQ(out, "a");
  EXPECT_EQ(getHttpHead("\r\n\r\nxyz", out, sizeof out), -1);
  std::strcpy(out, "keep");
  // With no separator readName leaves the output as it was, so a caller must preset the buffer.
  readName("novalue", ':', out, sizeof out);
  EXPECT_STREQ(out, "keep");
  readValue("k: v", ':', out, sizeof out);
  EXPECT_STREQ(out, " v");
}

TEST(TextStreamTest, AppendsAndGrows) {
  TextStream s(0);
  // A requested size of 0 falls back to 1024 bytes.
  EXPECT_EQ(s.capacity(), 1024u);
  s << 5 << "x";
  EXPECT_EQ(s.str(), "5x");
  // The cast selects the string overload, which writes a null pointer as the text NULL.
  s << static_cast<const char*>(nullptr);
  EXPECT_EQ(s.str(), "5xNULL");
  TextStream small(4);
  // The first number, at 7 digits, already exceeds the initial 4 bytes, so growth must preserve
  // the earlier text through to the final 79 characters.
  small << 1234567 << -5LL << 18446744073709551615ULL << std::string(50, 'q').c_str();
  EXPECT_EQ(small.str(), "1234567-518446744073709551615" + std::string(50, 'q'));
}
