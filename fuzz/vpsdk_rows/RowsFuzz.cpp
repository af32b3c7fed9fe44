// Fuzzes the translation rows that read the platform's records: typed list
// replies and group-change notices (fixed-size records as wire strings, with
// a stated count and a code text), flow reports by lane, flow reports,
// violation answers and preset lists. The first byte picks the message, the
// second its list type, change kind and stated count; the rest are the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLTranslate.h"

namespace {

using namespace VPSdk;
using namespace VPSdk::pdll;

// Receives what TranslateMessage hands out. Kept results live in this object, so two translations
// through the same sink share them, while the login setters discard their values.
class Sink final : public IPDLLEventSink {
 public:
  // The reference lasts for this call alone, so the sink holds no event after Post returns.
  void Post(dsl::DMessage* event) override { dsl::DRef<dsl::DMessage> keep(event); }
  PDLLKeptResults& Kept() override { return kept; }
  void SetLoginUserId(int32_t) override {}
  void SetLoginValue(int32_t) override {}
  void SetLoginInfo(const PDLLLoginInfo&) override {}
  PDLLKeptResults kept;
};

// Builds the message for a command, takes its typed body and stamps the command on it. The command
// and the Body type have to belong together, as each case below pairs them.
template <class Body>
dsl::DRef<Body> Make(int32_t cmd) {
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(cmd));
  dsl::DRef<Body> body(msg->Body<Body>());
  if (body) body->m_cmd = cmd;
  return body;
}

// The bytes cut into wire strings of varying lengths.
std::vector<std::string> Pieces(const uint8_t* data, size_t size, uint8_t shape) {
  std::vector<std::string> out;
  // The added 1 keeps the step above zero, so the loop advances even for shape 0. Shape 2 gives a
  // step of 59, which cuts 100 bytes into pieces of 59 and 41; empty input gives no pieces.
  const size_t step = 1 + static_cast<size_t>(shape) * 29;
  for (size_t at = 0; at < size; at += step) out.emplace_back(reinterpret_cast<const char*>(data + at), std::min(step, size - at));
  return out;
}

// Copies at most N bytes into the fixed-size record; a shorter input leaves the record's remaining
// bytes as they were.
template <size_t N>
void Record(OwnedRecordBody<N>& body, const uint8_t* data, size_t size) {
  std::memcpy(body.m_record->data(), data, std::min(size, N));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t pick = data[0];
  const uint8_t arg = data[1];
  data += 2;
  size -= 2;
  // A new sink for each input keeps results from carrying over into the next one, so a finding can
  // be repeated from its input alone.
  Sink sink;
  switch (pick % 10) {
    case 0: {
      auto b = Make<GetGroupByTypeMsg>(VPSDK_CMD_GET_GROUP_BY_TYPE);
      b->m_type = arg % 9;
      // The stated count is independent of the pieces really supplied: with arg 10 the step is
      // 291, so 100 bytes make one piece against a count of 10.
      b->m_replyCount = arg;
      b->m_reply1 = b->m_reply2 = b->m_reply3 = Pieces(data, size, arg);
      TranslateMessage(*b, sink);
      break;
    }
    case 1: {
      auto b = Make<VSSTGroupChangedMsg>(VPSDK_CMD_VSST_GROUP_CHANGED);
      b->m_changeType = arg % 8;
      // The signed cast lets the count go negative: arg 200 becomes -56.
      b->m_recordCount = static_cast<int8_t>(arg);
      b->m_records1 = b->m_records3 = Pieces(data, size, arg);
      std::memcpy(b->m_text, data, std::min(size, sizeof b->m_text - 1));
      // Twice: the second change finds what the first one kept.
      TranslateMessage(*b, sink);
      TranslateMessage(*b, sink);
      break;
    }
    case 2: {
      auto b = Make<ReportDevTrafficFlowMsg>(VPSDK_CMD_REPORT_DEV_TRAFFIC_FLOW);
      Record(*b, data, size);
      TranslateMessage(*b, sink);
      break;
    }
    case 3: {
      auto b = Make<ReportTrafficFlowMsg>(VPSDK_CMD_REPORT_TRAFFIC_FLOW);
      Record(*b, data, size);
      TranslateMessage(*b, sink);
      break;
    }
    case 4: {
      auto b = Make<QueryTrafficViolationMsg>(VPSDK_CMD_QUERY_TRAFFIC_VIOLATION);
      // Here the input keeps its own length instead of being cut to a fixed record.
      b->m_result.Assign(data, static_cast<int32_t>(size));
      TranslateMessage(*b, sink);
      break;
    }
    case 5: {
      auto b = Make<PicDpAlarmMsg>(VPSDK_CMD_PIC_DP_ALARM);
      std::memcpy(b->m_record->area, data, std::min(size, sizeof b->m_record->area));
      TranslateMessage(*b, sink);
      break;
    }
    case 6: {
      auto b = Make<PicWantedAlarmMsg>(VPSDK_CMD_PIC_WANTED_ALARM);
      Record(*b, data, size);
      TranslateMessage(*b, sink);
      break;
    }
    case 7: {
      auto b = Make<ReportSpanTestMsg>(VPSDK_CMD_REPORT_SPAN_TEST);
      Record(*b, data, size);
      TranslateMessage(*b, sink);
      break;
    }
    case 8: {
      auto b = Make<WriteTrafficViolationMsg>(VPSDK_CMD_WRITE_TRAFFIC_VIOLATION);
      std::memcpy(&b->m_record, data, std::min(size, sizeof b->m_record));
      TranslateMessage(*b, sink);
      break;
    }
    default: {
      auto b = Make<PtzPointQueryMsg>(VPSDK_CMD_PTZ_POINT_QUERY);
      // The count runs from 0 to 255, whatever number of points the bytes below fill.
      b->m_pointCount = arg;
      // Input at least as long as the field fills it to the last byte, leaving no room for a
      // terminator.
      std::memcpy(b->m_channelId, data, std::min(size, sizeof b->m_channelId));
      std::memcpy(b->m_points, data, std::min(size, sizeof b->m_points));
      TranslateMessage(*b, sink);
      break;
    }
  }
  return 0;
}
