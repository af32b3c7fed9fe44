// JSON requests of the general facade and the platform-status requests of
// the CMS module.
#include <json/json.h>
#include <pugixml.hpp>

#include <cstring>
#include <memory>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/TreeMessages.h"

namespace VPSdk {

namespace {
// Returned before anything is sent, so it reports a fault in the caller's text and not an answer
// from the server.
constexpr int32_t kJsonTextRefused = 73;

// Form values are written as they are; the characters that would start a new
// pair or key are not allowed into them.
std::string FormValue(const char* text) {
  // Drops the four characters instead of encoding them: "a&b=1" becomes "ab1". A null text gives
  // an empty string, so callers may pass unset fields.
  std::string out;
  for (const char* p = text; p && *p; ++p) {
    if (*p != '&' && *p != '=' && *p != '\r' && *p != '\n') out += *p;
  }
  return out;
}
}  // namespace

// Sends a ready-made body under an operation given by name and leaves msg waiting for the reply.
// On any result other than 0 the message is not waiting, and the caller still has to deal with it.
int32_t CMSClientMdl::SendRawAndWait(const char* operation, const std::string& body, VPSDKMessage* msg,
                                     uint32_t seq, bool withAddress) {
  // The name must be in the registered table. The row found supplies both the factory and the
  // opcode, so the request's class and its number cannot drift apart.
  const int32_t row = cfl::findOperationRowByName(operation);
  if (row < 0) return VPSDK_RET_NO_REQUEST;
  dsl::DRef<cfl::CFLMessageRequest> request = cfl::requestFactoryOfRow(row)();
  if (request == nullptr) return VPSDK_RET_NO_REQUEST;
  request->operation = cfl::CFLOperationTable[row].opcode;
  if (withAddress) {
    BoundedCopy(request->host, GetServerAddress());
    request->port = GetServerPort();
  }
  // The caller chooses the number because some bodies must contain it too, as the JSON document
  // does in its id.
  request->sequence = seq;
  const int32_t rc = SendPduWithBody(std::move(request), body.data(), static_cast<int32_t>(body.size()));
  if (rc != 0) return rc;
  // Done only after a successful send, so a failed one leaves no entry behind. The reply cannot
  // overtake this line, since replies are handled on the same worker thread.
  AddWaitingMsg(static_cast<int32_t>(seq), msg);
  return 0;
}

int32_t CMSClientMdl::HandleQueryPlatformFlow(VPSDKMessage* msg) {
  auto* body = msg->Body<HDPlatformFlowMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return SendRawAndWait("queryPlatformFlow", "_orgCode=" + FormValue(body->m_coding), msg, NextSequence(), true);
}

// Writes the values into the waiting request's own body, where the requester reads them, and then
// replies. An element that is missing, or a text that does not parse, gives an empty string and
// not an error.
void CMSClientMdl::OnQueryPlatformFlowResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  auto* body = waiting->Body<HDPlatformFlowMsg>();
  if (body == nullptr) return;
  const cfl::HTTPCommon& pdu = reply->pdu();
  // A large body is handed over separately and its length is ContentLength. Otherwise both text
  // and length come from the PDU itself.
  const char* text = large ? large : reinterpret_cast<const char*>(pdu.getBody());
  const int32_t length = large ? pdu.ContentLength : pdu.getBodyLength();
  pugi::xml_document doc;
  if (text != nullptr && length > 0) doc.load_buffer(text, static_cast<size_t>(length));
  // Finds the first element of that name at any depth, so the nesting of the reply does not
  // matter. The text returned belongs to doc and must be copied while doc lives.
  auto element = [&doc](const char* name) {
    pugi::xml_node node = doc.find_node([name](pugi::xml_node n) { return std::strcmp(n.name(), name) == 0; });
    return node ? node.text().get() : "";
  };
  BoundedCopy(body->m_platformName, element("_platformName"));
  BoundedCopy(body->m_totalBandwidth, element("_totalWB"));
  BoundedCopy(body->m_usedBandwidth, element("_usedWB"));
  BoundedCopy(body->m_totalWays, element("_totalWay"));
  BoundedCopy(body->m_resultFlag, element("_resultFlag"));
  waiting->Reply(0);
}

int32_t CMSClientMdl::HandleSetPoliceStatus(VPSDKMessage* msg) {
  auto* body = msg->Body<SetPoliceStatusMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand("SocietyAlarmStatusUpdate");
  request->setParam("ReceiptAlarmID", body->m_receiptAlarmId.c_str());
  // Parameters are text, so a status of 2 is sent as "2".
  request->setParam("AlarmStatus", std::to_string(body->m_status).c_str());
  return SendAndWait(std::move(request), msg, NextSequence(), false);
}

int32_t CMSClientMdl::HandleGeneralJsonSendToCms(VPSDKMessage* msg) {
  auto* body = msg->Body<GeneralJsonSendToCMSMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  Json::Value doc;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const std::string& text = body->m_json;
  // The top level must be an object because an id is written into it below. A text such as [1,2]
  // parses but is refused with 73, as an empty text is.
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &doc, &errors) || !doc.isObject()) {
    return kJsonTextRefused;
  }
  const uint32_t seq = NextSequence();
  // Replaces any id the caller supplied, so the document and the CFL message carry the same
  // number.
  doc["id"] = seq;
  Json::StreamWriterBuilder writer;
  // Writes the document on one line without comments: with sequence 7, {"a": 1} leaves as
  // {"a":1,"id":7}.
  writer["indentation"] = "";
  writer["commentStyle"] = "None";
  return SendRawAndWait("generalJsonTransport", Json::writeString(writer, doc), msg, seq, false);
}

// The client starts a time synchronisation: step 1 with its clock, step 3
// when the platform answers step 2, done when it answers step 4.
int32_t CMSClientMdl::HandleSyncTimeToCms(VPSDKMessage* msg) { return SendSyncTimeStep(msg, 1); }

// Each step goes out under a new sequence number with the same msg waiting for it. At 1700000000
// seconds, step 1 is "ip=&level=0&step=1&time=1700000000&_devId=".
int32_t CMSClientMdl::SendSyncTimeStep(VPSDKMessage* msg, int32_t step) {
  const std::string form = "ip=&level=0&step=" + std::to_string(step) +
                           "&time=" + std::to_string(static_cast<uint32_t>(PlatformNowSeconds())) + "&_devId=";
  return SendRawAndWait("syncTime", form, msg, NextSequence(), false);
}

void CMSClientMdl::OnSyncTimeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  const cfl::HTTPCommon& pdu = reply->pdu();
  const char* text = large ? large : reinterpret_cast<const char*>(pdu.getBody());
  const int32_t length = large ? pdu.ContentLength : pdu.getBodyLength();
  pugi::xml_document doc;
  if (text != nullptr && length > 0) doc.load_buffer(text, static_cast<size_t>(length));
  const pugi::xml_node node =
      doc.find_node([](pugi::xml_node n) { return std::strcmp(n.name(), "step") == 0; });
  // A reply without a step element counts as step 0, which matches neither branch below.
  const int32_t step = node ? node.text().as_int() : 0;
  if (step == 4) {
    waiting->Reply(0);
  } else if (step == 2) {
    // Sending step 3 puts the same request back among the waiting ones, so the requester hears
    // nothing until step 4 arrives.
    SendSyncTimeStep(waiting, 3);  // a failed send leaves the request unanswered
  }
}

// Two body classes carry the same four fields, so both fill one form and subType alone tells the
// platform which was meant. Any other body is refused.
int32_t CMSClientMdl::HandleSleep(VPSDKMessage* msg, int32_t subType) {
  const char* name = nullptr;
  const char* text = nullptr;
  int32_t first = 0;
  int32_t second = 0;
  if (auto* sleep = msg->Body<UpdataSleepMsg>()) {
    first = sleep->m_first;
    second = sleep->m_second;
    name = sleep->m_name;
    text = sleep->m_text;
  } else if (auto* save = msg->Body<SaveSleepMsg>()) {
    first = save->m_first;
    second = save->m_second;
    name = save->m_name;
    text = save->m_text;
  } else {
    return VPSDK_RET_NULL_MESSAGE;
  }
  // Negative numbers are sent as unsigned, so -1 becomes 4294967295. The texts are filtered before
  // they are cut to 63 and 127 characters, so dropped characters do not use up the limit: a name
  // of 70 with ten '&' in it keeps its other 60.
  const std::string form = "_iParam1=" + std::to_string(static_cast<uint32_t>(first)) +
                           "&_iParam2=" + std::to_string(static_cast<uint32_t>(second)) + "&_strMsg1=" +
                           FormValue(name).substr(0, 63) + "&_strMsg2=" + FormValue(text).substr(0, 127) +
                           "&_subType=" + std::to_string(subType);
  return SendRawAndWait("CU_GeneralMessage", form, msg, NextSequence(), true);
}

}  // namespace VPSdk
