// Every live-road class goes out through its own encode and comes back through
// the operation registry as the same class with the same field values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/live/tests/LiveTestSupport.h"

using namespace cfl;

namespace {

// The class a message really is. Taken through a reference, so that the
// smart pointer's dereference is not evaluated inside typeid.
template <class T>
const std::type_info& dynamicType(const T& message) {
  return typeid(message);
}

// Expected values for one operation. The references stay valid because type_info objects live as
// long as the program.
struct LiveRow {
  int32_t opcode;
  const char* name;
  const std::type_info& request;
  const std::type_info& response;
};

// Turns one entry of the operation list into one initialiser: #name makes the string, typeid names
// both classes, and the trailing comma separates it from the next entry.
#define LIVE_ROW(opcode, name, Request, Response) LiveRow{opcode, #name, typeid(Request), typeid(Response)},
// Built from the list itself, so an operation added there is covered by both loops below without a
// change here.
const LiveRow kRows[] = {CFL_LIVE_OPERATIONS(LIVE_ROW)};
#undef LIVE_ROW

// Requests and responses reach their layout through different base classes, so both are tried.
// Null means that the message has no layout, and the callers then skip the field checks.
const CFLBodyLayout* specOf(CFLMessage& m) {
  if (auto* r = dynamic_cast<CFLFamilyRequest*>(&m)) return &r->bodyLayout();
  if (auto* r = dynamic_cast<CFLFamilyResponse*>(&m)) return &r->bodyLayout();
  return nullptr;
}

// Gives every field of the layout a value of its own.
void fillFields(CFLMessage& m, const CFLBodyLayout& layout) {
  // Rises only for fields that are filled. The first gets 4 or "v1", the second 7 or "v2", so two
  // swapped fields do not compare equal.
  int n = 1;
  for (const CFLField& f : layout.fields) {
    if (f.flags & CFL_READ_ONLY) continue;
    // An untyped pointer to the member. Each cast below has to match the field's declared type, or
    // the write would touch the wrong number of bytes.
    void* p = f.ref(m);
    const uint64_t number = static_cast<uint64_t>(n * 3 + 1);
    const std::string text = "v" + std::to_string(n);
    switch (f.type) {
      case CFLFieldType::Int8: *static_cast<int8_t*>(p) = static_cast<int8_t>(number); break;
      case CFLFieldType::UInt8: *static_cast<uint8_t*>(p) = static_cast<uint8_t>(number); break;
      case CFLFieldType::Int16: *static_cast<int16_t*>(p) = static_cast<int16_t>(number); break;
      case CFLFieldType::UInt16: *static_cast<uint16_t*>(p) = static_cast<uint16_t>(number); break;
      case CFLFieldType::Int32: *static_cast<int32_t*>(p) = static_cast<int32_t>(number); break;
      case CFLFieldType::UInt32: *static_cast<uint32_t*>(p) = static_cast<uint32_t>(number); break;
      // Moves the value above the low 32 bits: 4 becomes 34359738368, which would read back as 0
      // if it were cut to 32 bits on the way.
      case CFLFieldType::Int64: *static_cast<int64_t*>(p) = static_cast<int64_t>(number) << 33; break;
      case CFLFieldType::UInt64: *static_cast<uint64_t*>(p) = number << 33; break;
      case CFLFieldType::Text: boundedCopy(static_cast<char*>(p), f.capacity, text.c_str()); break;
      case CFLFieldType::String: *static_cast<std::string*>(p) = text; break;
      // FAIL returns from the function, which is possible only because this one returns void. A
      // field type new to these layouts needs its own case above.
      default: FAIL() << "field type not used on the live road: " << f.key;
    }
    ++n;
  }
}

// Makes the round trip in memory, with no socket: encode, take the stream as bytes, and let the
// registry build a new message from them.
dsl::DRef<CFLMessage> sendAndReceive(CFLMessage& sent, int32_t* result) {
  EXPECT_EQ(0, sent.encode());
  std::string bytes = live_test::streamOf(sent);
  *result = 0;
  dsl::DRef<CFLMessage> received = createMessageFromPacket(bytes.c_str(), static_cast<int32_t>(bytes.size()), result);
  // The result has to equal the length of the packet, which shows that the parser took all of it.
  // The check is not fatal, so callers still test the returned pointer for null.
  EXPECT_EQ(static_cast<int32_t>(bytes.size()), *result);
  return received;
}

class LiveRegistry : public ::testing::Test {
 protected:
  // Lookups by name and the factories depend on this registration, so it runs once before the
  // first test of the suite.
  static void SetUpTestSuite() { ASSERT_EQ(kLiveOperationCount, registerLiveOperations()); }
};

TEST_F(LiveRegistry, EveryRowHasItsClasses) {
  for (const LiveRow& row : kRows) {
    SCOPED_TRACE(row.name);
    int32_t index = findOperationRowByName(row.name);
    // Row 0 does not count as found, so the index must be greater than zero.
    ASSERT_GT(index, 0);
    ASSERT_TRUE(rowHasFactories(index));
    dsl::DRef<CFLMessageRequest> request = requestFactoryOfRow(index)();
    dsl::DRef<CFLMessageResponse> response = responseFactoryOfRow(index)();
    EXPECT_EQ(row.request, dynamicType(*request));
    EXPECT_EQ(row.response, dynamicType(*response));
    // The cast picks the operation of CFLMessage itself, even if a derived class has a member of
    // the same name.
    EXPECT_EQ(row.opcode, static_cast<CFLMessage&>(*request).operation);
    EXPECT_EQ(row.opcode, static_cast<CFLMessage&>(*response).operation);
    EXPECT_EQ(HTTP_POST, request->method);
    EXPECT_EQ(1, request->refCount()) << "held by the returned reference only";
  }
}

TEST_F(LiveRegistry, EveryClassRoundTripsThroughTheRegistry) {
  for (const LiveRow& row : kRows) {
    int32_t index = findOperationRowByName(row.name);
    for (bool isRequest : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (isRequest ? " request" : " response"));
      // Both branches are converted to the same reference type, because the two factories return
      // different ones and the conditional needs a common type.
      dsl::DRef<CFLMessage> sent = isRequest ? dsl::DRef<CFLMessage>(requestFactoryOfRow(index)())
                                             : dsl::DRef<CFLMessage>(responseFactoryOfRow(index)());
      // Only requests have a host and a port; a response skips this step.
      if (auto* request = dynamic_cast<CFLMessageRequest*>(sent.get())) {
        std::strcpy(request->host, "127.0.0.1");
        request->port = 9100;
      }
      sent->sequence = 77;
      sent->session = 5;
      const CFLBodyLayout* layout = specOf(*sent);
      // A raw body has no fields to fill or compare, so it is set and checked as one piece of
      // text.
      const bool raw = layout != nullptr && layout->family == CFLBodyFamily::Raw;
      if (layout != nullptr && !raw) fillFields(*sent, *layout);
      if (raw) {
        ASSERT_EQ(0, sent->pdu().setBody("<raw>body</raw>", 15));
        // Set by hand next to the body; 15 is the length of "<raw>body</raw>", which is 5 + 4 + 6.
        sent->pdu().ContentLength = 15;
      }
      if (auto* option = dynamic_cast<CFLOptionRequest*>(sent.get())) {
        option->setCommand("Cmd");
        // The request carries "1" and the response "2", so the checks at the end can tell the two
        // directions apart.
        option->setParam("p", "1");
      }
      if (auto* option = dynamic_cast<CFLOptionResponse*>(sent.get())) {
        option->setCommand("Cmd");
        option->setParam("p", "2");
      }

      int32_t result = 0;
      // The message built here is a new object, so equal values below can only have come through
      // the bytes.
      dsl::DRef<CFLMessage> received = sendAndReceive(*sent, &result);
      ASSERT_NE(nullptr, received);
      EXPECT_EQ(dynamicType(*sent), dynamicType(*received));
      EXPECT_EQ(row.opcode, received->operation);
      EXPECT_EQ(77u, received->sequence);
      EXPECT_EQ(5u, received->session);

      if (layout != nullptr && !raw) {
        for (const CFLField& f : layout->fields) {
          // Read-only fields were never filled, and write-only ones were filled but are not
          // expected back, so neither kind can be compared.
          if (f.flags & (CFL_READ_ONLY | CFL_WRITE_ONLY)) continue;
          // Compares the text form of both sides, which lets one line serve all field types; the
          // key in the message tells which field differs.
          EXPECT_EQ(fieldText(*sent, f, layout->family), fieldText(*received, f, layout->family)) << f.key;
        }
      }
      if (raw) { EXPECT_EQ("<raw>body</raw>", live_test::bodyOf(*received)); }
      if (auto* option = dynamic_cast<CFLOptionRequest*>(received.get())) {
        EXPECT_STREQ("Cmd", option->getCommand());
        EXPECT_STREQ("1", option->getParam("p"));
      }
      if (auto* option = dynamic_cast<CFLOptionResponse*>(received.get())) {
        EXPECT_STREQ("Cmd", option->getCommand());
        EXPECT_STREQ("2", option->getParam("p"));
      }
    }
  }
}

TEST_F(LiveRegistry, PushedRequestsAreAnsweredWithTheirResponseClass) {
  // The text sets only the operation and the body here; the session 3 and sequence 9 expected
  // below come from requestText.
  std::string pushed = live_test::requestText("ReportAlarm", "AlarmID=a1&Type=5");
  int32_t result = 0;
  dsl::DRef<CFLMessage> alarm = createMessageFromPacket(pushed.c_str(), static_cast<int32_t>(pushed.size()), &result);
  ASSERT_NE(nullptr, alarm);
  auto* report = dynamic_cast<CFLReportAlarmRequest*>(alarm.get());
  ASSERT_NE(nullptr, report);
  ASSERT_EQ(0, report->parseBody(reinterpret_cast<const char*>(report->pdu().getBody()),
                                 report->pdu().ContentLength));
  EXPECT_EQ("a1", report->AlarmID);

  // Picks the response class that belongs to the request's operation and takes over its session
  // and sequence, by which the sender can match the answer to its request.
  dsl::DRef<CFLMessageResponse> answer = createResponseFor(alarm.get(), 200, "OK");
  EXPECT_EQ(typeid(CFLReportAlarmResponse), dynamicType(*answer));
  EXPECT_EQ(9u, answer->sequence);
  ASSERT_EQ(0, answer->encode());
  EXPECT_NE(std::string::npos, live_test::streamOf(*answer).find("operation=ReportAlarm&session=3&sequence=9"));
}

}  // namespace
