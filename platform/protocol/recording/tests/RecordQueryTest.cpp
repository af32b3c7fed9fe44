// Record queries, status and file notifications: the record-type list and the
// repeated alarm ids, the replies' required elements, and the sweep through
// the registry.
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
using cfl::testing::request;
using cfl::testing::xmlReply;
using cfl::testing::decodeText;

// The tests hold decodeText's result against this size: equality means the decode took the whole
// message, head and body, while -1 means it failed. The cast keeps both comparisons signed.
int32_t whole(const std::string& bytes) { return static_cast<int32_t>(bytes.size()); }

class RecordQuery : public ::testing::Test {
 protected:
  // Registration runs once, before the first test of the suite. A count of 0 fails here, at the
  // cause, and not later in the sweep.
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

// The operation list expands to one sweep row per operation, so an operation added to that list is
// swept without a change here.
TEST_F(RecordQuery, EveryDefaultObjectRoundTrips) { CFL_RECORD_QUERY_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(RecordQuery, RecordTypeListTravelsCommaTerminated) {
  CFLQueryRecordRequest query;
  ASSERT_EQ(query.encode(), 0);
  // An empty list still writes its key, with nothing after the equals sign.
  EXPECT_NE(bodyOf(query).find("&recordTypeList=&flag=0&"), std::string::npos);
  query.recordTypeList = {-1, 7};
  ASSERT_EQ(query.encode(), 0);
  EXPECT_NE(bodyOf(query).find("&recordTypeList=-1,7,&"), std::string::npos);

  CFLQueryRecordRequest in;
  // The comma after 5 adds no third element. 258 comes back as 2, which is 258 - 256: the value is
  // cut to its low byte and not refused.
  std::string bytes = request("queryRecord", "recordTypeList=4,5,&source=258");
  EXPECT_EQ(decodeText(in, bytes), whole(bytes));
  EXPECT_EQ(in.recordTypeList, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(in.source, 2u);
}

TEST_F(RecordQuery, AlarmIdsArePairsOfTheirOwn) {
  CFLFunRecordFileNotifyRequest notify;
  // 5000000000 does not fit 32 bits; cut to them it would print as 705032704.
  notify.begintime = 5000000000ull;
  ASSERT_EQ(notify.encode(), 0);
  // With no alarm ids the AlarmID key is missing altogether, and fileLength is followed directly
  // by alarmTime. The empty recordTypeList above differs: it keeps its key.
  EXPECT_EQ(bodyOf(notify),
            "isPreSSRecord=0&recordDBID=0&planId=0&cameraid=&rectype=0&recmode=0&begintime=5000000000&endtime=0&"
            "handle=0&filename=&ssId=0&diskid=&fileLength=0&alarmTime=0");
  notify.AlarmID = {"a", "b"};
  notify.recordDBID = -3;
  ASSERT_EQ(notify.encode(), 0);
  EXPECT_NE(bodyOf(notify).find("recordDBID=-3&"), std::string::npos);
  EXPECT_NE(bodyOf(notify).find("&fileLength=0&AlarmID=a&AlarmID=b&alarmTime=0"), std::string::npos);

  CFLFunRecordFileNotifyRequest in;
  in.recordDBID = 9;
  // An empty AlarmID value gives no entry, so two pairs read as a list of one.
  std::string bytes = request("funRecordFileNotify", "AlarmID=&AlarmID=x&alarmTime=5");
  EXPECT_EQ(decodeText(in, bytes), whole(bytes));
  EXPECT_EQ(in.AlarmID, (std::vector<std::string>{"x"}));
  EXPECT_EQ(in.alarmTime, 5u);

  CFLFunRecordFileNotifyResponse reply;
  bytes = xmlReply("funRecordFileNotify", "<isPreSSRecord>1</isPreSSRecord><recordDBID>-4</recordDBID>"
                                          "<useless></useless>");
  // The useless element is present but empty, and that is enough for the reply to read.
  EXPECT_EQ(decodeText(reply, bytes), whole(bytes));
  EXPECT_EQ(reply.recordDBID, -4);
  // Here only recordDBID is missing, and the whole reply fails.
  EXPECT_EQ(decodeText(reply, xmlReply("funRecordFileNotify", "<isPreSSRecord>1</isPreSSRecord><useless/>")), -1);
}

TEST_F(RecordQuery, DaysAndStatusBodies) {
  // The recorded days are the answer: a reply without them does not read
  // (a month with recordings never shows empty); an empty element is a
  // month without any.
  CFLCUGetRecordStatusResponse days;
  std::string bytes = xmlReply("cuGetRecordStatus", "");
  EXPECT_EQ(decodeText(days, bytes), -1);
  bytes = xmlReply("cuGetRecordStatus", "<day></day>");
  EXPECT_EQ(decodeText(days, bytes), whole(bytes));
  EXPECT_STREQ(days.day, "");
  bytes = xmlReply("cuGetRecordStatus", "<day>1,5,17</day>");
  EXPECT_EQ(decodeText(days, bytes), whole(bytes));
  EXPECT_STREQ(days.day, "1,5,17");

  CFLGetRecordStatusRequest status;
  ASSERT_EQ(status.encode(), 0);
  EXPECT_NE(bodyOf(status).find("&token=0&useless=&nvrIp=&"), std::string::npos);

  CFLCUGetRecordStatusRequest month;
  std::strcpy(month.data, "202612");
  ASSERT_EQ(month.encode(), 0);
  EXPECT_EQ(bodyOf(month), "id=&channelno=0&type=0&data=202612");
}
