// Recording control, record plans, storage plans and the FTP configuration
// query: the bodies they write, what they read back (short, cut and missing
// pieces included), and the sweep of every class through the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;
using cfl::testing::wireOf;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;

// Checks the bodies of recording control, record and storage plans and the FTP configuration
// query, and what their decoders accept, cut or refuse. Three builders make the packets: one for
// requests, one for replies with any body, and one that only wraps elements in XML and is passed
// through the reply builder. A negative length stands for the real body size; a larger one
// announces bytes that never come. Results are judged by decodeText's count and by which fields
// changed, including after a refusal.
std::string controlRequest(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return std::string("POST http://h:1/") + operation + " HTTP/1.1\r\nContent-Length: " +
         std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" + operation +
         "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

std::string controlReply(const char* operation, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

std::string controlXmlReply(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>" + elements + "</body>\n";
}

int32_t controlWhole(const std::string& bytes) { return static_cast<int32_t>(bytes.size()); }

class RecordControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerRecordingOperations(), 0); }
};

}  // namespace

TEST_F(RecordControl, EveryDefaultObjectRoundTrips) { CFL_RECORD_CONTROL_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(RecordControl, RequestBodies) {
  CFLCUStartRecordRequest start;
  std::strcpy(start.devid, "d1");
  start.channelno = 3;
  ASSERT_EQ(start.encode(), 0);
  // An untouched start request still sends streamtype=1 and recTime=43200, so these defaults are
  // part of the wire format.
  EXPECT_EQ(bodyOf(start), "channelno=3&devid=d1&streamtype=1&recTime=43200");

  CFLCUStopRecordRequest stop;
  ASSERT_EQ(stop.encode(), 0);
  // This class spells its key streamType, with a capital T, while the start request writes
  // streamtype. The read test below depends on the difference.
  EXPECT_EQ(bodyOf(stop), "channelno=0&devid=&streamType=1");

  CFLStopRecordPlanRequest plan;
  plan.id = 7;
  ASSERT_EQ(plan.encode(), 0);
  // Plan requests end in "&" after the last pair, unlike the recording requests above, and the
  // announced length counts it: "id=7&" is 5 bytes.
  EXPECT_EQ(bodyOf(plan), "id=7&");
  EXPECT_EQ(plan.ContentLength, 5);

  CFLDeletePlanStorageRequest del;
  ASSERT_EQ(del.encode(), 0);
  EXPECT_EQ(bodyOf(del), "id=&channelno=0&planId=0&");
  CFLUpdatePlanStorageRequest upd;
  // This value is far beyond the 32-bit limit of 4294967295, so it shows that startTime is written
  // with 64 bits.
  upd.startTime = 1700000000000ull;
  ASSERT_EQ(upd.encode(), 0);
  EXPECT_EQ(bodyOf(upd), "id=&channelno=0&planId=0&enable=0&type=0&weekday=&startTime=1700000000000&endtime=0&");

  // The client's FTP query carries no target: an empty host and port 0.
  CFLCUQueryFTPConfigRequest ftp;
  ftp.picType = 47;
  ASSERT_EQ(ftp.encode(), 0);
  EXPECT_EQ(bodyOf(ftp), "picType=47");
  EXPECT_EQ(wireOf(ftp).rfind("POST http://:0/queryFTPConfig HTTP/1.1\r\n", 0), 0u);

  // A re-send is not doubled.
  ASSERT_EQ(ftp.encode(), 0);
  EXPECT_EQ(bodyOf(ftp), "picType=47");
}

TEST_F(RecordControl, RequestReadsKeepWidthsAndKeys) {
  CFLUpdatePlanStorageRequest upd;
  // weekday keeps 13 of 20 characters, and startTime is still found after it: cutting a value does
  // not disturb the pairs that follow.
  std::string bytes = controlRequest("funUpdateStoragePlan", "weekday=" + std::string(20, 'w') + "&startTime=9&");
  EXPECT_EQ(decodeText(upd, bytes), controlWhole(bytes));
  EXPECT_EQ(std::string(upd.weekday), std::string(13, 'w'));
  EXPECT_EQ(upd.startTime, 9u);

  CFLStopRecordRequest stop;
  // _isRepair keeps its low 8 bits, 257 - 256 = 1, while id takes the largest signed 64-bit value
  // without loss.
  bytes = controlRequest("stopRecord", "_isRepair=257&id=9223372036854775807");
  EXPECT_EQ(decodeText(stop, bytes), controlWhole(bytes));
  EXPECT_EQ(stop._isRepair, 1u);
  EXPECT_EQ(stop.id, 9223372036854775807ull);

  CFLAddRecordPlanRequest add;
  // The port wraps at 16 bits: 65537 - 65536 = 1.
  bytes = controlRequest("recordPlanAdd", "devport=65537");
  EXPECT_EQ(decodeText(add, bytes), controlWhole(bytes));
  EXPECT_EQ(add.devport, 1u);

  CFLCUStopRecordRequest cuStop;
  // The lower-case key is not this class's streamType, so the 2 is ignored and the default 1
  // stays, yet the decode succeeds.
  bytes = controlRequest("cuStopRecord", "streamtype=2");
  EXPECT_EQ(decodeText(cuStop, bytes), controlWhole(bytes));
  EXPECT_EQ(cuStop.streamType, 1u);

  CFLCUQueryFTPConfigRequest ftp;
  // A complete body without any known key is accepted too, and picType keeps its default of 0.
  bytes = controlRequest("queryFTPConfig", "other=1");
  EXPECT_EQ(decodeText(ftp, bytes), controlWhole(bytes));
  EXPECT_EQ(ftp.picType, 0u);
  // A body still on its way is not taken.
  EXPECT_EQ(decodeText(ftp, controlRequest("queryFTPConfig", "picType=1", 40)), -1);
}

TEST_F(RecordControl, FtpReplyWaitsForItsBodyAndRefusesACutUrl) {
  CFLCUQueryFTPConfigResponse r;
  // With 40 of 100 bytes here, the FTP reply answers -2, whereas the FTP request above answers -1
  // to an unfinished body.
  EXPECT_EQ(decodeText(r, controlReply("queryFTPConfig", std::string(40, 'a'), 100)), -2);

  CFLCUQueryFTPConfigResponse full;
  std::string bytes = controlReply("queryFTPConfig", "url=ftp://h/p&username=u&userpsw=p&picType=6");
  EXPECT_EQ(decodeText(full, bytes), controlWhole(bytes));
  EXPECT_STREQ(full.url, "ftp://h/p");
  EXPECT_STREQ(full.username, "u");
  EXPECT_STREQ(full.userpsw, "p");
  EXPECT_EQ(full.picType, 6u);

  // A url its piece buffer would cut would lose the "&" before username.
  CFLCUQueryFTPConfigResponse cut;
  std::memset(cut.url, 'u', 300);
  // memset writes no terminator, so it is set by hand. Moving it down to 240 below shortens the
  // same text until it fits; the exact limit lies between the two lengths and is not pinned here.
  cut.url[300] = '\0';
  EXPECT_EQ(cut.encode(), -1);
  cut.url[240] = '\0';
  ASSERT_EQ(cut.encode(), 0);
  EXPECT_EQ(bodyOf(cut), "url=" + std::string(240, 'u') + "&username=&userpsw=&picType=0");
}

TEST_F(RecordControl, ReplyRequiredElements) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Their explicit
    // return type is needed: without it a lambda would return the derived pointer and not convert
    // to this type.
    CFLMessage* (*make)();
    std::string elements;
    bool ok;
  };
  const Case cases[] = {
      {"stop record, no useless", []() -> CFLMessage* { return new CFLStopRecordResponse; }, "", true},
      {"plan add, no useless", []() -> CFLMessage* { return new CFLAddRecordPlanResponse; }, "", false},
      {"plan stop, no useless", []() -> CFLMessage* { return new CFLStopRecordPlanResponse; }, "", false},
      {"storage update, no useless", []() -> CFLMessage* { return new CFLUpdatePlanStorageResponse; }, "", false},
      {"storage delete, no useless", []() -> CFLMessage* { return new CFLDeletePlanStorageResponse; }, "", false},
      {"storage delete", []() -> CFLMessage* { return new CFLDeletePlanStorageResponse; },
       "<useless>ab</useless>", true},
      {"cu start, id", []() -> CFLMessage* { return new CFLCUStartRecordResponse; }, "<id>5</id>", true},
      {"cu stop, no id", []() -> CFLMessage* { return new CFLCUStopRecordResponse; }, "", false},
  };
  for (const Case& c : cases) {
    dsl::DRef<CFLMessage> m(c.make());
    // The operation name "x" matches no class on purpose of the table: the object to fill is
    // already chosen, and the accepted cases show that decoding does not depend on that name.
    std::string bytes = controlReply("x", controlXmlReply(c.elements));
    EXPECT_EQ(decodeText(*m, bytes), c.ok ? controlWhole(bytes) : -1) << c.what;
  }

  CFLStartRecordResponse start;
  // alarmTime is left out and the reply still reads whole, so it is optional, while the next reply
  // shows that type is not.
  std::string bytes = controlReply("startRecord", controlXmlReply("<id>8</id><type>1</type><cameraid>c</cameraid>"));
  EXPECT_EQ(decodeText(start, bytes), controlWhole(bytes));
  CFLStartRecordResponse noType;
  // The preset 4 differs from the 5 in the reply, so finding 4 afterwards proves that reading
  // stopped at the absent type and never reached alarmTime.
  noType.alarmTime = 4;
  bytes = controlReply("startRecord", controlXmlReply("<id>8</id><cameraid>c</cameraid><alarmTime>5</alarmTime>"));
  EXPECT_EQ(decodeText(noType, bytes), -1);
  EXPECT_EQ(noType.id, 8u);           // read before the missing element
  EXPECT_STREQ(noType.cameraid, "");  // not read after it
  EXPECT_EQ(noType.alarmTime, 4u);
}
