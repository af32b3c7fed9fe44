// Record tags and video tags: bodies (signed and unsigned 64-bit numbers), the
// record-tag list read from top-level attributes only, the replies' required
// elements, and the sweep through the registry.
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
using cfl::testing::xmlReply;
using cfl::testing::decodeText;

// The fixture gives the tests below one shared precondition, a filled operation registry, and
// holds no per-test state.
class Tags : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, because the sweep goes through the registry. A
  // count of zero or less fails here.
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

TEST_F(Tags, EveryDefaultObjectRoundTrips) { CFL_TAG_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Tags, Bodies) {
  CFLCUOperateRecordTagRequest operate;
  // A negative time shows the field is printed signed: -5 goes out as "time=-5".
  operate.time = -5;
  ASSERT_EQ(operate.encode(), 0);
  EXPECT_EQ(bodyOf(operate),
            "operationType=0&id=0&cameraid=&source=0&time=-5&endtime=0&subject=&content=&owner=0&ownerTime=0&url=");
  CFLCUQueryRecordTagRequest query;
  // This is 2^64 - 1, the largest unsigned 64-bit value; printed as signed it would come out as
  // -1.
  query.begintime = 18446744073709551615ull;
  ASSERT_EQ(query.encode(), 0);
  EXPECT_EQ(bodyOf(query), "cameraid=&begintime=18446744073709551615&endtime=0&source=0&owner=0&subject=");
}

TEST_F(Tags, RecordTagListReadsTopLevelAttributes) {
  CFLCUQueryRecordTagResponse r;
  ASSERT_EQ(r.parseBody("<RecordTag tagid=\"4\" cameraId=\"c1\" source=\"2\" tagtime=\"-9\" picURL=\"u\"/>"
                        "<RecordTag tagid=\"5\"/>"),
            0);
  ASSERT_EQ(r.tags.size(), 2u);
  EXPECT_EQ(r.tags.front().tagid, 4);
  EXPECT_STREQ(r.tags.front().cameraId, "c1");
  EXPECT_EQ(r.tags.front().tagtime, -9);
  EXPECT_STREQ(r.tags.front().picURL, "u");
  EXPECT_EQ(r.tags.back().tagid, 5);

  // Nested tags are no error but are not collected. The same object still held two tags from the
  // parse above, so the empty list also shows that each parse starts afresh.
  ASSERT_EQ(r.parseBody("<list><RecordTag tagid=\"4\"/></list>"), 0);
  EXPECT_TRUE(r.tags.empty());
  // A tag's id is needed as an attribute, its numbers must be numbers.
  EXPECT_EQ(r.parseBody("<RecordTag><tagid>4</tagid></RecordTag>"), -1);
  EXPECT_TRUE(r.tags.empty());
  EXPECT_EQ(r.parseBody("<RecordTag tagid=\"4\" tagtime=\"soon\"/>"), -1);
  EXPECT_EQ(r.parseBody("<RecordTag tagid=\"x\"/>"), -1);
  EXPECT_EQ(r.parseBody("<RecordTag tagid=\"4\">"), -1);
  EXPECT_TRUE(r.tags.empty());
}

TEST_F(Tags, ReplyRequiredElements) {
  CFLCUOperateRecordTagResponse noResult;
  // 7 is a marker. The reply carries operationType 2, so a 7 that survives shows the decode
  // stopped at the missing result before storing the type, while id had already been stored.
  noResult.operationType = 7;
  EXPECT_EQ(decodeText(noResult, xmlReply("operateRecordTag", "<id>1</id><operationType>2</operationType>")), -1);
  EXPECT_EQ(noResult.operationType, 7u);
  EXPECT_EQ(noResult.id, 1u);
  CFLCUOperateRecordTagResponse noType;
  EXPECT_EQ(decodeText(noType, xmlReply("operateRecordTag", "<id>1</id><result>0</result>")), -1);

  CFLCUSaveVideoTagResponse saved;
  std::string bytes = xmlReply("cuSaveVideoTag", "<result>0</result><id>3</id><type>1</type>");
  // A successful decode returns the number of bytes consumed, here the whole reply.
  EXPECT_EQ(decodeText(saved, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(saved.id, 3u);
}
