// Matrix control and TV-wall configuration: the output mask, the control body
// with its task text (read whole past "&"), the replies holding "session",
// the configuration form whose data keeps its "&", the TV-wall list
// document, and the sweep with the borrowed "cuCloseMatrix" reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::xmlReply;

class Matrix : public ::testing::Test {
 protected:
  // Registers the operations once for the suite, ahead of the test that creates a message from a
  // packet.
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

// Sweeps two operation lists, matrix control and TV-wall configuration, because both belong to
// this suite.
TEST_F(Matrix, EveryDefaultObjectRoundTrips) {
  CFL_MATRIX_OPERATIONS(CFL_SWEEP_ROW)
  CFL_TV_WALL_CONFIG_OPERATIONS(CFL_SWEEP_ROW)
}

// A "cuCloseMatrix" reply is built as the stop reply's class, so the test checks both the dynamic
// type and the operation number 95 the object ends up with. The rest compares how replies treat a
// body without elements.
TEST_F(Matrix, CloseReplyTakesItsOperationFromTheHeader) {
  const std::string bytes = xmlReply("cuCloseMatrix", "<useless>ok</useless>");
  int32_t used = 0;
  dsl::DRef<CFLMessage> made = createMessageFromPacket(bytes.c_str(), static_cast<int32_t>(bytes.size()), &used);
  // Stops the test here if no message was made, since the next checks dereference it.
  ASSERT_TRUE(made);
  EXPECT_NE(dynamic_cast<CFLCUMatrixStopResponse*>(made.get()), nullptr);
  EXPECT_EQ(made->operation, 95);
  CFLCUMatrixStopResponse strict;
  EXPECT_EQ(decodeText(strict, xmlReply("cuCloseMatrix", "")), -1);
  // This reply accepts the body without elements and consumes it all, whereas the stop reply above
  // and the decoder print reply below refuse it.
  CFLCUUploadMonitorResponse lenient;
  const std::string empty = xmlReply("cuUploadMonitorPlay", "");
  EXPECT_EQ(decodeText(lenient, empty), static_cast<int32_t>(empty.size()));
  CFLDecoderPrintResponse print;
  EXPECT_EQ(decodeText(print, xmlReply("funDecoderPrint", "")), -1);
}

TEST_F(Matrix, StopAndCloseForms) {
  CFLCUMatrixCloseRequest close;
  // Output j is bit j of the mask: outputs 0, 2 and 4 give 1 + 4 + 16 = 21.
  close.output[0] = close.output[2] = close.output[4] = 1;
  ASSERT_EQ(close.encode(), 0);
  EXPECT_EQ(bodyOf(close), "clientid=0&output=21&matrixId=");
  CFLMatrixCloseRequest read;
  // All outputs start as 1, so the check shows that decoding also clears those the mask leaves
  // out. The mask 5 is 1 + 4, which sets outputs 0 and 2 only.
  std::memset(read.output, 1, sizeof read.output);
  ASSERT_GT(decodeText(read, request("closeMatrix", "output=5")), 0);
  for (size_t j = 0; j < kMatrixOutputs; ++j) EXPECT_EQ(read.output[j], j == 0 || j == 2 ? 1 : 0) << j;

  // Forty characters tell the two field widths apart: the plain stop request keeps them all, while
  // the client's request keeps 31 and still reads the session behind them.
  const std::string forty(40, 'm');
  CFLMatrixStopRequest plain;
  ASSERT_GT(decodeText(plain, request("stopMatrix", "matrixId=" + forty)), 0);
  EXPECT_EQ(std::string(plain.matrixId), forty);
  CFLCUMatrixStopRequest cu;
  ASSERT_GT(decodeText(cu, request("cuStopMatrix", "matrixId=" + forty + "&session=4")), 0);
  EXPECT_EQ(std::string(cu.matrixId), std::string(31, 'm'));
  EXPECT_EQ(cu.session, 4u);
}

TEST_F(Matrix, ControlBodyEndsWithZoderAfterTheTask) {
  CFLCUMatrixControlRequest control;
  std::strcpy(control.matrixId, "m1");
  control.type = 13;
  ASSERT_EQ(control.buildBody(), 0);
  // The whole text is compared because the order matters: task comes after the fixed parameters
  // and zoder closes the body, even when the task is empty. Floats carry six decimals.
  EXPECT_EQ(std::string(control.getBody(), static_cast<size_t>(control.getBodyLength())),
            "clientid=0&matrixId=m1&type=13&tvIndex=0&screenId=0&subTvIndex=0&splitNum=0&tvWallDBId=0&left=0.000000&"
            "top=0.000000&width=0.000000&height=0.000000&tvType=0&tvWallVersion=0&task=&zoder=0");
  // The same object is built a second time, so the new body must replace the first one.
  control.left = 0.5f;
  // Holds both "&" and "=", the characters that separate pairs in a form, to show that the task is
  // neither escaped nor split.
  const char task[] = "<Task a=\"1&2\"/>";
  control.setData(task, static_cast<int32_t>(std::strlen(task)));
  control.zoder = 2;
  ASSERT_EQ(control.buildBody(), 0);
  const std::string built(control.getBody(), static_cast<size_t>(control.getBodyLength()));
  EXPECT_NE(built.find("left=0.500000&"), std::string::npos);

  // The receiving side reads the same body back, the task whole.
  CFLMatrixControlRequest received;
  ASSERT_EQ(received.parseBody(built.c_str(), static_cast<uint32_t>(built.size())), 0);
  EXPECT_STREQ(received.getData(), task);
  EXPECT_EQ(received.getDataLength(), std::strlen(task));
  // Exact comparison is fine because 0.5 has an exact binary form and survives the trip through
  // "0.500000".
  EXPECT_EQ(received.left, 0.5f);
  EXPECT_EQ(received.type, 13u);
  EXPECT_EQ(received.zoder, 2u);
}

TEST_F(Matrix, ControlParseBody) {
  // In the first row the task ends at "&tvWallVersion=", in the second "&b=c" stays part of it, so
  // an "&" alone does not end a task. The blanks around "m" are kept, and an empty body is read as
  // defaults.
  const struct {
    const char* body;
    const char* payload;
    const char* matrixId;
    uint32_t zoder;
  } cases[] = {
      {"clientid=7&matrixId= m &task=abc&tvWallVersion=3&zoder=2", "abc", " m ", 2},
      {"task=a&b=c", "a&b=c", "", 0},  // a task holding "&" stays whole
      {"", "", "", 0},
  };
  for (const auto& c : cases) {
    CFLMatrixControlRequest r;
    ASSERT_EQ(r.parseBody(c.body, static_cast<uint32_t>(std::strlen(c.body))), 0);
    EXPECT_STREQ(r.getData(), c.payload) << c.body;
    EXPECT_EQ(r.getDataLength(), std::strlen(c.payload));
    EXPECT_STREQ(r.matrixId, c.matrixId);
    EXPECT_EQ(r.zoder, c.zoder);
  }
  // A null body is refused even though the length claims five bytes.
  CFLMatrixControlRequest none;
  EXPECT_EQ(none.parseBody(nullptr, 5), -1);
}

TEST_F(Matrix, SessionReplies) {
  const struct {
    const char* elements;
    int32_t result;  // 0: the consumed count
    uint32_t session;
  } cases[] = {
      {"<session>17</session>", 0, 17},
      {"<session></session>", -1, 99},  // a number element without its number does not read
      {"<session>1x</session>", -1, 99},
      {"<useless>x</useless>", -1, 99},
  };
  for (const auto& c : cases) {
    CFLCUMatrixControlResponse r;
    // The preset 99 shows that a refused reply leaves the field as it was; a field reset to 0
    // would go unnoticed with a default object.
    r.session = 99;
    const std::string bytes = xmlReply("cuControlMatrix", c.elements);
    EXPECT_EQ(decodeText(r, bytes), c.result ? c.result : static_cast<int32_t>(bytes.size())) << c.elements;
    EXPECT_EQ(r.session, c.session);
  }
}

TEST_F(Matrix, ConfigurationFormKeepsItsData) {
  // With a count given and data placed last, the data keeps its "&b=c". In the second row, which
  // has no count, the data ends at the first "&" and the parm1 behind it is still read.
  const struct {
    const char* body;
    uint32_t parm1;
    const char* strmsg1;
    const char* data;
  } cases[] = {
      {"parm1=5&count=7&strmsg1=x&data=a&b=c", 5, "x", "a&b=c"},
      {"data=a&b&parm1=1", 1, "", "a"},
  };
  for (const auto& c : cases) {
    CFLCUGetTVWallConfigRequest r;
    ASSERT_EQ(r.parseBody(c.body, static_cast<int32_t>(std::strlen(c.body))), 0);
    EXPECT_EQ(r.parm1, c.parm1) << c.body;
    EXPECT_STREQ(r.strmsg1, c.strmsg1);
    EXPECT_STREQ(r.getData(), c.data);
  }
  // The count is the sender's; the receiver never copies past the body.
  CFLCUGetTVWallConfigRequest r;
  const char body[] = "count=9999&data=abc";
  ASSERT_EQ(r.parseBody(body, static_cast<int32_t>(std::strlen(body))), 0);
  EXPECT_EQ(r.count, 9999u);
  // The stored length is limited to the 19 bytes of the whole body, neither the 9999 announced nor
  // the 3 bytes of "abc".
  EXPECT_EQ(r.getDataLength(), std::strlen(body));
  EXPECT_EQ(r.parseBody(nullptr, 3), -1);

  CFLCUGetTVWallConfigResponse reply;
  // Set beforehand to show that parm1 is optional in the reply: its absence leaves 3 in place. The
  // last check drops strmsg1 instead, and that one is required.
  reply.parm1 = 3;
  const std::string bytes = xmlReply("getTVWallConfigInfo", "<strmsg1>12,</strmsg1>");
  EXPECT_EQ(decodeText(reply, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(reply.parm1, 3u);
  EXPECT_STREQ(reply.strmsg1, "12,");
  EXPECT_EQ(decodeText(reply, xmlReply("getTVWallConfigInfo", "<parm1>1</parm1>")), -1);
}

TEST_F(Matrix, TvWallList) {
  CFLCuGetTVWallListRequest ask;
  ASSERT_EQ(ask.encode(), 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // two blanks after POST mean that the request path is empty.
  EXPECT_EQ(cfl::testing::wireOf(ask).rfind("POST  HTTP/1.1", 0), 0u);

  // One document covers several cases: a 300-character name that is cut to the 255 its field
  // holds, a foreign element between two walls that is skipped, and a second wall without most
  // attributes, whose stat is then 0.
  const std::string doc = "<?xml version=\"1.0\"?><TVWallList><TVWallInfo dbid=\"3\" name=\"" + std::string(300, 'w') +
                          "\" orgCode=\"o1\" stat=\"-2\" right=\"1\" version=\"4\"/><Other/>"
                          "<TVWallInfo dbid=\"5\" name=\"east\"/></TVWallList>";
  CFLCuGetTVWallListResponse r;
  ASSERT_EQ(r.parseBody(doc.c_str(), static_cast<int32_t>(doc.size())), 0);
  ASSERT_EQ(r.list.size(), 2u);
  EXPECT_EQ(r.list[0].dbid, 3u);
  EXPECT_EQ(std::string(r.list[0].name), std::string(255, 'w'));
  EXPECT_EQ(r.list[0].stat, -2);
  EXPECT_EQ(r.list[0].version, 4);
  EXPECT_STREQ(r.list[1].name, "east");
  EXPECT_EQ(r.list[1].stat, 0);

  // What the peer's document writer gives is read back the same.
  CFLCuGetTVWallListResponse again;
  // The input is the list just read, so the names are already cut to their field and nothing more
  // should be lost on this trip.
  const std::string printed = CFLCuGetTVWallListResponse::listDocument(r.list);
  ASSERT_EQ(again.parseBody(printed.c_str(), static_cast<int32_t>(printed.size())), 0);
  ASSERT_EQ(again.list.size(), 2u);
  EXPECT_STREQ(again.list[0].orgCode, "o1");

  // A document of another root and a blank body (a document without
  // elements) list no wall; no body at all, and garbage, are no list.
  const struct {
    const char* body;
    int32_t length;
    int32_t result;
  } edges[] = {{"<Walls><TVWallInfo dbid=\"1\"/></Walls>", 37, 0}, {"   ", 3, 0}, {" \r\n\t", 4, 0},
               {"", 0, -1}, {"\x01 garbage <<<", 15, -1}};
  for (const auto& e : edges) {
    // Each row gets a fresh object, and the list must be empty for accepted and refused bodies
    // alike.
    CFLCuGetTVWallListResponse x;
    EXPECT_EQ(x.parseBody(e.body, e.length), e.result) << e.body;
    EXPECT_TRUE(x.list.empty());
  }
}
