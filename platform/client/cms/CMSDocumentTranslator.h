#pragma once
// `CMSDocumentTranslator`: turns the documents the central management server
// pushes into notices for the callback module: JSON transport messages
// (`generalJsonTransport`, one row per method) and option commands
// (`cuOption`, one row per command: society alarms, TV-wall run information,
// broadcast management, the alarm-type lists). A JSON method without a row
// goes to the module's general JSON handling; an option command without a
// row is dropped. Nothing is answered on the wire.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only.
#include <cstdint>

#include "platform/client/cms/CMSContext.h"

namespace Json {
class Value;
}

namespace VPSdk {

class CMSDocumentTranslator : private CMSPart {
 public:
  using CMSPart::CMSPart;

  // A pushed JSON document (request) or a reply with status 2xx. 0, or -1
  // when it is no JSON object or nothing was posted.
  int32_t OnJsonTransportMessage(cfl::CFLMessage* message, const char* body);
  // A pushed option command. 0 (also for commands not served), or -1 when it
  // is no option command or nothing was posted.
  int32_t OnOptionRequest(cfl::CFLMessage* request, const char* body);

 private:
  struct JsonMethodRow;
  struct OptionRow;
  using JsonFill = int32_t (CMSDocumentTranslator::*)(const Json::Value& doc, cfl::CFLMessage* message,
                                                      const JsonMethodRow& row);
  using OptionFill = int32_t (CMSDocumentTranslator::*)(const cfl::OptionCommand& command, const OptionRow& row);
  struct JsonMethodRow {
    const char* method;
    uint32_t notice;  // the VPSDK_CMD_ type the row posts, 0 for none
    JsonFill fill;
  };
  struct OptionRow {
    const char* command;
    uint32_t notice;
    OptionFill fill;
    const char* param;  // the parameter the row reads, when one
  };

  // JSON methods.
  int32_t IssueInfo(const Json::Value& doc, cfl::CFLMessage* message, const JsonMethodRow& row);
  int32_t LockTvwall(const Json::Value& doc, cfl::CFLMessage* message, const JsonMethodRow& row);
  int32_t AutoCheck(const Json::Value& doc, cfl::CFLMessage* message, const JsonMethodRow& row);
  int32_t BroadcastStarted(const Json::Value& doc, cfl::CFLMessage* message, const JsonMethodRow& row);
  int32_t BroadcastStopped(const Json::Value& doc, cfl::CFLMessage* message, const JsonMethodRow& row);
  int32_t FtpPictures(const Json::Value& doc, cfl::CFLMessage* message, const JsonMethodRow& row);
  // The answer to a query of ours that no method above reads: the document
  // goes into the waiting body's reply value (a driver's phone number query
  // has its own; a JSON transport body its general one), then it is
  // answered 0. -1 when nothing waits under the answer's sequence.
  int32_t AnswerJsonQuery(const Json::Value& doc, cfl::CFLMessage* message);

  // Option commands.
  int32_t SocietyAlarm(const cfl::OptionCommand& command, const OptionRow& row);
  int32_t TvWallRunInfo(const cfl::OptionCommand& command, const OptionRow& row);
  int32_t ManageBroadcast(const cfl::OptionCommand& command, const OptionRow& row);
  int32_t AlarmTypeList(const cfl::OptionCommand& command, const OptionRow& row);
};

}  // namespace VPSdk
