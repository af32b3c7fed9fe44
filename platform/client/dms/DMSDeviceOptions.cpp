// The device-information, GB28181 and tracking requests of the
// device-management features, each an option command, and what their
// replies leave in the request or post as notices.
#include <algorithm>
#include <cstring>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/dms/DMSOptions.h"

namespace VPSdk {

namespace {

// Both ends belong to the range that IsGbtType tests.
constexpr int32_t kFirstGbtType = 1102;
constexpr int32_t kLastGbtType = 1199;
// These lengths count characters without the terminating zero. Code that needs the width of the
// field adds 1, so 31 becomes 32.
constexpr size_t kShortText = 31;      // the 32-byte reply texts
constexpr size_t kDeviceText = 63;     // device ids and the 64-byte texts
constexpr size_t kLongText = 255;      // the 256-byte texts
constexpr size_t kVersionText = 127;   // the version record's texts
// Longest reply body text kept in a notice; with its terminating zero it takes 7,168 bytes.
constexpr size_t kWholeBodyText = 7167;

// A row of a body kind: fill gives the command's parameters.
template <class Body>
OptionBuilder Row(const char* command, std::function<OptionParams(Body&)> fill) {
  // The lambda keeps command as a bare pointer, which holds because the rows pass string literals.
  // It copies fill, so the builder stays usable after Row returns.
  return [command, fill](VPSDKCBMessage* raw, DGP::DGroupParser*, std::string* name, OptionParams* params) {
    // A null message or one of another body kind gives false before name and params are touched,
    // so a row with the wrong body kind for its request type never builds a command.
    auto* body = dynamic_cast<Body*>(raw);
    if (body == nullptr) return false;
    *name = command;
    *params = fill(*body);
    return true;
  };
}

// A row whose command is chosen by the body.
template <class Body>
OptionBuilder ChoiceRow(std::function<std::string(Body&)> command, std::function<OptionParams(Body&)> fill) {
  // Same contract as Row, except that the command text is worked out from the body on each call.
  // Both functions get the same body, so the name and the parameters agree.
  return [command, fill](VPSDKCBMessage* raw, DGP::DGroupParser*, std::string* name, OptionParams* params) {
    auto* body = dynamic_cast<Body*>(raw);
    if (body == nullptr) return false;
    *name = command(*body);
    *params = fill(*body);
    return true;
  };
}

// The serial number comes as an argument because each caller passes the member of its own body
// kind, while the device id is read through the shared base.
OptionParams DeviceAndSn(GBTBaseMsg& b, const char* sn) { return {{"DevId", b.m_deviceId}, {"SN", sn}}; }

// Shared by the recovery and reset rows, which differ in the name the kind travels under. Kind 2
// on channel 3 with "ResetType" gives ResetType "2" and Channel "3".
template <class Body>
OptionParams Recovery(Body& b, const char* kindName) {
  return {{"DevId", b.m_deviceId},
          {"SN", b.m_serialNumber},
          {kindName, std::to_string(b.m_kind)},
          {"Channel", std::to_string(b.m_channel)}};
}

// The device id and channel number of a tracking body's channel id.
OptionParams TrackedChannel(const char* channelId) {
  // The channel id is taken apart as text, without the device tree, so these rows work before a
  // tree is loaded. A negative channel number is sent as 0, where ResolveChannel would refuse the
  // id.
  std::string device;
  GetDeviceIdFromCameraId(channelId, &device);
  const int32_t channel = GetChannelNoFromCameraId(channelId);
  return {{"DevId", device}, {"ChannelNo", std::to_string(channel < 0 ? 0 : channel)}};
}

// The configuration kinds of a device-configuration query, by the body's value.
const char* ConfigCommand(int32_t kind) {
  // The order of the names is the meaning of the value: 2 gives "EncodeGet", while -1 or 4 falls
  // back to "SoftGet". ConfigNotice compares replies with the same names, so a changed name has to
  // change there too.
  static const char* const kCommands[] = {"SoftGet", "DiskGet", "EncodeGet", "SnapGet"};
  return kind >= 0 && kind < 4 ? kCommands[kind] : kCommands[0];
}

// Copies texts one after another into a fixed record of texts.
void FillRecord(char* record, std::initializer_list<std::pair<std::string, size_t>> texts) {
  // The position moves on by the full width whatever the text's length, which keeps each text at a
  // fixed offset: after a 3-character name in a 256-byte field the next text still starts at 256.
  // Widths here include the terminating zero, and their sum must not exceed the record.
  for (const auto& [text, width] : texts) {
    BoundedCopy(record, static_cast<int>(width), text.c_str());
    record += width;
  }
}

}  // namespace

// 1102 and 1199 are inside the range, 1101 and 1200 outside.
bool IsGbtType(int32_t type) { return type >= kFirstGbtType && type <= kLastGbtType; }

const std::map<int32_t, OptionBuilder>& DeviceOptionRoutes() {
  // Built on the first call and never changed after that. The language makes this first
  // construction safe between threads, and the returned reference stays valid until the program
  // ends. A new row needs the body kind that its request type really carries, or its builder
  // returns false.
  static const std::map<int32_t, OptionBuilder> routes = {
      {VPSDK_CMD_HD_DEV_INFO,
       Row<HDDevInfoMsg>("HDIPCDeviceInfo", [](HDDevInfoMsg& b) { return OptionParams{{"DevId", b.m_deviceId}}; })},
      {VPSDK_CMD_HD_DEV_STATUS, Row<HDDevStatusMsg>("HDIPCDeviceStatus", [](HDDevStatusMsg& b) {
         return OptionParams{{"DevId", b.m_deviceId}};
       })},
      {VPSDK_CMD_INTELLIGENT_MASTER_SLAVE_TRACK,
       Row<IntelligentMasterSlaveTrackMsg>("MasterSlaveManualTrack", [](IntelligentMasterSlaveTrackMsg& b) {
         // The device id and channel number come first; the tracking value is appended behind
         // them.
         OptionParams p = TrackedChannel(b.m_channelId);
         p.emplace_back("DwObject", std::to_string(b.m_value));
         return p;
       })},
      {VPSDK_CMD_INTELLIGENT_FIXED_POINT_TRACK,
       Row<IntelligentFixedPointTrackMsg>("MasterSlavePointTrack", [](IntelligentFixedPointTrackMsg& b) {
         OptionParams p = TrackedChannel(b.m_channelId);
         // The first two values of the body are the point's coordinates, in the order X, Y.
         p.emplace_back("PointX", std::to_string(b.m_values[0]));
         p.emplace_back("PointY", std::to_string(b.m_values[1]));
         return p;
       })},
      {VPSDK_CMD_DEV_CONFIG_INFO,
       ChoiceRow<DevConfigInfoMsg>([](DevConfigInfoMsg& b) { return std::string(ConfigCommand(b.m_value)); },
                                   [](DevConfigInfoMsg& b) { return OptionParams{{"DevId", b.m_deviceId.c_str()}}; })},
      {VPSDK_CMD_CLEAR_DEV_ALARM, Row<ClearDevAlarmMsg>("ClearAlarm", [](ClearDevAlarmMsg& b) {
         return OptionParams{{"DevId", b.m_deviceId.c_str()},
                             {"Channel", std::to_string(b.m_channel)},
                             {"AlarmType", std::to_string(b.m_alarmType)}};
       })},
      {VPSDK_CMD_ADJUST_TIME, Row<AdjustTimeMsg>("AdjustTime", [](AdjustTimeMsg& b) {
         // The time goes out as the text the caller gave; its format is not checked here.
         return OptionParams{{"DevId", b.m_deviceId}, {"Time", b.m_time}};
       })},
      {VPSDK_CMD_GET_DEVICE_STATUS_INFO, Row<GetDeviceStatusInfoExMsg>("DeviceStatusInfo", [](GetDeviceStatusInfoExMsg& b) {
         return DeviceAndSn(b, b.m_serialNumber);
       })},
      {VPSDK_CMD_GET_DEVICE_INFO, Row<GetDeviceInfoExMsg>("DeviceInfo", [](GetDeviceInfoExMsg& b) {
         return DeviceAndSn(b, b.m_serialNumber);
       })},
      {VPSDK_CMD_START_MANUAL_RECORD, Row<StartManualRecordMsg>("DeviceManuRecord", [](StartManualRecordMsg& b) {
         return DeviceAndSn(b, b.m_serialNumber);
       })},
      {VPSDK_CMD_STOP_MANUAL_RECORD, Row<StopManualRecordMsg>("StopManuRecord", [](StopManualRecordMsg& b) {
         return DeviceAndSn(b, b.m_serialNumber);
       })},
      {VPSDK_CMD_DEVICE_RECOVERY, Row<DeviceRecoveryMsg>("DeviceRecovery", [](DeviceRecoveryMsg& b) {
         return Recovery(b, "RecoveryType");
       })},
      {VPSDK_CMD_STOP_RECOVERY,
       Row<StopRecoveryMsg>("StopRecovery", [](StopRecoveryMsg& b) { return Recovery(b, "RecoveryType"); })},
      {VPSDK_CMD_DEVICE_ALARM_RESET,
       Row<DeviceAlarmResetMsg>("DeviceAlarmReset", [](DeviceAlarmResetMsg& b) { return Recovery(b, "ResetType"); })},
      {VPSDK_CMD_DEVICE_REBOOT,
       Row<DeviceRebootMsg>("DeviceReboot", [](DeviceRebootMsg& b) { return DeviceAndSn(b, b.m_serialNumber); })},
  };
  return routes;
}

namespace {

// The whole-body notices of the configuration kinds: the device id, then the
// reply's body text.
template <class Notice>
VPSDKMessagePtr WholeBodyNotice(uint32_t type, const OptionView& o, const std::string& bodyText) {
  // Lays the record out as 64 bytes of device id followed by the text. The three notice types
  // share this layout, so one template serves them, and the record of each has to be larger than
  // 64 bytes.
  VPSDKMessagePtr notice = NewMessage(type);
  auto* b = notice->Body<Notice>();
  if (b == nullptr) return nullptr;
  const std::string text = bodyText.substr(0, kWholeBodyText);
  auto* record = reinterpret_cast<char*>(b->m_reply.data());
  BoundedCopy(record, kDeviceText + 1, o.Text("DevId", kDeviceText).c_str());
  // The text is limited twice: by the cut above and by what the record has left after the 64 bytes
  // of device id, whichever is smaller.
  BoundedCopy(record + kDeviceText + 1, static_cast<int>(b->m_reply.size() - kDeviceText - 1), text.c_str());
  return notice;
}

// Chooses the notice by the command the reply repeats, not by a waiting request, so a reply can be
// turned into a notice with no request at hand. Null means a command of another kind, or a notice
// whose body could not be had.
VPSDKMessagePtr ConfigNotice(const OptionView& o, const std::string& bodyText) {
  if (o.command == "SoftGet") {
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_DEV_VERSION_INFO);
    auto* b = notice->Body<DevVersionInfoMsg>();
    if (b == nullptr) return nullptr;
    // The texts land at offsets 0, 64, 192 and 320, and the record is used up to byte 448. A
    // receiver reads them by these offsets, so the order and widths are fixed.
    FillRecord(reinterpret_cast<char*>(b->m_reply), {{o.Text("DevId", kDeviceText), kDeviceText + 1},
                                                     {o.Text("SoftVersion", kVersionText), kVersionText + 1},
                                                     {o.Text("Temperature", kVersionText), kVersionText + 1},
                                                     {o.Text("Electric", kVersionText), kVersionText + 1}});
    return notice;
  }
  if (o.command == "DiskGet") return WholeBodyNotice<DevHardDiskInfoMsg>(VPSDK_CMD_DEV_HARD_DISK_INFO, o, bodyText);
  if (o.command == "EncodeGet") {
    return WholeBodyNotice<DevStreamConfigInfoMsg>(VPSDK_CMD_DEV_STREAM_CONFIG_INFO, o, bodyText);
  }
  if (o.command == "SnapGet") {
    return WholeBodyNotice<DevSnapPicConfigInfoMsg>(VPSDK_CMD_DEV_SNAP_PIC_CONFIG_INFO, o, bodyText);
  }
  // No row of the request table asks for this command.
  if (o.command == "AutoCheckInfo") {
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_DEV_AUTO_CHECK_INFO);
    auto* b = notice->Body<DevAutoCheckInfoMsg>();
    if (b == nullptr) return nullptr;
    BoundedCopy(b->m_deviceId, o.Text("DevId", kDeviceText).c_str());
    // The text is a string member here, so only the cut limits its length.
    b->m_checkInfo = bodyText.substr(0, kWholeBodyText);
    return notice;
  }
  return nullptr;
}

// The texts of a reply into a record of fixed-width texts, by parameter name.
using TextSlot = std::pair<const char*, std::pair<char*, size_t>>;

// Slot lengths leave out the terminating zero, and 1 is added for the copy; the widths given to
// FillRecord already include it. Mixing the two up loses a character or writes one byte too many.
void FillSlots(const OptionView& o, std::initializer_list<TextSlot> slots) {
  for (const auto& [name, slot] : slots) {
    BoundedCopy(slot.first, static_cast<int>(slot.second + 1), o.Text(name, slot.second).c_str());
  }
}

// True when the reply carries every parameter its caller is handed and
// must have, as the central server's device replies must: a device's alarm
// slots, and the encoder and recording states the central replies need not
// carry either, may be left out (read as empty), and so may the serial
// number a device without one does not send.
bool HasAll(const OptionView& o, std::initializer_list<const char*> names) {
  return std::all_of(names.begin(), names.end(), [&o](const char* name) { return o.has(name); });
}

// Recognises the reply by its command, then asks whether the waiting message is of the matching
// kind. The required parameters are tested before the first write, so an unreadable reply leaves
// the request's record as it was.
DeviceOptionUse FillWaiting(const OptionView& o, VPSDKCBMessage* waiting) {
  if (o.command == "DeviceStatusInfo") {
    auto* b = dynamic_cast<GetDeviceStatusInfoMsg*>(waiting);
    // The command is known but there is nothing to fill, either because no request waits or
    // because it is of another kind. It counts as read, so the reply is not tried as a
    // configuration notice.
    if (b == nullptr) return DeviceOptionUse::kRead;
    if (!HasAll(o, {"AlarmNum", "Record", "Status", "DevId", "Online", "DeviceTime"})) {
      return DeviceOptionUse::kUnreadable;
    }
    // DeviceTime is the one slot of 63 characters; the others take 31, and longer texts are cut.
    auto& r = b->m_status;
    // The encoder state has no text of its own: it goes into the leading area.
    FillSlots(o, {{"AlarmNum", {r.alarmNum, kShortText}}, {"Record", {r.record, kShortText}},
                  {"Status", {r.status, kShortText}}, {"DevId", {r.devId, kShortText}},
                  {"Online", {r.online, kShortText}}, {"AlarmId1", {r.alarmId1, kShortText}},
                  {"AlarmStatus1", {r.alarmStatus1, kShortText}}, {"AlarmId2", {r.alarmId2, kShortText}},
                  {"AlarmStatus2", {r.alarmStatus2, kShortText}},
                  {"Encode", {reinterpret_cast<char*>(r.lead), kShortText}},
                  {"DeviceTime", {r.deviceTime, kDeviceText}}});
    return DeviceOptionUse::kRead;
  }
  if (o.command == "DeviceInfo") {
    auto* b = dynamic_cast<GetDeviceInfoMsg*>(waiting);
    if (b == nullptr) return DeviceOptionUse::kRead;
    // A device without a serial number leaves it out: its empty number is
    // the device's own answer, not a reply cut short.
    if (!HasAll(o, {"DevId", "DevType", "Manu", "Model", "Firmware", "MaxCamera", "MaxAlarm", "DiskNum", "DiskTotal",
                   "DiskUsed", "DiskRemained"})) {
      return DeviceOptionUse::kUnreadable;
    }
    // SN, Encode and Record are filled although the test above does not ask for them.
    auto& r = b->m_info;
    FillSlots(o, {{"SN", {r.sn, kShortText}}, {"DevId", {r.devId, kShortText}},
                  {"DevType", {r.devType, kShortText}}, {"Manu", {r.manu, kShortText}},
                  {"Model", {r.model, kShortText}}, {"Firmware", {r.firmware, kShortText}},
                  {"MaxCamera", {r.maxCamera, kShortText}}, {"MaxAlarm", {r.maxAlarm, kShortText}},
                  {"DiskNum", {r.diskNum, kShortText}}, {"DiskTotal", {r.diskTotal, kShortText}},
                  {"DiskUsed", {r.diskUsed, kShortText}}, {"DiskRemained", {r.diskRemained, kShortText}},
                  {"Encode", {r.encode, kShortText}}, {"Record", {r.record, kShortText}}});
    return DeviceOptionUse::kRead;
  }
  if (o.command == "HDIPCDeviceInfo") {
    auto* b = dynamic_cast<HDDevInfoMsg*>(waiting);
    if (b == nullptr) return DeviceOptionUse::kRead;
    if (!HasAll(o, {"devName", "devType", "firmware", "maxCamera", "manu", "resultFlag"})) {
      return DeviceOptionUse::kUnreadable;
    }
    // The texts start at offsets 0, 256, 320, 576, 640 and 896, and the record must hold 960
    // bytes. A text that is added or reordered shifts those behind it.
    FillRecord(b->m_reply, {{o.Text("devName", kLongText), kLongText + 1},
                            {o.Text("devType", kDeviceText), kDeviceText + 1},
                            {o.Text("firmware", kLongText), kLongText + 1},
                            {o.Text("maxCamera", kDeviceText), kDeviceText + 1},
                            {o.Text("manu", kLongText), kLongText + 1},
                            {o.Text("resultFlag", kDeviceText), kDeviceText + 1}});
    return DeviceOptionUse::kRead;
  }
  if (o.command == "HDIPCDeviceStatus") {
    auto* b = dynamic_cast<HDDevStatusMsg*>(waiting);
    if (b == nullptr) return DeviceOptionUse::kRead;
    if (!HasAll(o, {"devName", "bonLine", "bworkNormal", "brecordNormal", "workTime", "unnormalReason",
                   "resultFlag"})) {
      return DeviceOptionUse::kUnreadable;
    }
    // The texts start at offsets 0, 256, 320, 384, 448, 704 and 960, and the record must hold
    // 1,024 bytes.
    FillRecord(b->m_reply, {{o.Text("devName", kLongText), kLongText + 1},
                            {o.Text("bonLine", kDeviceText), kDeviceText + 1},
                            {o.Text("bworkNormal", kDeviceText), kDeviceText + 1},
                            {o.Text("brecordNormal", kDeviceText), kDeviceText + 1},
                            {o.Text("workTime", kLongText), kLongText + 1},
                            {o.Text("unnormalReason", kLongText), kLongText + 1},
                            {o.Text("resultFlag", kDeviceText), kDeviceText + 1}});
    return DeviceOptionUse::kRead;
  }
  // Tells OnDeviceOptionReply to try the configuration notices next.
  return DeviceOptionUse::kNotADeviceRow;
}

}  // namespace

// Tries the replies that fill a waiting request first and those that become notices second. A
// configuration reply is posted and reported as read without touching waiting, so finishing that
// request is the caller's part.
DeviceOptionUse OnDeviceOptionReply(const OptionView& reply, const std::string& bodyText, VPSDKCBMessage* waiting,
                                    const std::function<void(VPSDKMessage*)>& post) {
  if (const DeviceOptionUse use = FillWaiting(reply, waiting); use != DeviceOptionUse::kNotADeviceRow) return use;
  VPSDKMessagePtr notice = ConfigNotice(reply, bodyText);
  // An unknown command and a notice without its body look alike here; in both cases the caller is
  // told that the reply was not taken.
  if (!notice) return DeviceOptionUse::kNotADeviceRow;
  // The notice is held by a local reference that ends on return, so a receiver that works with it
  // later must hold its own.
  post(notice.get());
  return DeviceOptionUse::kRead;
}

}  // namespace VPSdk
