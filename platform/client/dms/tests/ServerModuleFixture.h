#pragma once
// The test stage of the device-management and alarm modules: a real SDK
// entity on the virtual clock with the central-management client's tree
// maker, a stand-in server on loopback (tools/dms_server or tools/ads_server)
// and every delivery of the callback module copied into an Event the tests
// wait for (with a time-out of real time). The module under test is made
// by its registered maker and told its server with a server-change notice,
// as the server manager does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DClock.h"

namespace VPSdk::server_test {

using cms_test::Event;
using cms_test::Recorder;
using ::cms_test::JournalField;

inline const char* const kUserName = "alice";
constexpr int32_t kClientId = 7;

// The device-management and alarm deliveries, described.
const std::vector<cms_test::Describer>& ServerDescribers();

// A device tree: devices with one encoder unit each, channels numbered from 1.
struct TreeDevice {
  std::string id;
  int32_t type = 1;
  int32_t status = 1;
  int32_t channels = 1;
  int32_t alarmInputs = 0;
  int32_t doors = 0;  // door-control channels, numbered from 1
};
// A loopback port nothing listens on.
int32_t ClosedLoopbackPort();
std::string DeviceTreeXml(const std::vector<TreeDevice>& devices);
std::string OrgTreeXml(const std::vector<TreeDevice>& devices);

// A caller's number on a request road and the field it goes out in: the
// field's width, the caller's, and how the field takes the value (as it
// holds it; with -1 as its every bit set; or as the bits of a number the
// platform handed out). send posts the request with the value in place and
// gives the answer's code (none when no answer came).
// A field whose own values differ (a -1 that means something else, a code
// the road maps) says through held what the server reads of a value, none
// when the value is refused. A notice has no answer of its own: only what
// the server read is judged. kI8 is a signed byte the platform reads
// unsigned (written as its sign extension): it carries 0 to 127 whole.
enum class Wire { kI8, kU8, kU32, kU64 };
enum class Caller { kU8, kI32, kU32, kI64 };
enum class Rule { kFits, kAllOnes, kBits };
struct FieldBound {
  std::string what;
  std::function<std::optional<int32_t>(int64_t)> send;
  std::string operation;
  std::string key;
  Wire wire;
  Caller caller;
  Rule rule = Rule::kFits;
  std::function<std::optional<std::string>(int64_t)> held = nullptr;
  bool notice = false;
};

class ServerModuleTest : public ::testing::Test, protected cms_test::EventLog {
 protected:
  ServerModuleTest() : EventLog(ServerDescribers()) {}
  void TearDown() override;

  // Starts the stand-in (script relative to the source tree) and an entity
  // whose main tree holds the devices. Call as ASSERT_NO_FATAL_FAILURE(...).
  void StartStage(const std::string& script, const std::vector<std::string>& args,
                  const std::vector<TreeDevice>& devices);
  // A module of the kind from its registered maker, named and started.
  VPSDKModulePtr MakeStartedModule(int32_t kind);
  // Tells the module a server: a change notice of the kind with addresses.
  void TellServer(VPSDKModule* module, int32_t kind, const std::string& serverId,
                  const std::vector<std::pair<std::string, int32_t>>& addresses);
  // A listed server's module of the kind (its stand-in started with args,
  // the tree holding devices), told the stand-in as "srv1" and serving once
  // serving says so; null when the stage did not come up.
  VPSDKModule* StartListed(const std::string& script, const std::vector<std::string>& args,
                           const std::vector<TreeDevice>& devices, int32_t kind,
                           const std::function<bool(VPSDKModule*)>& serving);
  // The entity's own central module, logged in (as kUserName with password)
  // to the central stand-in, the tree holding devices; null when it did not.
  // beforeLogin runs once the stand-in is up (to tell it its server lists).
  VPSDKModule* StartCentral(const std::string& password, const std::vector<TreeDevice>& devices,
                            const std::function<void()>& beforeLogin = nullptr);
  // Posts a request of the type to the module, its body filled by fill; the
  // answer (null: none came within the guard).
  VPSDKMessagePtr AskModule(VPSDKModule* module, int32_t type, const std::function<void(VPSDKCBMessage&)>& fill);

  // Sends a request through send, expects it answered 0 and one more journal
  // line of the operation, holding the fields (key, value).
  void ExpectSentOnce(const std::string& operation, const std::function<VPSDKMessagePtr()>& send,
                      const std::vector<std::pair<std::string, std::string>>& fields);

  // A request whose caller values all fit their fields (the fields the
  // server got, as ExpectSentOnce checks them), or one that carries a value
  // its field cannot hold (no fields: answered kValueDoesNotFit, nothing
  // reaches the server).
  struct FitCase {
    std::string what;
    std::function<VPSDKMessagePtr()> send;
    std::string operation;
    std::vector<std::pair<std::string, std::string>> sent;  // empty: refused unsent
  };
  void ExpectFitCases(const std::vector<FitCase>& cases);

  // Each field at its bounds: 0, its largest value (the caller's, when the
  // caller's is smaller), one past it, -1 and the caller's smallest (those
  // the caller's type holds). A value the field holds reaches the server as
  // it stands (whatever the server then answers); any other is answered
  // kValueDoesNotFit with nothing sent.
  void ExpectFieldBounds(const std::vector<FieldBound>& fields);

  bool WaitJournalCount(const std::string& operation, size_t n);
  // The fields of the nth journal line of an operation, as "key=value" pairs.
  std::string Field(const std::string& operation, size_t index, const std::string& field);

  dsl::VirtualClock clock_;
  std::unique_ptr<dsl::ScopedClock> scope_;
  std::unique_ptr<::cms_test::CmsStandIn> server_;
  PlatformConfig config_;
  std::unique_ptr<VPSDKEntityImpl> entity_;
  std::vector<VPSDKModulePtr> modules_;
  dsl::DRef<Recorder> recorder_;
};

}  // namespace VPSdk::server_test
