/*
 * Checks the process-wide telephony info in its two forms: the system one, which reports no radio
 * and no carrier, and a scripted one whose radio changes are announced through the default
 * notification centre. Each test installs the instance it needs first and leaves null installed at
 * its end, so neither depends on the order they run in.
 */
#include "kit/device/Telephony.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"

namespace kit::device {
namespace {

TEST(Telephony, SystemInfoKnowsNoRadioAndIsTheDefault) {
  // Null brings back the system info, whatever was installed before.
  TelephonyNetworkInfo::setShared(nullptr);
  auto info = TelephonyNetworkInfo::shared();
  ASSERT_NE(dynamic_cast<SystemTelephonyNetworkInfo*>(info.get()), nullptr);
  EXPECT_FALSE(info->currentRadioAccessTechnology().has_value());
  EXPECT_FALSE(info->subscriberCellularProvider().has_value());
}

TEST(Telephony, ScriptedInfoAnnouncesOnlyRealTechnologyChanges) {
  auto scripted = std::make_shared<ScriptedTelephonyNetworkInfo>();
  TelephonyNetworkInfo::setShared(scripted);
  std::vector<std::string> seen;
  auto token = NotificationCenter::defaultCenter().observe(kRadioAccessTechnologyDidChange, [&](const Notification&) {
    // Reads the value back through shared(), so the new technology must be stored before the
    // notification is posted; a lost radio is recorded as "-".
    seen.push_back(TelephonyNetworkInfo::shared()->currentRadioAccessTechnology().value_or("-"));
  });

  scripted->setCurrentRadioAccessTechnology(CTRadioAccessTechnologyLTE);
  scripted->setCurrentRadioAccessTechnology(CTRadioAccessTechnologyLTE);  // unchanged: silent
  scripted->setCurrentRadioAccessTechnology(CTRadioAccessTechnologyEdge);
  scripted->setCurrentRadioAccessTechnology(std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::string>{CTRadioAccessTechnologyLTE, CTRadioAccessTechnologyEdge, "-"}));

  scripted->setSubscriberCellularProvider(Carrier{"中国移动", "460", "00"});
  ASSERT_TRUE(TelephonyNetworkInfo::shared()->subscriberCellularProvider());
  EXPECT_EQ(TelephonyNetworkInfo::shared()->subscriberCellularProvider()->carrierName, "中国移动");
  TelephonyNetworkInfo::setShared(nullptr);
}

}  // namespace
}  // namespace kit::device
