/*
 * Turns requests arriving from the alarm server into VPSDK notices for the entity's callback
 * module. A handler casts the generic request to its concrete type, builds a message, fills its
 * body and hands it to PostNotice, which numbers and posts it. Alarm reports and transfers decode
 * their text body first. Reports also resolve device, channel and alarm type to a camera id
 * through the device tree, and go out as two notices. No state is kept between calls: what a
 * handler needs comes in with the entity and the request.
 */
#include "platform/client/ads/ADSReports.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/alarm/TransferMessages.h"
#include "platform/protocol/live/AlarmMessages.h"
#include "platform/protocol/live/LiveBody.h"
#include "platform/protocol/live/ServerListMessages.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/traffic/VehicleAlarmMessages.h"

namespace VPSdk {

namespace {

constexpr int32_t kForcedChannelType = 1652;  // reported on channel 1 whatever it says
// In place of a channel number, this says that the alarm concerns the device itself; AlarmCameraId
// then answers with the device id for most rules.
constexpr int32_t kWholeDevice = -1;

// Which channel of the device an alarm type names.
enum class CameraRule { kAlarmInput, kDoor, kDevice, kDeviceUnit8, kUnit10, kEncoder };

// Both ends are inclusive, so a single type is written with first equal to last.
struct TypeRange {
  int32_t first;
  int32_t last;
  CameraRule rule;
};

// Tried in order; the first range holding the type decides.
constexpr TypeRange kCameraRules[] = {
    {2, 2, CameraRule::kAlarmInput},         {17, 19, CameraRule::kAlarmInput},
    {81, 89, CameraRule::kAlarmInput},       {109, 112, CameraRule::kAlarmInput},
    {220, 220, CameraRule::kAlarmInput},     {229, 229, CameraRule::kAlarmInput},
    {1652, 1653, CameraRule::kAlarmInput},   {2602, 2699, CameraRule::kAlarmInput},
    {3102, 3129, CameraRule::kAlarmInput},   {3201, 4199, CameraRule::kAlarmInput},
    {40, 70, CameraRule::kDoor},             {1201, 1299, CameraRule::kDevice},
    {4401, 4498, CameraRule::kDevice},       {4702, 4702, CameraRule::kDevice},
    {4701, 4701, CameraRule::kDeviceUnit8},  {20, 25, CameraRule::kUnit10},
    {1800, 1868, CameraRule::kUnit10},       {1880, 1905, CameraRule::kUnit10},
    {2000, 2400, CameraRule::kUnit10},
};

// Types that no range holds fall back to the encoder rule: 89 still lies in 81 to 89 and gives
// kAlarmInput, while 90 matches nothing and gives kEncoder. A new type that belongs to another
// unit therefore needs its own range, or it is looked up among the encoder channels.
CameraRule RuleOf(int32_t type) {
  for (const TypeRange& r : kCameraRules) {
    if (type >= r.first && type <= r.last) return r.rule;
  }
  return CameraRule::kEncoder;
}

// Looks in the unit with index 0 of the given type and nowhere else; Unit10Channel is the variant
// that walks the units. A missing tree counts as channel not found.
bool ChannelOfUnit(DGP::DGroupParser* tree, const std::string& deviceId, int32_t unitType, int32_t channel,
                   DGP::ChannelInfo* out) {
  return tree != nullptr && tree->GetChannelInfoByIndex2(deviceId.c_str(), unitType, 0, channel, out) == 0;
}

// The first unit of type 10, in index order, that has a channel of the number.
bool Unit10Channel(DGP::DGroupParser* tree, const std::string& deviceId, int32_t channel, std::string* id) {
  int32_t units = 0;
  if (tree == nullptr || tree->GetUnitCount(deviceId.c_str(), 10, units) != 0) return false;
  for (int32_t index = 0; index < units; ++index) {
    DGP::DynChannelInfo info;
    if (tree->GetChannelInfoByIndex2(deviceId.c_str(), 10, index, channel, &info) == 0) {
      *id = info.id.c_str();
      return true;
    }
  }
  return false;
}

// "%d-%d" of the types 109 to 113, read in reverse: the first number goes to
// the second trailing value, the second to the first. A number that does
// not parse leaves its value.
void SplitPairMessage(int32_t type, const std::string& message, int32_t* first, int32_t* second) {
  // Other types use the message as free text, so it must not be scanned for numbers there.
  if (type < 109 || type > 113 || message.empty()) return;
  int a = 0;
  int b = 0;
  // The count sscanf returns decides what is written: "5" alone yields 1 and sets just the second
  // value, and text without a leading number yields 0 or EOF and changes nothing. The callers'
  // defaults survive in those cases.
  const int n = std::sscanf(message.c_str(), "%d-%d", &a, &b);
  if (n >= 1) *second = a;
  if (n >= 2) *first = b;
}

// A patrol duty report: its alarm type, and the keys it carries beside the
// alarm's own. Its message and alarm id are its own keys too ("detailInfo",
// "alarmID"), not the alarm's "Message" and "AlarmID".
constexpr int32_t kDutyReportType = 2702;

// The zeros and empty strings set here are what the notice carries for a key that the form lacks.
struct DutyBlock {
  std::string alarmId;
  std::string detailInfo;
  std::string lineName;
  std::string watchTurn;
  std::string chargePerson;
  int32_t watchDate = 0;
  int32_t planBeginTime = 0;
  int32_t turnTime = 0;
  int32_t realTurnTime = 0;
};

// A number of the form; 0 when it does not read as one.
int32_t FormNumber(std::string_view value) {
  int32_t n = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  // The whole value has to be consumed: "12" gives 12, while "12a", " 12", "+12", an empty value
  // and a number too large for 32 bits all give 0. A 0 in the notice can thus mean either a real
  // zero or an unreadable value.
  return error == std::errc() && end == value.data() + value.size() ? n : 0;
}

// Reads the duty keys of a report's form (the `length` bytes of `text`, as
// the report itself was read).
DutyBlock ReadDutyBlock(const char* text, int32_t length) {
  DutyBlock d;
  if (text == nullptr || length <= 0) return d;
  // The form ends at the first NUL or after length bytes, whichever comes first, so the text needs
  // no terminator.
  const std::string_view form(text, strnlen(text, static_cast<size_t>(length)));
  cfl::walkFormPieces(form, false, [&d](std::string_view key, std::string_view value) {
    const std::pair<const char*, std::string*> texts[] = {{"alarmID", &d.alarmId},     {"detailInfo", &d.detailInfo},
                                                          {"lineName", &d.lineName},   {"watchTurn", &d.watchTurn},
                                                          {"chargePerson", &d.chargePerson}};
    for (const auto& [name, field] : texts) {
      // Keys are compared exactly, case included, which matters for "RealTurnTime" with its
      // capital R. If a key comes again, the later value replaces the earlier one.
      if (key == name) field->assign(value);
    }
    const std::pair<const char*, int32_t*> numbers[] = {{"watchDate", &d.watchDate},
                                                        {"planBeginTime", &d.planBeginTime},
                                                        {"turnTime", &d.turnTime},
                                                        {"RealTurnTime", &d.realTurnTime}};
    for (const auto& [name, field] : numbers) {
      if (key == name) *field = FormNumber(value);
    }
  });
  return d;
}

// Has to run after FillReport, because it replaces the message and alarm id which that function
// took from the alarm's own keys. The replacement does not depend on the duty keys being present.
template <class Body>
void FillDuty(Body& b, const DutyBlock& d) {
  BoundedCopy(b.m_message, d.detailInfo.c_str());
  BoundedCopy(b.m_alarmId, d.alarmId.c_str());
  BoundedCopy(b.m_lineName, d.lineName.c_str());
  b.m_watchDate = d.watchDate;
  BoundedCopy(b.m_watchTurn, d.watchTurn.c_str());
  b.m_planBeginTime = d.planBeginTime;
  b.m_turnTime = d.turnTime;
  b.m_realTurnTime = d.realTurnTime;
  BoundedCopy(b.m_chargePerson, d.chargePerson.c_str());
}

// Shared by the two report notices, whose bodies have the same field names for everything copied
// here. What differs between them, camera id against device id and channel, is set by
// OnAlarmReportRequest.
template <class Body>
void FillReport(Body& b, const cfl::CFLReportAlarmRequest& r) {
  BoundedCopy(b.m_deviceName, r.DeviceName.c_str());
  BoundedCopy(b.m_channelName, r.ChannelName.c_str());
  b.m_alarmType = static_cast<int32_t>(r.Type);
  b.m_channelAlarmType = static_cast<int32_t>(r.channelAlarmType);
  b.m_alarmStatus = static_cast<int32_t>(r.Status);
  b.m_alarmTime = r.Time;
  b.m_deviceType = static_cast<int32_t>(r.DeviceType);
  BoundedCopy(b.m_coding, r.Coding.c_str());
  b.m_alarmLevel = static_cast<int32_t>(r.AlarmLevel);
  BoundedCopy(b.m_message, r.Message.c_str());
  BoundedCopy(b.m_msgExtra, r.msgExtra.c_str());
  BoundedCopy(b.m_alarmId, r.AlarmID.c_str());
  // The outputs are passed in swapped order, which cancels the reversal inside SplitPairMessage:
  // for type 109 and message "3-7", m_subValue1 becomes 3 and m_subValue2 becomes 7. Changing the
  // order on just one side would exchange the two values.
  SplitPairMessage(b.m_alarmType, r.Message, &b.m_subValue2, &b.m_subValue1);
  // A length of 0 means no data and leaves the body's fields as they were; OnAlarmReportRequest
  // has already turned away a length of -1.
  if (r.getDataLength() > 0) {
    b.m_alarmData.Assign(r.getData(), r.getDataLength());
    b.m_alarmDataLength = r.getDataLength();
  }
  if (r.getPicDataLength() > 0) {
    b.m_picData.Assign(r.getPicData(), r.getPicDataLength());
    b.m_picDataLength = r.getPicDataLength();
  }
}

// Without an entity or a callback module the notice is dropped silently, and the handlers still
// return their normal result. The sequence is drawn fresh from the entity, since these notices
// answer no request of the client.
void PostNotice(VPSDKEntityImpl* entity, VPSDKMessage* msg) {
  if (entity == nullptr || entity->GetMsgCallbackModule() == nullptr) return;
  msg->GetInnerMsg()->m_sequence = static_cast<int32_t>(entity->NextSequence());
  msg->Post(entity->GetMsgCallbackModule(), nullptr, 0);
}

// A body given by the caller is used with the caller's length. With a null body, the request's own
// PDU supplies both, and the length passed in is overwritten.
const char* BodyOf(cfl::CFLMessage* request, const char* body, int32_t* length) {
  if (body != nullptr) return body;
  *length = request->pdu().getBodyLength();
  return reinterpret_cast<const char*>(request->pdu().getBody());
}

}  // namespace

// Returns false, leaving cameraId untouched, when the tree is missing or lacks the channel. Rules
// that build the id from the device id alone need no tree and succeed even when it is null.
bool AlarmCameraId(DGP::DGroupParser* tree, const std::string& deviceId, int32_t channel, int32_t type,
                   std::string* cameraId) {
  const CameraRule rule = RuleOf(type);
  // Unit 10 types are left out of the whole-device shortcut: type 20 on channel -1 is still
  // searched for in the tree, whereas type 40 on channel -1 yields the plain device id.
  const bool device = channel == kWholeDevice && rule != CameraRule::kUnit10;
  if (rule == CameraRule::kDevice || (device && rule != CameraRule::kDeviceUnit8)) {
    *cameraId = deviceId;
    return true;
  }
  DGP::EncChannelInfo encoder;
  DGP::AlarmInChannelInfo input;
  DGP::DoorCtrlChannelInfo door;
  switch (rule) {
    case CameraRule::kDeviceUnit8:
      *cameraId = deviceId + "$8$0$0";
      return true;
    case CameraRule::kUnit10:
      return Unit10Channel(tree, deviceId, channel, cameraId);
    case CameraRule::kAlarmInput:
      if (!ChannelOfUnit(tree, deviceId, 3, channel, &input)) return false;
      *cameraId = input.id.c_str();
      return true;
    case CameraRule::kDoor:
      if (!ChannelOfUnit(tree, deviceId, 7, channel, &door)) return false;
      *cameraId = door.id.c_str();
      return true;
    // Just kEncoder arrives here, as kDevice has already returned above.
    default:
      if (!ChannelOfUnit(tree, deviceId, 1, channel, &encoder)) return false;
      *cameraId = encoder.id.c_str();
      return true;
  }
}

// Posts two notices for one report: the first names the camera by its resolved id, the second
// carries the device id and channel number. Decoding, camera lookup and data check come before the
// first post, so a report failing one of them produces no notice at all.
int32_t OnAlarmReportRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request, const char* body, int32_t length) {
  auto* report = dynamic_cast<cfl::CFLReportAlarmRequest*>(request);
  if (report == nullptr) return -1;
  const char* text = BodyOf(request, body, &length);
  const int32_t rc = report->parseBody(text, length);
  if (rc < 0) {
    DSL_LOG_INFO("[PSDK] ADSClientMdl::OnAlarmReportRequest : decode failed! nRet[%d].", rc);
    return -1;
  }
  const int32_t type = static_cast<int32_t>(report->Type);
  // Type 1652 falls under the alarm input rule, so it resolves to alarm input channel 1 of the
  // device. Even a reported -1 is replaced, and the second notice carries the 1 as well.
  const int32_t channel = type == kForcedChannelType ? 1 : report->Channel;
  std::string cameraId;
  DGP::DGroupParser* tree = entity ? ParserOf(entity->GetMainTree()) : nullptr;
  if (!AlarmCameraId(tree, report->DeviceID, channel, type, &cameraId)) return -1;
  // Tested after the camera lookup, so a report with both an unknown channel and invalid data
  // returns -1, not this code.
  if (report->getDataLength() == -1 || report->getPicDataLength() == -1) return kReportDataInvalid;
  const bool duty = type == kDutyReportType;
  // The duty keys are read from the raw form text a second time, because FillReport draws on the
  // decoded request alone.
  const DutyBlock dutyBlock = duty ? ReadDutyBlock(text, length) : DutyBlock();

  VPSDKMessagePtr alarm = NewMessage(VPSDK_CMD_ADS_REPORT_ALARM);
  auto* a = alarm->Body<ADSReportAlarmMsg>();
  if (a == nullptr) return -1;
  BoundedCopy(a->m_cameraId, cameraId.c_str());
  // Defaults for alarms without a number pair. They must be set before FillReport, which
  // overwrites them for types 109 to 113 when the message parses.
  a->m_subValue1 = 1;
  a->m_subValue2 = 1;
  FillReport(*a, *report);
  if (duty) FillDuty(*a, dutyBlock);
  PostNotice(entity, alarm.get());

  VPSDKMessagePtr raw = NewMessage(VPSDK_CMD_NEW_ADS_REPORT_ALARM);
  auto* n = raw->Body<NewADSReportAlarmMsg>();
  if (n == nullptr) return -1;
  BoundedCopy(n->m_deviceId, report->DeviceID.c_str());
  n->m_channel = channel;
  FillReport(*n, *report);
  if (duty) FillDuty(*n, dutyBlock);
  PostNotice(entity, raw.get());
  return 0;
}

// Unlike a report, a transfer is not looked up in the device tree: device id and channel go into
// the notice as received, so a device unknown to the client is still announced.
int32_t OnTransferAlarmRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request, const char* body, int32_t length) {
  auto* transfer = dynamic_cast<cfl::CFLTransferAlarmRequest*>(request);
  if (transfer == nullptr) return -1;
  const char* text = BodyOf(request, body, &length);
  const int32_t rc = transfer->parseBody(text, length);
  if (rc < 0) {
    DSL_LOG_INFO("[PSDK] ADSClientMdl::OnTransferAlarmRequest : decode failed! nRet[%d].", rc);
    return -1;
  }
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_ADS_TRANSFER_ALARM);
  auto* b = msg->Body<ADSTransferAlarmMsg>();
  if (b == nullptr) return -1;
  BoundedCopy(b->m_deviceName, transfer->DeviceName.c_str());
  BoundedCopy(b->m_channelName, transfer->ChannelName.c_str());
  BoundedCopy(b->m_coding, transfer->Coding.c_str());
  BoundedCopy(b->m_message, transfer->Message.c_str());
  BoundedCopy(b->m_alarmId, transfer->AlarmID.c_str());
  b->m_alarmType = static_cast<int32_t>(transfer->Type);
  b->m_channelAlarmType = static_cast<int32_t>(transfer->channelAlarmType);
  b->m_alarmStatus = static_cast<int32_t>(transfer->Status);
  b->m_alarmTime = transfer->Time;
  b->m_deviceType = static_cast<int32_t>(transfer->DeviceType);
  b->m_alarmLevel = static_cast<int32_t>(transfer->AlarmLevel);
  // Same swapped outputs as in FillReport, so "3-7" again ends up as 3 in m_subValue1 and 7 in
  // m_subValue2.
  SplitPairMessage(b->m_alarmType, transfer->Message, &b->m_subValue2, &b->m_subValue1);
  BoundedCopy(b->m_transferUserName, transfer->username);
  b->m_handle = transfer->handle;
  BoundedCopy(b->m_alarmChkMessage, transfer->alarmChkMessage);
  BoundedCopy(b->m_transferDeviceId, transfer->DeviceID.c_str());
  b->m_transferChannel = transfer->Channel;
  b->m_transferValue = static_cast<int32_t>(transfer->AlarmSourceType);
  if (transfer->getDataLength() > 0) {
    b->m_alarmData.Assign(transfer->getData(), static_cast<int32_t>(transfer->getDataLength()));
    b->m_alarmDataLength = static_cast<int32_t>(transfer->getDataLength());
  }
  if (transfer->getPicDataLength() > 0) {
    b->m_picData.Assign(transfer->getPicData(), static_cast<int32_t>(transfer->getPicDataLength()));
    b->m_picDataLength = static_cast<int32_t>(transfer->getPicDataLength());
  }
  PostNotice(entity, msg.get());
  return 0;
}

int32_t OnAdsOptionRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request) {
  auto* option = dynamic_cast<cfl::CFLOptionRequest*>(request);
  if (option == nullptr) return -1;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_QUERY_ALARM_OUT_MODLE);
  auto* b = msg->Body<QueryAlarmOutModleMsg>();
  if (b == nullptr) return -1;
  // At most 63 characters of the device id are kept.
  BoundedCopy(b->m_deviceId, std::string(option->getParam("DevId")).substr(0, 63).c_str());
  // atoi gives 0 for text that does not start with a number, so such a parameter cannot be told
  // from a real 0; the same holds for the two below.
  b->m_outputValue = std::atoi(option->getParam("Channel"));
  b->m_mode = std::atoi(option->getParam("Mode"));
  b->m_broadCast = std::atoi(option->getParam("BroadCast"));
  PostNotice(entity, msg.get());
  return 0;
}

namespace {

constexpr int32_t kAlarmHandledCode = 529;
constexpr size_t kFunTextMax = 3071;
constexpr size_t kDealTextMax = 4095;

// UTF-8 to GBK, the alarm centre's character set. False when the text does
// not convert (it is then not read at all).
bool ToGbk(const std::string& utf8, std::string* gbk) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // One three-byte UTF-8 character shows the sizes: the buffer is 5 bytes, 4 are offered to iconv,
  // it writes 2 and leaves 2, and the resize below computes 5 - 1 - 2 = 2.
  std::string out(utf8.size() + 2, '\0');  // GBK never takes more bytes than UTF-8
  // iconv takes a non-const input pointer but does not write to the text.
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = out.data();
  size_t outLeft = out.size() - 1;
  const size_t rc = iconv(cd, &in, &inLeft, &at, &outLeft);
  // Closed before the result is tested, so the failure path releases the descriptor too.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return false;
  out.resize(out.size() - 1 - outLeft);
  *gbk = std::move(out);
  return true;
}

}  // namespace

// Returns 0 in every case, also for another message code, text that does not convert or XML that
// does not parse; the result does not tell whether a notice was posted.
int32_t OnFunMessageNotify(VPSDKEntityImpl* entity, cfl::CFLMessage* request) {
  auto* fun = dynamic_cast<cfl::CFLCUMessageRequest*>(request);
  if (fun == nullptr || fun->code != kAlarmHandledCode) return 0;
  std::string text;
  // The strnlen bound keeps the read within kFunTextMax bytes when msg1 holds no terminator.
  if (!ToGbk(std::string(fun->msg1, strnlen(fun->msg1, kFunTextMax)), &text)) return 0;
  pugi::xml_document doc;
  // Parsing GBK bytes works because the second byte of a GBK character is 0x40 or higher and
  // cannot be mistaken for a quote, "<" or "&". The attribute values therefore come out in GBK.
  if (!doc.load_buffer(text.data(), text.size())) return 0;
  // A missing element gives a null node, whose attributes read as empty text and 0; the notice is
  // then posted with those values.
  const pugi::xml_node deal = doc.child("DealMessage");
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_CONFIRM_ALARM);
  auto* b = msg->Body<ConfirmAlarmMsg>();
  if (b == nullptr) return 0;
  // The limit counts bytes, not characters, so a cut can fall in the middle of a two-byte
  // character.
  auto textOf = [&deal](const char* name) { return std::string(deal.attribute(name).as_string()).substr(0, kDealTextMax); };
  BoundedCopy(b->m_confirmData->alarmId, deal.attribute("alarmId").as_string());
  b->m_dealWith = deal.attribute("dealWith").as_int();
  b->m_confTime = deal.attribute("confTime").as_llong();
  b->m_alarmType = textOf("alarmType");
  b->m_dealMess = textOf("dealMess");
  b->m_user = textOf("user");
  b->m_memo = textOf("memo");
  b->m_user2 = textOf("user2");
  b->m_memo2 = textOf("memo2");
  b->m_dealMess2 = textOf("dealMess2");
  b->m_dealSubMess = textOf("dealSubMess");
  b->m_dealSubMess2 = textOf("dealSubMess2");
  PostNotice(entity, msg.get());
  return 0;
}

// Does no decoding of its own: the request's fields must already be filled when it is called. The
// device tree is not consulted either.
int32_t OnPeccancyAlarmRequest(VPSDKEntityImpl* entity, cfl::CFLMessage* request) {
  auto* p = dynamic_cast<cfl::CFLPeccancyAlarmRequest*>(request);
  if (p == nullptr) return -1;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_ADS_PECCANCY_ALARM);
  auto* b = msg->Body<ADSPeccancyAlarmMsg>();
  if (b == nullptr) return -1;
  b->m_areaId = static_cast<int32_t>(p->areaId);
  b->m_areaType = static_cast<int32_t>(p->areaType);
  b->m_currentSpeed = static_cast<int32_t>(p->currentSpeed);
  b->m_limitSpeed = static_cast<int32_t>(p->limitSpeed);
  BoundedCopy(b->m_driverId, p->driverId);
  // The request's own id goes to m_violationId; the alarm's id is the separate AlarmID copied
  // further down.
  BoundedCopy(b->m_violationId, p->id);
  b->m_alarmType = static_cast<int32_t>(p->type);
  b->m_alarmTime = p->alarmTime;
  BoundedCopy(b->m_message, p->message);
  b->m_diffSpeed = static_cast<int32_t>(p->diffSpeed);
  b->m_diffAlarmTime = static_cast<int32_t>(p->diffAlarmTime);
  BoundedCopy(b->m_code, p->code);
  BoundedCopy(b->m_longitude, p->longitude);
  BoundedCopy(b->m_latitude, p->latidude);
  b->m_state = static_cast<int32_t>(p->State);
  b->m_chnId = static_cast<int32_t>(p->chnId);
  BoundedCopy(b->m_devName, p->devName);
  BoundedCopy(b->m_alarmId, p->AlarmID);
  PostNotice(entity, msg.get());
  return 0;
}

}  // namespace VPSdk
