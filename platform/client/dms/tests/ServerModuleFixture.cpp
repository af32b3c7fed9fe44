#include "platform/client/dms/tests/ServerModuleFixture.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/tree/DGroupParser.h"

namespace VPSdk::server_test {

using cms_test::Describe;
using cms_test::Describer;

// The table is built on the first call and lives until the program ends, so the reference handed
// to EventLog stays valid for each test. A row squeezes one body type into a number and a text
// joined with "|"; tests compare that text whole, so changing the order of its parts changes what
// they must expect.
const std::vector<Describer>& ServerDescribers() {
  static const std::vector<Describer> rows = {
      Describe<ADSCommStatusMsg>([](const ADSCommStatusMsg& b, Event& e) {
        e.value = b.m_status;
        e.text = b.m_serverId;
      }),
      Describe<ADSTransferAlarmMsg>([](const ADSTransferAlarmMsg& b, Event& e) {
        e.value = b.m_alarmType;
        e.text = std::string(b.m_transferDeviceId) + "|" + b.m_transferUserName + "|" + b.m_alarmId;
      }),
      Describe<ADSReportAlarmMsg>([](const ADSReportAlarmMsg& b, Event& e) {
        e.value = b.m_alarmType;
        e.text = std::string(b.m_cameraId) + "|" + std::to_string(b.m_subValue2) + "|" +
                 std::to_string(b.m_subValue1) + "|" + b.m_alarmId;
      }),
      Describe<NewADSReportAlarmMsg>([](const NewADSReportAlarmMsg& b, Event& e) {
        e.value = b.m_alarmType;
        e.text = std::string(b.m_deviceId) + "|" + std::to_string(b.m_channel) + "|" +
                 std::to_string(b.m_subValue2) + "|" + std::to_string(b.m_subValue1);
      }),
      Describe<DisConnectToDmsMsg>([](const DisConnectToDmsMsg& b, Event& e) { e.text = b.m_serverId; }),
      Describe<PtzNotifyMsg>([](const PtzNotifyMsg& b, Event& e) {
        // Two numbers share one value: message type 2 with level 5 gives 2005. They can be told
        // apart as long as the level stays within 0 to 999.
        e.value = b.m_msgType * 1000 + b.m_level;
        e.text = std::string(b.m_clientName) + "|" + b.m_notifyId + "|" + std::to_string(b.m_channelNo);
      }),
      Describe<DevStatusNotifyMsg>([](const DevStatusNotifyMsg& b, Event& e) {
        e.value = b.m_status;
        e.text = b.m_deviceId;
      }),
      Describe<ChnlStatusNotifyMsg>([](const ChnlStatusNotifyMsg& b, Event& e) {
        e.value = b.m_status;
        e.text = b.m_channelId;
      }),
      Describe<ChannelViewInfoReport>([](const ChannelViewInfoReport& b, Event& e) {
        e.value = b.m_distance;
        e.text = std::string(b.m_channelId) + "|" + std::to_string(b.m_viewAngle) + "|" +
                 std::to_string(b.m_viewAzimuth);
      }),
      Describe<QueryAlarmOutModleMsg>([](const QueryAlarmOutModleMsg& b, Event& e) {
        e.value = b.m_mode;
        e.text = std::string(b.m_deviceId) + "|" + std::to_string(b.m_outputValue) + "|" +
                 std::to_string(b.m_broadCast);
      }),
      Describe<PtzSitAlarmInfoMsg>([](const PtzSitAlarmInfoMsg& b, Event& e) {
        e.value = b.m_channelNo;
        e.text = std::string(b.m_deviceId);
        // The order of this list is the order in the text. The braces deduce one element type, so
        // a field of another integer type cannot be added without a cast.
        for (int32_t v : {b.m_nPTZPan, b.m_nPTZTilt, b.m_nPTZZoom, b.m_bState, b.m_bAction, b.m_bFocusState,
                          b.m_bEffectiveInTimeSection, b.m_nPtzActionID, b.m_dwPresetID, b.m_bZoomState}) {
          e.text += "|" + std::to_string(v);
        }
        // std::to_string writes a floating-point number with six decimals, so 1.5 is expected as
        // "1.500000".
        e.text += "|" + std::to_string(b.m_fFocusPosition);
      }),
      Describe<AlarmInReportMsg>([](const AlarmInReportMsg& b, Event& e) {
        e.value = b.m_enabled;
        e.text = b.m_channelId;
      }),
      Describe<PtzCtrlOutResultMsg>([](const PtzCtrlOutResultMsg& b, Event& e) { e.text = b.m_channelId; }),
      Describe<ControlAlarmHostMsg>([](const ControlAlarmHostMsg& b, Event& e) {
        e.value = b.m_value;
        e.text = std::string(b.m_deviceId) + "|" + std::to_string(b.m_channel) + "|" + std::to_string(b.m_controlType);
      }),
      Describe<ReportAlarmHostStatusMsg>([](const ReportAlarmHostStatusMsg& b, Event& e) {
        e.value = b.m_value64;
        e.text = std::string(b.m_hostId) + "|" + std::to_string(b.m_value) + "|" + std::to_string(b.m_status) + "|" +
                 std::to_string(b.m_value2);
      }),
      Describe<ADSPeccancyAlarmMsg>([](const ADSPeccancyAlarmMsg& b, Event& e) {
        e.value = b.m_alarmTime;
        e.text = std::string(b.m_violationId) + "|" + std::to_string(b.m_alarmType) + "|" + b.m_driverId + "|" +
                 std::to_string(b.m_currentSpeed) + "/" + std::to_string(b.m_limitSpeed) + "|" + b.m_latitude + "|" +
                 b.m_alarmId;
      }),
      Describe<ConfirmAlarmMsg>([](const ConfirmAlarmMsg& b, Event& e) {
        // The last decimal digit carries the dealing code: a time of 120 with code 3 gives 1203. A
        // code above 9 would run into the time.
        e.value = b.m_confTime * 10 + b.m_dealWith;
        e.text = std::string(b.m_confirmData->alarmId) + "|" + b.m_alarmType + "|" + b.m_dealMess + "|" + b.m_user +
                 "|" + b.m_memo + "|" + b.m_user2 + "|" + b.m_memo2 + "|" + b.m_dealMess2 + "|" + b.m_dealSubMess +
                 "|" + b.m_dealSubMess2;
      }),
      // The version record: device id (64), then three texts of 128.
      Describe<DevVersionInfoMsg>([](const DevVersionInfoMsg& b, Event& e) {
        // The offsets follow from the slot sizes: 64, then 64 + 128 = 192, then 192 + 128 = 320.
        // Each slot is read as a C string, so it needs a terminating zero inside its own width.
        const char* r = reinterpret_cast<const char*>(b.m_reply);
        e.text = std::string(r) + "|" + (r + 64) + "|" + (r + 192) + "|" + (r + 320);
      }),
      // The whole-body records: device id (64), then the body's text.
      Describe<DevHardDiskInfoMsg>([](const DevHardDiskInfoMsg& b, Event& e) {
        // Both parts are read up to their terminating zero, so the buffer must be longer than 64
        // bytes and its text terminated.
        const char* r = reinterpret_cast<const char*>(b.m_reply.data());
        e.text = std::string(r) + "|" + (r + 64);
      }),
      Describe<DevAutoCheckInfoMsg>([](const DevAutoCheckInfoMsg& b, Event& e) {
        e.text = std::string(b.m_deviceId) + "|" + b.m_checkInfo;
      }),
      // The power-environment reports: the device, the sub-type, the value or message, the time.
      Describe<AHostReportMsg>([](const AHostReportMsg& b, Event& e) {
        e.value = b.m_time;
        e.text = std::string(b.m_hostId) + "|" + std::to_string(b.m_values[0]) + "|" + std::to_string(b.m_values[1]);
      }),
      Describe<DCtrlReportMsg>([](const DCtrlReportMsg& b, Event& e) {
        e.value = b.m_time;
        e.text = std::string(b.m_deviceId) + "|" + std::to_string(b.m_subType) + "|" + std::to_string(b.m_value);
      }),
      Describe<PowerGridReportMsg>([](const PowerGridReportMsg& b, Event& e) {
        e.value = b.m_time;
        e.text = std::string(b.m_deviceId) + "|" + std::to_string(b.m_subType) + "|" + b.m_message;
      }),
      // A monitoring device's values: the device and kind, then each record's fields.
      Describe<McdDevDataReportMsg>([](const McdDevDataReportMsg& b, Event& e) {
        // The value is the record count, so a report without records shows as 0 with only the
        // device and kind in the text.
        e.value = static_cast<int64_t>(b.m_records.size());
        e.text = b.m_devId + "|" + std::to_string(b.m_devType);
        for (const McdDataRecord& r : b.m_records) {
          char val[64];
          // "%g" drops trailing zeros, so 21.5 reads "21.5" where std::to_string would give
          // "21.500000". It keeps six significant digits, which fits the buffer easily.
          std::snprintf(val, sizeof val, "%g", r.val);
          e.text += std::string("|") + r.id + "," + r.time + "," + std::to_string(r.isAlarm) + "," +
                    std::to_string(r.aType) + "," + std::to_string(r.level) + "," + val + "," + r.unit + "," +
                    r.desc;
        }
      }),
      Describe<PecDevStatusNotifyMsg>([](const PecDevStatusNotifyMsg& b, Event& e) {
        e.value = b.m_status;
        e.text = b.m_deviceId;
      }),
      Describe<GetBurnStatusNotifyMsg>([](const GetBurnStatusNotifyMsg& b, Event& e) {
        // The fourth number becomes the value; the three before it end the text.
        e.value = b.m_values[3];
        e.text = std::string(b.m_status1) + "|" + b.m_status2 + "|" + b.m_status3 + "|" +
                 std::to_string(b.m_values[0]) + "|" + std::to_string(b.m_values[1]) + "|" +
                 std::to_string(b.m_values[2]);
      }),
  };
  return rows;
}

// Writes the devices with their units and channels. Ids go into the attributes unescaped, so they
// must hold no quotes or XML markup. A type of 1 comes out as 65536 + 1 = 65537.
std::string DeviceTreeXml(const std::vector<TreeDevice>& devices) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Organization>\n<Devices>\n";
  for (const TreeDevice& d : devices) {
    // The tree's type text: the family (1) in the high 16 bits, the number below.
    xml += "<Device id=\"" + d.id + "\" type=\"" + std::to_string((1 << 16) + d.type) + "\" name=\"Camera " + d.id +
           "\" status=\"" + std::to_string(d.status) + "\">\n<UnitNodes type=\"1\" index=\"0\" channelnum=\"" +
           std::to_string(d.channels) + "\">\n";
    // A channel id is device, unit type, unit index and channel number joined with "$": channel 2
    // of device "1000" is "1000$1$0$2", and its serial is "SN1000-2".
    for (int32_t c = 1; c <= d.channels; ++c) {
      const std::string n = std::to_string(c);
      xml += "<Channel id=\"" + d.id + "$1$0$" + n + "\" name=\"Channel " + n + "\" status=\"1\" channelSN=\"SN" +
             d.id + "-" + n + "\" />\n";
    }
    xml += "</UnitNodes>\n";
    // The encoder unit above is written even with no channels, but an alarm-input unit appears
    // only when the device has inputs. Its channels are numbered from 1 again; the 3 in the id
    // keeps them apart from the encoder's.
    if (d.alarmInputs > 0) {
      xml += "<UnitNodes type=\"3\" index=\"0\" channelnum=\"" + std::to_string(d.alarmInputs) + "\">\n";
      for (int32_t c = 1; c <= d.alarmInputs; ++c) {
        xml += "<Channel id=\"" + d.id + "$3$0$" + std::to_string(c) + "\" name=\"Input\" status=\"1\" />\n";
      }
      xml += "</UnitNodes>\n";
    }
    // Doors follow the same pattern under unit type 7, so door 1 of device "1000" is "1000$7$0$1".
    if (d.doors > 0) {
      xml += "<UnitNodes type=\"7\" index=\"0\" channelnum=\"" + std::to_string(d.doors) + "\">\n";
      for (int32_t c = 1; c <= d.doors; ++c) {
        xml += "<Channel id=\"" + d.id + "$7$0$" + std::to_string(c) + "\" name=\"Door\" status=\"1\" />\n";
      }
      xml += "</UnitNodes>\n";
    }
    xml += "</Device>\n";
  }
  return xml + "</Devices>\n</Organization>\n";
}

// Puts the devices under a single root department by id alone; their names, units and channels
// come from DeviceTreeXml. StartStage loads both texts into the same parser, so the ids must
// agree, which they do when both are given the same list.
std::string OrgTreeXml(const std::vector<TreeDevice>& devices) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Organization>\n"
                    "<Department coding=\"001\" name=\"root\" modifytime=\"2026-01-02 10:00:00\">\n";
  for (const TreeDevice& d : devices) xml += "<Device id=\"" + d.id + "\" />\n";
  return xml + "</Department>\n</Organization>\n";
}

// Undoes the stage in an order that keeps users ahead of what they use. An assertion may have
// stopped StartStage halfway, so the recorder and the entity are checked before they are touched.
void ServerModuleTest::TearDown() {
  // Modules were made with a raw pointer to the entity and with its net engine, so they are
  // stopped and released while both still exist.
  for (VPSDKModulePtr& m : modules_) m->StopMdl();
  modules_.clear();
  if (recorder_) recorder_->Stop();
  recorder_ = nullptr;
  if (entity_) {
    entity_->UnInit();
    entity_.reset();
  }
  // The clock was put in place before the entity was made, so it is taken away only after the
  // entity is gone. The server goes last, so the modules and the entity can still reach it while
  // they shut down.
  scope_.reset();
  server_.reset();
}

// Each step is asserted, and an assertion leaves only this function. A caller that goes on to use
// entity_ or server_ must therefore check HasFatalFailure first, as StartListed and StartCentral
// do.
void ServerModuleTest::StartStage(const std::string& script, const std::vector<std::string>& args,
                                  const std::vector<TreeDevice>& devices) {
  // The stand-in knows what the platform knows: a device server the tree's
  // devices and their channels, an alarm server the module's user.
  std::vector<std::string> all = args;
  // Looks only at what the caller passed, so a test that gives the option itself replaces the
  // derived list. The match is on the whole argument: "--devices=x" would not count.
  const auto told = [&](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
  if (script.find("dms_server") != std::string::npos && !told("--devices")) {
    std::string managed;
    // Devices are separated by spaces and channels by slashes: "1000" with two channels and "1001"
    // with one give "1000:1/2 1001:1". A device without channels leaves just "1000:".
    for (const TreeDevice& d : devices) {
      managed += (managed.empty() ? "" : " ") + d.id + ":";
      for (int32_t c = 1; c <= d.channels; ++c) managed += (c > 1 ? "/" : "") + std::to_string(c);
    }
    all.insert(all.end(), {"--devices", managed});
  } else if (script.find("ads_server") != std::string::npos && !told("--users")) {
    // The same id is handed to the maker in MakeStartedModule, so the user the server knows is the
    // one the module is made with.
    all.insert(all.end(), {"--users", std::to_string(kClientId)});
  }
  server_ = std::make_unique<::cms_test::CmsStandIn>(all, script);
  ASSERT_TRUE(server_->started());
  // Must come before the entity, so that the entity is constructed and initialised with the
  // virtual clock already in place.
  scope_ = std::make_unique<dsl::ScopedClock>(&clock_);
  entity_ = std::make_unique<VPSDKEntityImpl>(config_);
  ASSERT_EQ(0, entity_->Init());
  DGP::DGroupParser* tree = ParserOf(entity_->GetMainTree());
  ASSERT_NE(nullptr, tree);
  // The loads take a pointer and a length, so the texts are kept in named strings that outlive the
  // calls.
  const std::string org = OrgTreeXml(devices);
  const std::string devs = DeviceTreeXml(devices);
  // The organisation goes in first, then the device details for the ids it lists.
  ASSERT_EQ(0, tree->LoadXml(org.data(), org.size(), 0));
  ASSERT_EQ(0, tree->LoadXml(devs.data(), devs.size(), 0));
  std::vector<int32_t> interfaces;
  // Both ends are included, and the walk relies on the interface numbers running without gaps that
  // ListenTo could not take. An interface numbered past the last constant would go unheard.
  for (int32_t number = VPSDK_INTERFACE_GENERAL; number <= VPSDK_INTERFACE_IVSPC_STAT; ++number) {
    interfaces.push_back(number);
  }
  ListenTo(entity_.get(), interfaces);
  recorder_ = dsl::MakeRef<Recorder>();
  ASSERT_EQ(0, recorder_->Start());
}

// The pointer returned is not owning: modules_ holds the module, so it is good until TearDown. A
// null result covers a failed stage as well as a module that never began serving.
VPSDKModule* ServerModuleTest::StartListed(const std::string& script, const std::vector<std::string>& args,
                                           const std::vector<TreeDevice>& devices, int32_t kind,
                                           const std::function<bool(VPSDKModule*)>& serving) {
  StartStage(script, args, devices);
  if (HasFatalFailure()) return nullptr;
  VPSDKModulePtr module = MakeStartedModule(kind);
  // The notice has no answer to wait for, so readiness is learned by asking serving until it
  // agrees or the wait gives up.
  TellServer(module.get(), 1, "srv1", {{"127.0.0.1", server_->port()}});
  if (!server_->waitFor([&] { return serving(module.get()); })) return nullptr;
  return module.get();
}

VPSDKModule* ServerModuleTest::StartCentral(const std::string& password, const std::vector<TreeDevice>& devices,
                                            const std::function<void()>& beforeLogin) {
  StartStage("tools/cms_server/cms_server.py", {"--user", kUserName, "--password", password}, devices);
  if (HasFatalFailure()) return nullptr;
  if (beforeLogin) beforeLogin();
  auto* general = dynamic_cast<VPSDKGeneral*>(entity_->GetInterface(VPSDK_INTERFACE_GENERAL));
  if (general == nullptr) return nullptr;
  const int32_t seq = general->Login("127.0.0.1", server_->port(), kUserName, password.c_str(), 1);
  // Other events may arrive first, so the login's own is picked by its sequence number and by a
  // command in the login range. A missing event and a non-zero result both end in null.
  const auto login = WaitEvent([seq](const Event& e) {
    return e.sequence == seq && e.type >= VPSDK_CMD_LOGIN && e.type <= VPSDK_CMD_LOGIN_ENCRYPTED;
  });
  if (!login || login->retVal != 0) return nullptr;
  // This module belongs to the entity and is not put in modules_, so TearDown does not stop it by
  // itself but leaves it to the entity's UnInit.
  return entity_->GetCMSClientMdl();
}

// Draws a fresh sequence number, posts with the recorder as the receiver and waits for the answer
// bearing that number. StartStage must have run, since the entity and the recorder are both used.
VPSDKMessagePtr ServerModuleTest::AskModule(VPSDKModule* module, int32_t type,
                                            const std::function<void(VPSDKCBMessage&)>& fill) {
  const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
  VPSDKCBMessage* body = msg->GetInnerMsg();
  // A type for which no body is made returns the same null as a request that got no answer.
  if (body == nullptr) return VPSDKMessagePtr();
  body->m_cmd = type;
  body->m_sequence = seq;
  // Runs after the command and sequence are set, so fill could overwrite them. It must leave
  // m_sequence alone, or the wait below looks for a number the request no longer carries.
  fill(*body);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(0, msg->Post(module, recorder_.get(), 0));
  return recorder_->WaitAnswer(seq);
}

// Needs the entity from StartStage. The id is set before Start so the module has it from the
// outset, and the copy kept in modules_ is what gets it stopped in TearDown.
VPSDKModulePtr ServerModuleTest::MakeStartedModule(int32_t kind) {
  VPSDKModulePtr module = MakeModule(kind, entity_.get(), entity_->GetNetEngine(), kClientId);
  module->SetServerId(kUserName);
  module->Start();
  modules_.push_back(module);
  return module;
}

// Posts without a receiver, so returning means only that the notice was queued or taken, not that
// the module has connected. All addresses travel in one notice, and an empty list is sent as such.
void ServerModuleTest::TellServer(VPSDKModule* module, int32_t kind, const std::string& serverId,
                                  const std::vector<std::pair<std::string, int32_t>>& addresses) {
  VPSDKMessagePtr change = NewMessage(VPSDK_CMD_SEVER_CHANGE_NOTIFY);
  auto* body = change->Body<SeverChangeNotifyMsg>();
  ASSERT_NE(nullptr, body);
  body->m_changeType = kind;
  for (const auto& [host, port] : addresses) {
    ServerAddress a;
    BoundedCopy(a.addr, host.c_str());
    a.port = port;
    body->m_addresses.push_back(a);
  }
  BoundedCopy(body->m_serverId, serverId.c_str());
  ASSERT_EQ(0, change->Post(module, nullptr, 0));
}

int32_t ClosedLoopbackPort() {
  // Bind a port and close it again: nothing listens there afterwards.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0, which asks the system to choose a free one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int32_t port = 0;
  // getsockname writes the chosen port back into addr in network byte order. Port 40000 is 0x9C40,
  // which a little-endian machine would read as 16540 without ntohs. If either call fails the
  // result stays 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

void ServerModuleTest::ExpectSentOnce(const std::string& operation, const std::function<VPSDKMessagePtr()>& send,
                                      const std::vector<std::pair<std::string, std::string>>& fields) {
  // The count serves twice: with 3 lines before, there must be exactly 4 afterwards, and the new
  // one is at index 3. The journal is read as soon as the answer is in, so this suits operations
  // the server writes down before it answers.
  const size_t before = server_->linesOf(operation).size();
  VPSDKMessagePtr answer = send();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  ASSERT_EQ(before + 1, server_->linesOf(operation).size());
  for (const auto& [key, value] : fields) EXPECT_EQ(value, Field(operation, before, key)) << key;
}

void ServerModuleTest::ExpectFitCases(const std::vector<FitCase>& cases) {
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected fields choose the branch, so a case that should be sent must name at least one,
    // or it is judged as a refusal. A fatal failure inside ExpectSentOnce ends that case only; the
    // loop goes on.
    if (!c.sent.empty()) {
      ExpectSentOnce(c.operation, c.send, c.sent);
      continue;
    }
    // A refusal shows in two ways: the answer's code and a journal count that has not moved.
    const size_t before = server_->linesOf(c.operation).size();
    const VPSDKMessagePtr answer = c.send();
    ASSERT_TRUE(answer);
    EXPECT_EQ(kValueDoesNotFit, answer->GetInnerMsg()->m_retVal);
    EXPECT_EQ(before, server_->linesOf(c.operation).size()) << "nothing was sent";
  }
}

namespace {

// What the server reads of a value the field takes, or none when the field
// cannot take it.
std::optional<std::string> HeldText(const FieldBound& f, int64_t v) {
  // The rule plays no part for this width: 127 gives "127", while 128 and -1 give none.
  if (f.wire == Wire::kI8) return v >= 0 && v <= INT8_MAX ? std::optional<std::string>(std::to_string(v)) : std::nullopt;
  const int bits = f.wire == Wire::kU8 ? 8 : f.wire == Wire::kU32 ? 32 : 64;
  // Shifting a 64-bit number by 64 is undefined, so the full mask is written out. For 8 bits it is
  // 256 - 1 = 255.
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  // The server reads unsigned, so -1 shows as 255 in 8 bits and as 4294967295 in 32.
  if (f.rule == Rule::kAllOnes && v == -1) return std::to_string(mask);
  // With 8 bits, kBits takes -128 to 255 and the other rules 0 to 255. The upper comparison is
  // skipped for 64 bits because the mask turned into int64_t is -1, which would rule out each
  // value from 0 up.
  const bool held = f.rule == Rule::kBits ? (v >= -(int64_t{1} << (bits - 1)) && (bits == 64 || v <= int64_t(mask)))
                                          : (v >= 0 && (bits == 64 || v <= int64_t(mask)));
  if (!held) return std::nullopt;
  // Masking gives the unsigned reading of a negative number: -2 in 8 bits is "254".
  return std::to_string(static_cast<uint64_t>(v) & mask);
}

}  // namespace

// Derives the values worth trying from the two widths, then sends each and compares the journal
// with what HeldText, or the field's own held, says the server should read.
void ServerModuleTest::ExpectFieldBounds(const std::vector<FieldBound>& fields) {
  for (const FieldBound& f : fields) {
    const int64_t callerMin = f.caller == Caller::kI32 ? INT32_MIN : f.caller == Caller::kI64 ? INT64_MIN : 0;
    const int64_t callerMax = f.caller == Caller::kU8    ? 255
                              : f.caller == Caller::kI32 ? INT32_MAX
                              : f.caller == Caller::kU32 ? int64_t{UINT32_MAX}
                                                         : INT64_MAX;
    // Values travel through the test as int64_t, so a 64-bit field is tried up to INT64_MAX and
    // not to its unsigned top.
    const int64_t fieldMax = f.wire == Wire::kI8    ? INT8_MAX
                             : f.wire == Wire::kU8  ? UINT8_MAX
                             : f.wire == Wire::kU32 ? int64_t{UINT32_MAX}
                                                    : INT64_MAX;
    // A 32-bit signed caller on an 8-bit field ends up with INT32_MIN, -1, 0, 255 and 256; an
    // 8-bit caller on a 32-bit field with just 0 and 255.
    std::vector<int64_t> values = {0, std::min(fieldMax, callerMax), -1, callerMin};
    // The condition also keeps the addition from overflowing, since a field maximum of INT64_MAX
    // is never below the caller's.
    if (fieldMax < callerMax) values.push_back(fieldMax + 1);
    // Values the caller's type cannot hold are dropped, such as -1 for an unsigned caller; sending
    // them would test the conversion and not the field.
    std::erase_if(values, [&](int64_t v) { return v < callerMin || v > callerMax; });
    std::sort(values.begin(), values.end());
    // std::unique removes only neighbours, hence the sort. An unsigned caller has 0 twice, as the
    // plain zero and as its minimum.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (int64_t v : values) {
      SCOPED_TRACE(f.what + " = " + std::to_string(v));
      const std::optional<std::string> text = f.held ? f.held(v) : HeldText(f, v);
      // Taken before the send, so it is also the index of the line this value should produce.
      const size_t before = server_->linesOf(f.operation).size();
      const std::optional<int32_t> answer = f.send(v);
      if (f.notice) {
        // Unanswered: a refused value is followed by a 0 the field holds,
        // which the module hands on after it, so the next line is the 0's.
        if (!text) f.send(0);
        ASSERT_TRUE(WaitJournalCount(f.operation, before + 1)) << "sent";
        EXPECT_EQ(text ? *text : "0", Field(f.operation, before, f.key)) << f.key;
        continue;
      }
      ASSERT_TRUE(answer) << "answered";
      if (!text) {
        EXPECT_EQ(kValueDoesNotFit, *answer);
        EXPECT_EQ(before, server_->linesOf(f.operation).size()) << "nothing was sent";
        continue;
      }
      // Only the refusal code is ruled out: the server may turn the value down for reasons of its
      // own, and the line in its journal still proves what was sent.
      EXPECT_NE(kValueDoesNotFit, *answer);
      ASSERT_TRUE(WaitJournalCount(f.operation, before + 1)) << "sent";
      EXPECT_EQ(*text, Field(f.operation, before, f.key)) << f.key;
    }
  }
}

// Waits for at least n lines, so a further line does not make it fail; false means the wait ran
// out.
bool ServerModuleTest::WaitJournalCount(const std::string& operation, size_t n) {
  return server_->waitFor([&] { return server_->linesOf(operation).size() >= n; });
}

// Trouble comes back as a marker such as "<no line>" instead of a failure, so the caller's
// comparison fails and prints what went wrong. The index counts from 0 among the lines of that
// operation.
std::string ServerModuleTest::Field(const std::string& operation, size_t index, const std::string& field) {
  const std::vector<std::string> lines = server_->linesOf(operation);
  if (index >= lines.size()) return "<no line>";
  // The body's fields only: a field may share its name with the line's own keys.
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const std::string& line = lines[index];
  if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) return "<bad line>";
  // Looking up a missing name yields a null value, so an absent field and one written as null both
  // read "<absent>".
  const Json::Value& v = value["fields"][field];
  if (v.isNull()) return "<absent>";
  // The styled text ends in a newline, which is cut off: the number 5 becomes "5", the same as the
  // string "5", so the check does not tell the two apart. An array or object spread over several
  // lines keeps only its first.
  return v.isString() ? v.asString() : v.toStyledString().substr(0, v.toStyledString().find('\n'));
}

}  // namespace VPSdk::server_test
