// Every length a CFL body states (a document's "size", a payload's "_len",
// "count" or "jsonLen", a Base64 block's length, a packed Params text's
// "paramsLen", a notification's data "size") is read by the shared peer-length reader: a length that is no
// number, is negative, or is beyond what its field holds refuses the body,
// and a plain one reads as before. One row per reader, every row over the
// same values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/alarm/AlarmQueryMessages.h"
#include "platform/protocol/alarm/IvsMessages.h"
#include "platform/protocol/alarm/SchemeMessages.h"
#include "platform/protocol/alarm/TransferMessages.h"
#include "platform/protocol/case/NoteMessages.h"
#include "platform/protocol/devices/AreaMessages.h"
#include "platform/protocol/devices/StatusMessages.h"
#include "platform/protocol/live/AlarmMessages.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/sessions/NotificationMessages.h"
#include "platform/protocol/site/CalibrationMessages.h"
#include "platform/protocol/traffic/FaceMessages.h"
#include "platform/protocol/traffic/InformationMessages.h"

using namespace cfl;

namespace {

template <class Message>
std::function<int32_t(const std::string&)> Parse() {
  return [](const std::string& body) {
    dsl::DRef<Message> m = dsl::MakeRef<Message>();
    return m->parseBody(body.c_str(), static_cast<int32_t>(body.size()));
  };
}

// A received request of the operation carrying the body, decoded whole.
template <class Message>
std::function<int32_t(const std::string&)> DecodeRequest(const char* operation) {
  return [operation](const std::string& body) {
    dsl::DRef<Message> m = dsl::MakeRef<Message>();
    return cfl::testing::decodeText(*m, cfl::testing::request(operation, body));
  };
}

template <class Message>
std::function<int32_t(const std::string&)> ParseLarge() {
  return [](const std::string& body) {
    dsl::DRef<Message> m = dsl::MakeRef<Message>();
    return m->parseLargeBody(body.c_str(), static_cast<int32_t>(body.size()));
  };
}

struct Reader {
  const char* name;
  std::string before;  // the body up to the length's value
  std::string after;   // the body after it
  std::function<int32_t(const std::string&)> parse;
  bool digitsOnly = false;  // a value with a non-digit is no length here, but text
};

}  // namespace

TEST(BodyLengths, EveryStatedLengthIsAPeerLength) {
  const std::string params = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Params/>";
  const std::vector<Reader> readers = {
      {"size-xml size", "size=", "&xml=<a/>", Parse<CFLCUGetAreaInfoResponse>()},
      {"count-data count", "count=", "&data=abcdefg", Parse<CFLCUDoFindIvsfAlarmResponse>()},
      {"load data size", "size=", "&xml=<a/>", Parse<CFLCULoadDataResponse>()},
      {"calibration size", "size=", "&xml=<a/>", Parse<CFLLoadMCaliInfoResponse>()},
      {"calibration trailing size", "xml=<a/>&size=", "", Parse<CFLLoadMCaliInfoResponse>(), true},
      {"sentence _len", "_len=", "&_data=abcdefg", Parse<CFLCUCommonSentenceResponse>()},
      {"scheme size", "templateid=1&status=1&size=", "&xml=<a></a>", Parse<CFLCUGetSchemeInfoResponse>()},
      {"status count", "count=", "&data=<a/>", Parse<CFLCUBatchGetStatusResponse>()},
      {"transfer count", "count=", "&data=YWJj", Parse<CFLTransferAlarmRequest>()},
      {"transfer picDataLen", "picDataLen=", "&picData=YWJj", Parse<CFLTransferAlarmRequest>()},
      {"report count", "count=", "&data=YWJj", Parse<CFLReportAlarmRequest>()},
      {"report picDataLen", "picDataLen=", "&picData=YWJj", Parse<CFLReportAlarmRequest>()},
      {"face data count", "count=", "&data=abcdefg", Parse<CFLCUDetectFaceResponse>()},
      {"face alarm jsonLen", "id=1&jsonLen=", "&jsonData={}", Parse<CFLCUFaceRecognitionAlarmRequest>()},
      {"information length", "type=1&count=1&length=", "&data=YWJj", Parse<CFLCUNotifyInformationRequest>()},
      {"notification size", "msgtype=1&size=", "&data=abc", DecodeRequest<CFLMessageNotifyRequest>("msgNotify")},
      {"large paramsLen", "paramsLen=", "&paramsData=" + params + "&size=0&data=",
       ParseLarge<CFLCUAlarmTypeQueryResponse>()},
      {"large size", "paramsLen=" + std::to_string(params.size()) + "&paramsData=" + params + "&size=",
       "&data=abc", ParseLarge<CFLCUAlarmTypeQueryResponse>()},
  };
  const char* const plain[] = {"3", "007", "0"};
  const char* const refused[] = {"18446744073709551617", "99999999999999999999", "4294967296", "-1", "12x", "0x3"};
  for (const Reader& r : readers) {
    for (const char* v : plain) {
      // A plain length reads as it always did: the body is not refused for it
      // (the large rows' Params, with no records, is the family's own -2).
      // A count-and-data row's data, and the sentences', are as long as the
      // longest plain count (data shorter than its count does not read), and
      // the scheme row
      // carries the numbers a scheme reply needs.
      EXPECT_NE(r.parse(r.before + v + r.after), -1) << r.name << " '" << v << "'";
    }
    for (const char* v : refused) {
      const bool digits = std::string(v).find_first_not_of("0123456789") == std::string::npos;
      if (r.digitsOnly && !digits) continue;
      EXPECT_EQ(r.parse(r.before + v + r.after), -1) << r.name << " '" << v << "'";
    }
  }
}
