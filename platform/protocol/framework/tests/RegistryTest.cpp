// The operation registry: classification of received heads, the fallback
// classes, answers to pushed requests and round trips of registered classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "SampleMessages.h"
#include "platform/dsl/DRefObj.h"

using namespace cfl;

namespace {

// The class a message really is. Taken through a reference, so that the
// smart pointer's dereference is not evaluated inside typeid.
template <class T>
const std::type_info& dynamicType(const T& message) {
  return typeid(message);
}

// SetUp registers the sample classes and TearDown clears the registry again, so a row that one
// test adds, such as 79 below, does not reach the next test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { sample::registerSamples(); }
  void TearDown() override { clearOperationFactories(); }

  // Classifies bytes; the message (if any) is held by the returned pointer.
  dsl::DRef<CFLMessage> classify(const std::string& bytes, int32_t* result) {
    // The length is passed explicitly and the new message goes straight into the counted pointer,
    // which is then its sole owner; an empty pointer means that no message was made. What result
    // holds afterwards depends on the kind of refusal, so the tests check it separately.
    return dsl::DRef<CFLMessage>(createMessageFromPacket(bytes.c_str(), static_cast<int32_t>(bytes.size()), result));
  }
};

// Builds a head without a body. contentLength is merely announced, so a caller can append fewer
// bytes than the head promises.
std::string head(const std::string& startLine, const std::string& asynch, int32_t contentLength = 0) {
  return startLine + "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n" + asynch + "\r\n\r\n";
}

const char* kLoginAsynch = "CFL_Asynch:operation=cuLogin&session=12&sequence=7&unit=OP_CLIENT&id=3";

}  // namespace

TEST_F(RegistryTest, RequestAndResponseHeadsMakeTheirClasses) {
  int32_t result = 0;
  std::string bytes = head("POST http://h:1/cuLogin HTTP/1.1", kLoginAsynch);
  auto m = classify(bytes, &result);
  ASSERT_TRUE(m);
  EXPECT_EQ(dynamicType(*m), typeid(sample::LoginRequest));
  // The result is the number of bytes taken. With Content-Length 0 that is the whole head.
  EXPECT_EQ(result, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(m->operation, 41);
  EXPECT_EQ(m->session, 12u);
  EXPECT_EQ(m->sequence, 7u);
  EXPECT_EQ(m->unit, OP_CLIENT);
  EXPECT_EQ(m->id, 3u);
  EXPECT_EQ(m->refCount(), 1);  // ours only

  // The CFL line is the same as above, so the start line alone turns the class from request to
  // reply. One line break before the start line is tolerated here.
  auto r = classify("\r\n" + head("HTTP/1.1 200 OK", kLoginAsynch), &result);
  ASSERT_TRUE(r);
  EXPECT_EQ(dynamicType(*r), typeid(sample::LoginReply));
}

TEST_F(RegistryTest, HeadsThatAreNotMessagesLeaveTheResult) {
  // In order: another method, two other protocols, blanks alone, a head whose closing blank line
  // has not come, and a message behind an empty head.
  const std::string cases[] = {
      head("PUT /x HTTP/1.1", kLoginAsynch),
      head("RTSP/1.0 200 OK", kLoginAsynch),
      head("SIP/2.0 200 OK", kLoginAsynch),
      "   \r\n\r\n",
      "POST /x HTTP/1.1\r\nContent-Length: 0\r\n",
      "\r\n\r\nPOST /x HTTP/1.1\r\n\r\n",
  };
  for (const std::string& bytes : cases) {
    // The odd start value shows that result was not written at all, unlike the -2 that a short
    // body gives.
    int32_t result = 1234;
    EXPECT_FALSE(classify(bytes, &result)) << bytes;
    EXPECT_EQ(result, 1234) << bytes;
  }
}

TEST_F(RegistryTest, UnknownAndOddNamesFallBack) {
  struct Case {
    const char* asynch;
    int32_t opcode;  // after decode
  };
  // The first name differs from cuLogin in case alone and decodes to 0, so names are matched with
  // their case. In the next two the class lookup misses the name but decode still finds opcode 41:
  // class and operation come from two separate readings of the line.
  const Case cases[] = {
      {"CFL_Asynch:operation=CULOGIN&session=1", 0},
      {"CFL_Asynch:session=1&operation=cuLogin", 41},      // name last: fallback, decode reads it
      {"CFL_Asynch:operation= cuLogin &session=1", 41},    // blanks: fallback, decode trims
      {"CFL_Asynch:operation=CU_DownLoadNote&id=1", 2080},  // row without classes yet
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    auto m = classify(head("GET http://h:1/x HTTP/1.1", c.asynch), &result);
    ASSERT_TRUE(m) << c.asynch;
    EXPECT_EQ(dynamicType(*m), typeid(CFLUnknownPacketRequest)) << c.asynch;
    EXPECT_EQ(m->operation, c.opcode) << c.asynch;
  }
  int32_t result = 0;
  auto m = classify(head("POST / HTTP/1.1", "CFL_Asynch:session=1&operation=cuLogin"), &result);
  // The request object is the fallback class, yet decode gave it operation 41. The answer's class
  // is looked up by that operation, so it is still the registered login reply.
  dsl::DRef<CFLMessageResponse> answer(createResponseFor(m.get(), 200, "OK"));
  EXPECT_EQ(dynamicType(*answer), typeid(sample::LoginReply));
}

TEST_F(RegistryTest, FallbackWaitsForShortBodies) {
  int32_t result = 0;
  // 100 bytes are announced and 50 are there: no message is made, and -2 asks for more input.
  std::string h = head("POST / HTTP/1.1", "CFL_Asynch:operation=nothingHere&id=1", 100);
  EXPECT_FALSE(classify(h + std::string(50, 'b'), &result));
  EXPECT_EQ(result, -2);
  h = head("POST / HTTP/1.1", "CFL_Asynch:operation=nothingHere&id=1", 9000);
  // With 9000 announced, the message is made at once from the 100 bytes present, and the result
  // counts the head plus those 100. Collecting the rest is left to the caller.
  auto m = classify(h + std::string(100, 'b'), &result);
  ASSERT_TRUE(m);
  EXPECT_EQ(result, static_cast<int32_t>(h.size() + 100));
}

TEST_F(RegistryTest, ResponsesCarryTheRequestsHeader) {
  static const CFLFactoryRow borrowed[] = {
      CFL_FACTORY_ROW(79, sample::LogoutRequest, sample::LogoutReply)};
  ASSERT_EQ(registerOperationFactories(borrowed), 1);
  sample::LogoutRequest pushed;
  // The constructor set 42. Overwriting it shows that the reply takes its operation from this
  // request object and not from the class registered for the row.
  pushed.operation = 79;
  std::strcpy(pushed.version, "2.0");
  pushed.unit = 4;
  pushed.session = 5;
  pushed.sequence = 6;
  pushed.id = 7;
  // The reason is 100 characters long on purpose; the reply keeps the first 63, as checked below.
  dsl::DRef<CFLMessageResponse> r(createResponseFor(&pushed, 404, std::string(100, 'r').c_str()));
  EXPECT_EQ(dynamicType(*r), typeid(sample::LogoutReply));
  EXPECT_EQ(r->operation, 79);
  EXPECT_STREQ(r->version, "2.0");
  EXPECT_EQ(r->unit, 4u);
  EXPECT_EQ(r->sequence, 6u);
  EXPECT_EQ(r->statusCode, 404);
  EXPECT_EQ(std::string(r->reason), std::string(63, 'r'));
  ASSERT_EQ(r->encode(), 0);
  // The name written on the wire is the table's name for 79, although the reply class was built
  // for 42.
  EXPECT_NE(std::string(r->getStream()).find("operation=prePoint&"), std::string::npos);

  CFLUnknownPacketRequest unknown;
  unknown.session = 1;
  unknown.sequence = 2;
  unknown.unit = 7;
  unknown.id = 3;
  dsl::DRef<CFLMessageResponse> answer(createResponseFor(&unknown, 200, "OK"));
  EXPECT_EQ(dynamicType(*answer), typeid(CFLUnknownPacketResponse));
  ASSERT_EQ(answer->encode(), 0);
  // The operation was never set on this request, so the reply goes out as invalidOperation, while
  // session, sequence, unit and id are still echoed. Unit 7 is written by its name.
  EXPECT_EQ(std::string(answer->getStream(), static_cast<size_t>(answer->getStreamLength())),
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"
            "CFL_Asynch:operation=invalidOperation&session=1&sequence=2&unit=OP_CLIENT&id=3\r\n\r\n");
}

// A reply names the operation of the request it answers: each operation of
// the table is answered under its own, whatever class reads the reply.
TEST_F(RegistryTest, EveryOperationIsAnsweredUnderItsOwn) {
  // The loop starts at row 1; opcode 0 is checked below, among the values that have no reply
  // operation and give -1.
  for (int32_t row = 1; row < kOperationCount; ++row) {
    const int32_t opcode = CFLOperationTable[row].opcode;
    EXPECT_EQ(opcode, replyOperationOf(opcode)) << CFLOperationTable[row].name;
  }
  EXPECT_EQ(-1, replyOperationOf(0));
  EXPECT_EQ(-1, replyOperationOf(-1));
  EXPECT_EQ(-1, replyOperationOf(999999));
}

TEST_F(RegistryTest, RegistrationRefusesUnknownOpcodes) {
  static const CFLFactoryRow bad[] = {CFL_FACTORY_ROW(5000, sample::LogoutRequest, sample::LogoutReply)};
  EXPECT_EQ(registerOperationFactories(bad), -1);
  // The refused opcode gains no factories, and row 43 from SetUp keeps its own: a failed
  // registration does not undo earlier ones.
  EXPECT_FALSE(rowHasFactories(findOperationRowByOpcode(5000)));
  EXPECT_TRUE(rowHasFactories(findOperationRowByOpcode(43)));
}

TEST_F(RegistryTest, RoundTripsThroughTheRegistry) {
  sample::HeartbeatRequest hb;
  hb.id = 77;
  hb.expires = 30;
  hb.sequence = 4;
  sample::HeartbeatReply hr;
  hr.time = 9;
  hr.expires = 3;
  sample::LoginRequest lq;
  std::strcpy(lq.username, "u");
  lq.nonce = "n0";
  sample::LoginReply lr;
  lr.id = 5;
  lr.webAddrs = "a:1";
  sample::LogoutReply out;
  std::strcpy(out.useless, "ok");
  CFLMessage* all[] = {&hb, &hr, &lq, &lr, &out};
  for (CFLMessage* m : all) {
    // Replaces the sequence set above, so one expected value serves for each message.
    m->sequence = 31;
    ASSERT_EQ(m->encode(), 0) << dynamicType(*m).name();
    std::string wire(m->pdu().getStream(), static_cast<size_t>(m->pdu().getStreamLength()));
    int32_t result = 0;
    auto back = classify(wire, &result);
    ASSERT_TRUE(back) << dynamicType(*m).name();
    EXPECT_EQ(dynamicType(*back), dynamicType(*m));
    EXPECT_EQ(result, static_cast<int32_t>(wire.size()));
    EXPECT_EQ(back->sequence, 31u);
    EXPECT_EQ(back->operation, m->operation);
    ASSERT_EQ(back->encode(), 0);
    // Encoding the decoded copy must give the same bytes. A field that decode lost or changed, and
    // that encode writes, would show here without a comparison per class.
    EXPECT_EQ(std::string(back->pdu().getStream(), static_cast<size_t>(back->pdu().getStreamLength())), wire)
        << dynamicType(*m).name();
  }
}
