// Every PDU of the families declared as data through the stream reassembler:
// each one fed a byte at a time, and all of them back to back in random
// splits, comes out as exactly one message of its class that encodes to the
// same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/GoldenStreams.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/site/SiteMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;
using cfl::testing::addDefault;
using cfl::testing::expectEachByteByByteGivesOneMessage;
using cfl::testing::expectRandomSplitsComeOutInOrder;
using cfl::testing::Golden;

namespace {

std::vector<Golden> goldens() {
  std::vector<Golden> out;
#define CFL_STREAM_ROW(opcode, name, Request, Response) \
  addDefault<Request>(out, #name, false);               \
  addDefault<Response>(out, #name, false);
  CFL_AREA_OPERATIONS(CFL_STREAM_ROW)
  CFL_RESOURCE_OPERATIONS(CFL_STREAM_ROW)
  CFL_DEVICE_STATUS_OPERATIONS(CFL_STREAM_ROW)
  CFL_DEVICE_SETTING_OPERATIONS(CFL_STREAM_ROW)
  CFL_REGISTRATION_OPERATIONS(CFL_STREAM_ROW)
  CFL_WEB_POST_OPERATIONS(CFL_STREAM_ROW)
  CFL_RECORD_CONTROL_OPERATIONS(CFL_STREAM_ROW)
  CFL_RECORD_LOCK_OPERATIONS(CFL_STREAM_ROW)
  CFL_PLAYBACK_TALK_OPERATIONS(CFL_STREAM_ROW)
  CFL_STREAM_OPERATIONS(CFL_STREAM_ROW)
  CFL_PICTURE_OPERATIONS(CFL_STREAM_ROW)
  CFL_STORAGE_SERVER_OPERATIONS(CFL_STREAM_ROW)
  CFL_TAG_OPERATIONS(CFL_STREAM_ROW)
  CFL_RECORD_QUERY_OPERATIONS(CFL_STREAM_ROW)
  CFL_POINT_OPERATIONS(CFL_STREAM_ROW)
  CFL_MATRIX_OPERATIONS(CFL_STREAM_ROW)
  CFL_TV_WALL_CONFIG_OPERATIONS(CFL_STREAM_ROW)
  CFL_PTZ_EXTRA_OPERATIONS(CFL_STREAM_ROW)
  CFL_PTZ_LOCK_OPERATIONS(CFL_STREAM_ROW)
  CFL_ISCSI_OPERATIONS(CFL_STREAM_ROW)
  CFL_TRAFFIC_INFORMATION_OPERATIONS(CFL_STREAM_ROW)
  CFL_ALARM_TRANSFER_OPERATIONS(CFL_STREAM_ROW)
  CFL_CASE_OPERATIONS(CFL_STREAM_ROW)
  CFL_SITE_OPERATIONS(CFL_STREAM_ROW)
#undef CFL_STREAM_ROW
  // Bodies with content: a pushed notice carrying one record.
  InformationRecords one;
  one.layout = InformationLayout::A;
  one.a.resize(1);
  CFLCUNotifyInformationRequest notice;
  const std::string body = CFLCUNotifyInformationRequest::bodyText(156, 1, writeInformationRecords(one));
  std::memcpy(notice.getBody(), body.c_str(), body.size() + 1);
  notice.encode();
  out.push_back({"CUNotifyInformation+record", cfl::testing::wireOf(notice), &typeid(notice)});
  return out;
}

class FamilyStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GT(registerLiveOperations(), 0);
    ASSERT_GT(registerDevicesOperations(), 0);
    ASSERT_GT(registerRecordingOperations(), 0);
    ASSERT_GT(registerTrafficOperations(), 0);
    ASSERT_GT(registerAlarmOperations(), 0);
    ASSERT_GT(registerCaseOperations(), 0);
    ASSERT_GT(registerSiteOperations(), 0);
  }
};

}  // namespace

TEST_F(FamilyStreams, EveryPduByteByByteGivesOneMessage) {
  const std::vector<Golden> all = goldens();
  ASSERT_GT(all.size(), 200u);
  expectEachByteByByteGivesOneMessage(all);
}

TEST_F(FamilyStreams, AllPdusInRandomSplitsComeOutInOrder) {
  expectRandomSplitsComeOutInOrder(goldens(), 700, {1u, 7u, 2026u});
}
