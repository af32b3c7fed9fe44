// Point queries: the 36-byte records (whole records only, at most 128), the
// JSON list (read by jq too), and the sweep through the registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Checks point queries in both reply forms, fixed-size binary records and a JSON document, along
// with the request that asks for them. Replies are built by hand, decoded into fresh objects and
// compared by returned count, number of points and fields; decoded lists are then encoded again to
// test the way back. The reply builder announces the real body size unless given another length,
// which is how a body still on its way is imitated.
std::string pointReply(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// Lays out one record: the code in byte 0, the name from byte 4, zeros elsewhere, which also end
// the name. The copy is unchecked, so a name must fit in the 32 bytes after the offset.
std::string record(uint8_t code, const char* name) {
  std::string r(kPointRecordSize, '\0');
  r[0] = static_cast<char>(code);
  std::memcpy(&r[4], name, std::strlen(name));
  return r;
}

class Points : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

TEST_F(Points, EveryDefaultObjectRoundTrips) { CFL_POINT_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Points, RequestBody) {
  CFLCUQueryPointRequest query;
  std::strcpy(query.devid, "1000001");
  query.channelno = 2;
  ASSERT_EQ(query.encode(), 0);
  // The body follows the class's fixed key order, not the order in which fields were set, and
  // unset fields are still written.
  EXPECT_EQ(bodyOf(query), "clientid=0&channelno=2&cameraid=&devid=1000001");
}

TEST_F(Points, BinaryRecordsWholeOnlyAndBounded) {
  // Two records make 72 bytes and a count of 2. An empty body is a valid reply with no points, not
  // an error.
  const struct {
    std::string body;
    uint8_t count;
  } cases[] = {
      {record(3, "gate") + record(5, "door"), 2},
      {"", 0},
  };
  for (const auto& c : cases) {
    CFLCUQueryPointResponse r;
    std::string bytes = pointReply("cuQueryPoint", c.body);
    EXPECT_EQ(decodeText(r, bytes), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(r.count, c.count);
  }
  CFLCUQueryPointResponse two;
  std::string bytes = pointReply("cuQueryPoint", record(3, "gate") + record(5, "door"));
  ASSERT_GT(decodeText(two, bytes), 0);
  EXPECT_EQ(two.points[0].Code, 3u);
  EXPECT_STREQ(two.points[0].Name, "gate");
  EXPECT_EQ(two.points[1].Code, 5u);
  EXPECT_STREQ(two.points[1].Name, "door");
  ASSERT_EQ(two.encode(), 0);
  // Encoding what was decoded has to give back the same 72 bytes, padding included.
  EXPECT_EQ(bodyOf(two), record(3, "gate") + record(5, "door"));

  // 200 records: the table keeps 128.
  std::string many;
  for (int i = 0; i < 200; ++i) many += record(static_cast<uint8_t>(i), "p");
  CFLCUQueryPointResponse big;
  // 200 records of 36 bytes are 7200, so the limit of 8192 drops nothing here and the announced
  // length is true. The count of 128 therefore comes from the table's size, not from a short body.
  bytes = pointReply("cuQueryPoint", many.substr(0, 8192), static_cast<int32_t>(many.size()));
  EXPECT_GT(decodeText(big, bytes), 0);
  EXPECT_EQ(big.count, 128u);
  // A body that ends inside a record is no list.
  CFLCUQueryPointResponse cut;
  // The body has all its 40 announced bytes, 36 + 4, so waiting would not help: it is refused
  // although its first record is whole.
  EXPECT_EQ(decodeText(cut, pointReply("cuQueryPoint", record(3, "gate") + std::string(4, 'x'))), -1);
  CFLCUQueryPointResponse waiting;
  // One record of an announced 72 bytes may still be completed, hence -2 and not -1.
  EXPECT_EQ(decodeText(waiting, pointReply("cuQueryPoint", record(1, "a"), 72)), -2);
}

TEST_F(Points, JsonList) {
  CFLCUQueryPointExResponse r;
  std::string bytes = pointReply("cuQueryPointEx",
                                 "{\"params\":{\"QueryPointList\":[{\"Code\":4,\"Name\":\"gate\",\"WatchPoint\":1,"
                                 "\"LeisureTime\":30,\"Enable\":1},{\"Code\":\"7\",\"Name\":\"" + std::string(40, 'n') + "\"}]}}");
  EXPECT_EQ(decodeText(r, bytes), static_cast<int32_t>(bytes.size()));
  ASSERT_EQ(r.count, 2u);
  EXPECT_EQ(r.points[0].Code, 4u);
  EXPECT_STREQ(r.points[0].Name, "gate");
  EXPECT_EQ(r.points[0].LeisureTime, 30);
  EXPECT_EQ(r.points[1].Code, 7u);  // a number written as a string
  EXPECT_EQ(r.points[1].LeisureTime, 0);
  // The name of 40 characters is cut to 31, while a code that is too large refuses the whole
  // document, as tested below.
  EXPECT_EQ(std::string(r.points[1].Name), std::string(31, 'n'));

  // The list null, or an empty one, or none at all: no points.
  for (const char* body : {"{\"params\":{\"QueryPointList\":null}}", "{\"params\":{\"QueryPointList\":[]}}",
                           "{\"params\":{}}", "{}", "{\"params\":null}"}) {
    CFLCUQueryPointExResponse empty;
    bytes = pointReply("cuQueryPointEx", body);
    EXPECT_EQ(decodeText(empty, bytes), static_cast<int32_t>(bytes.size())) << body;
    EXPECT_EQ(empty.count, 0u);
  }
  // A document that is no object, parameters or a list or point that are
  // none, a point without its code, a code beyond 8 bits, a number that is
  // no number: no list at all (never points numbered 0 or cut to 8 bits).
  for (const char* body : {"[1]", "{\"params\":[]}", "{\"params\":{\"QueryPointList\":{}}}",
                           "{\"params\":{\"QueryPointList\":[1]}}",
                           "{\"params\":{\"QueryPointList\":[{\"Name\":\"a\"}]}}",
                           "{\"params\":{\"QueryPointList\":[{\"Code\":260}]}}",
                           "{\"params\":{\"QueryPointList\":[{\"Code\":1,\"Enable\":\"yes\"}]}}",
                           "{\"params\":{\"QueryPointList\":[{\"Code\":1,\"LeisureTime\":1.5}]}}",
                           "{\"params\":{\"QueryPointList\":[{\"Code\":1,\"Name\":2}]}}"}) {
    CFLCUQueryPointExResponse unread;
    // Code 260 cut to 8 bits would pass as 4, so it has to be refused. The count of 0 shows that
    // no partial list is left.
    EXPECT_EQ(decodeText(unread, pointReply("cuQueryPointEx", body)), -1) << body;
    EXPECT_EQ(unread.count, 0u);
  }
  CFLCUQueryPointExResponse bad;
  EXPECT_EQ(decodeText(bad, pointReply("cuQueryPointEx", "not json")), -1);

  CFLCUQueryPointExResponse none;
  ASSERT_EQ(none.encode(), 0);
  // No points are written as null, one of the forms the decoder accepts above. The spaces around
  // the colon are part of the match.
  EXPECT_NE(bodyOf(none).find("\"QueryPointList\" : null"), std::string::npos) << bodyOf(none);

  // jq reads what the encoder writes.
  ASSERT_EQ(r.encode(), 0);
  // This has to be a writable array, because mkstemp replaces the X characters with the name it
  // picked.
  char path[] = "/tmp/vt_points_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so fclose closes both, and it also flushes the text
  // before jq opens the file.
  FILE* f = fdopen(fd, "w");
  std::fputs(bodyOf(r).c_str(), f);
  std::fclose(f);
  const std::string command = std::string("jq -e '.params.QueryPointList[0].Name == \"gate\"' ") + path + " >/dev/null";
  // With -e, jq exits with 0 only if its last result is neither false nor null, so a wrong name
  // fails as well as unreadable JSON. The test needs jq on the path. EXPECT, unlike ASSERT,
  // carries on to remove the file.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path);
}
