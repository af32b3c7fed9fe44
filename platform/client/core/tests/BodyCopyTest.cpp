// A body filled from a received message by a copy table: the conversions of
// numbers, texts and flags, and the rows that cannot be copied.
#include <gtest/gtest.h>

#include <string>

#include "platform/client/core/bodies/BodyCopy.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/dsl/DRefObj.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/live/SessionMessages.h"

using namespace VPSdk;

namespace {

// Messages and bodies are counted objects: made through their counted pointer.
dsl::DRef<cfl::CFLCUMessageRequest> Pushed(uint64_t param1, uint64_t param2, const std::string& msg1,
                                           const std::string& msg2) {
  auto request = dsl::MakeRef<cfl::CFLCUMessageRequest>();
  // The first test expects this same code in the body, so the two numbers must change together.
  request->code = 613;
  request->param1 = param1;
  request->param2 = param2;
  BoundedCopy(request->msg1, msg1.c_str());
  BoundedCopy(request->msg2, msg2.c_str());
  return request;
}

// Covers the plain conversions in one pass. Each row names a body member and the message key it is
// filled from; a rule or a limit is given only where the default conversion is not wanted.
TEST(BodyCopy, NumbersAreCastAndTextsCutAtTheLimitOrTheMemberSize) {
  constexpr BodyCopy kRows[] = {
      VPSDK_COPY(MessageRequestMsg, m_code, "code"),
      VPSDK_COPY(MessageRequestMsg, m_param1, "param1"),
      VPSDK_COPY(MessageRequestMsg, m_param2, "param2", BodyCopyRule::kLowByte),
      VPSDK_COPY(MessageRequestMsg, m_msg1, "msg1", BodyCopyRule::kAsIs, 11),
      VPSDK_COPY(MessageRequestMsg, m_msg2, "msg2"),
  };
  // The inputs are chosen to show what gets lost: all 64 bits set must arrive as -1, and 0x1234
  // under kLowByte must arrive as 0x34. The limit of 11 counts the NUL, so ten characters of msg1
  // remain, while the 3071 characters of msg2 must come through whole.
  auto request = Pushed(0xffffffffffffffffull, 0x1234, "0123456789abcdef", std::string(3071, 'x'));
  auto body = dsl::MakeRef<MessageRequestMsg>();
  ASSERT_EQ(0, CopyBodyFields(*request, *body, kRows));
  EXPECT_EQ(613u, body->m_code);
  EXPECT_EQ(-1, body->m_param1);
  EXPECT_EQ(0x34, body->m_param2);
  EXPECT_EQ("0123456789", std::string(body->m_msg1));
  EXPECT_EQ(3071u, std::string(body->m_msg2).size());
}

TEST(BodyCopy, ArrayElementsNarrowNumbersAndNumbersReadFromText) {
  constexpr BodyCopy kTimeOut[] = {
      VPSDK_COPY_AT(ServiceTimeOutNotifyMsg, m_values, 1, "param1"),
      VPSDK_COPY(ServiceTimeOutNotifyMsg, m_msg1, "msg1"),
  };
  // 0x100000007 does not fit in 32 bits; only its low half, 7, reaches the array element.
  auto request = Pushed(0x100000007ull, 0, "a text longer than the member's sixty-four bytes, cut there "
                                                                "and terminated", "");
  auto timeOut = dsl::MakeRef<ServiceTimeOutNotifyMsg>();
  ASSERT_EQ(0, CopyBodyFields(*request, *timeOut, kTimeOut));
  // The row addresses element 1, so element 0 must still hold its initial -1. This catches a copy
  // that ignores the index and writes to the start of the array.
  EXPECT_EQ(-1, timeOut->m_values[0]);
  EXPECT_EQ(7, timeOut->m_values[1]);
  // The member has 64 bytes, which leaves 63 characters and the NUL.
  EXPECT_EQ(63u, std::string(timeOut->m_msg1).size());

  // The source is a text and the member a number, so the copy has to parse. Parsing stops at the
  // first character that is not part of the number: "12 minutes" gives 12, and a leading minus
  // sign is kept.
  constexpr BodyCopy kReDeal[] = {VPSDK_COPY(GetAlarmReDealTimeMsg, m_reDealTime, "msg1")};
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {{"45", 45}, {"12 minutes", 12}, {"", 0}, {"-3", -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto pushed = Pushed(0, 0, c.text, "");
    auto body = dsl::MakeRef<GetAlarmReDealTimeMsg>();
    ASSERT_EQ(0, CopyBodyFields(*pushed, *body, kReDeal));
    EXPECT_EQ(c.expected, body->m_reDealTime);
  }
}

// The two flag rules compare with one exact value and do not test for non-zero. Under kIsOne a 2
// is false, and under kIsZero both 1 and -1 are false.
TEST(BodyCopy, FlagRulesOnALoginReply) {
  constexpr BodyCopy kRows[] = {
      VPSDK_COPY(LoginMsg, m_hideRecord, "hideRecord", BodyCopyRule::kIsOne),
      VPSDK_COPY(LoginMsg, m_customer, "_customerType", BodyCopyRule::kIsZero),
      VPSDK_COPY(LoginMsg, m_coding, "_coding"),
      VPSDK_COPY(LoginMsg, m_alarmTimeout, "alarmTimeout"),
  };
  const struct {
    int32_t hideRecord;
    int32_t customerType;
    bool hidden;
    bool customer;
  } cases[] = {{1, 0, true, true}, {2, 1, false, false}, {0, -1, false, false}};
  for (const auto& c : cases) {
    auto reply = dsl::MakeRef<cfl::CFLCULoginResponse>();
    reply->hideRecord = c.hideRecord;
    reply->_customerType = c.customerType;
    BoundedCopy(reply->_coding, "001002");
    auto body = dsl::MakeRef<LoginMsg>();
    ASSERT_EQ(0, CopyBodyFields(*reply, *body, kRows));
    EXPECT_EQ(c.hidden, body->m_hideRecord) << c.hideRecord;
    EXPECT_EQ(c.customer, body->m_customer) << c.customerType;
    EXPECT_EQ("001002", std::string(body->m_coding));
    // The test never sets alarmTimeout on the reply, yet the body must end with -1 and not 0.
    EXPECT_EQ(-1, body->m_alarmTimeout);
  }
}

// Three ways a row can fail: the message has no such key, a number is aimed at a text member, or
// the row was made for another body class. Each table holds a single row, so each result of -1
// belongs to one cause.
TEST(BodyCopy, RowsThatCannotBeCopiedFail) {
  constexpr BodyCopy kUnknownKey[] = {VPSDK_COPY(MessageRequestMsg, m_param1, "param9")};
  constexpr BodyCopy kNumberToText[] = {VPSDK_COPY(MessageRequestMsg, m_msg1, "param1")};
  constexpr BodyCopy kOtherBody[] = {VPSDK_COPY(UserDateChangeMsg, m_param1, "param1")};
  auto request = Pushed(5, 6, "one", "two");
  auto body = dsl::MakeRef<MessageRequestMsg>();
  EXPECT_EQ(-1, CopyBodyFields(*request, *body, kUnknownKey));
  EXPECT_EQ(-1, CopyBodyFields(*request, *body, kNumberToText));
  EXPECT_EQ(-1, CopyBodyFields(*request, *body, kOtherBody));
  // The message carries 5 in param1, so a 0 here shows that none of the failed copies wrote to the
  // member.
  EXPECT_EQ(0, body->m_param1);

  constexpr BodyCopy kKind = VPSDK_COPY(LinkResNotifyMsg, m_kind, "");
  constexpr BodyCopy kText = VPSDK_COPY(LinkResNotifyMsg, m_text, "");
  auto link = dsl::MakeRef<LinkResNotifyMsg>();
  // SetBodyNumber gets its value from the caller and reads no message, but it keeps the same
  // checks: a text member and a body of another class are both refused.
  EXPECT_EQ(0, SetBodyNumber(kKind, *link, 4));
  EXPECT_EQ(4, link->m_kind);
  EXPECT_EQ(-1, SetBodyNumber(kText, *link, 4));
  EXPECT_EQ(-1, SetBodyNumber(kKind, *body, 4));
}

}  // namespace
