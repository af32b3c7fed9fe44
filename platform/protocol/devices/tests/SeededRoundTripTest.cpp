// The seeded round trip over every class of the families declared as data:
// each declared field set to 0 and empty, to its type's minimum and one
// character, and to its maximum and a text of its capacity - 1, then encoded,
// made again by the registry and compared field by field. What does not come
// back must be on the list of known losses below, each with its reason, and
// everything on the list must still be lost (a mended loss leaves the list).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/protocol/devices/tests/ClassedRows.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"

using namespace cfl;
using cfl::testing::SeedMode;

namespace {

class SeededRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cfl::testing::registerEveryFamily(); }
};

std::set<std::string> lossesIn(SeedMode mode) {
  std::set<std::string> lost;
  CFL_AREA_OPERATIONS(CFL_SEEDED_ROW)
  CFL_RESOURCE_OPERATIONS(CFL_SEEDED_ROW)
  CFL_DEVICE_STATUS_OPERATIONS(CFL_SEEDED_ROW)
  CFL_DEVICE_SETTING_OPERATIONS(CFL_SEEDED_ROW)
  CFL_REGISTRATION_OPERATIONS(CFL_SEEDED_ROW)
  CFL_WEB_POST_OPERATIONS(CFL_SEEDED_ROW)
  CFL_ORG_CHANGE_OPERATIONS(CFL_SEEDED_ROW)
  CFL_RECORD_CONTROL_OPERATIONS(CFL_SEEDED_ROW)
  CFL_RECORD_LOCK_OPERATIONS(CFL_SEEDED_ROW)
  CFL_PLAYBACK_TALK_OPERATIONS(CFL_SEEDED_ROW)
  CFL_STREAM_OPERATIONS(CFL_SEEDED_ROW)
  CFL_PICTURE_OPERATIONS(CFL_SEEDED_ROW)
  CFL_STORAGE_SERVER_OPERATIONS(CFL_SEEDED_ROW)
  CFL_TAG_OPERATIONS(CFL_SEEDED_ROW)
  CFL_RECORD_QUERY_OPERATIONS(CFL_SEEDED_ROW)
  CFL_POINT_OPERATIONS(CFL_SEEDED_ROW)
  CFL_MATRIX_OPERATIONS(CFL_SEEDED_ROW)
  CFL_TV_WALL_CONFIG_OPERATIONS(CFL_SEEDED_ROW)
  CFL_PTZ_EXTRA_OPERATIONS(CFL_SEEDED_ROW)
  CFL_PTZ_LOCK_OPERATIONS(CFL_SEEDED_ROW)
  CFL_ISCSI_OPERATIONS(CFL_SEEDED_ROW)
  return lost;
}

// The losses the families keep on purpose. A pattern ending in "*" covers
// every loss that starts with it.
struct KnownLoss {
  const char* pattern;
  const char* reason;
};

constexpr const char* kAtoll =
    "a 64-bit number the peer reads with atoll: values past 2^63 - 1 come back as 2^63 - 1";
constexpr const char* kRefusedAtCapacity =
    "a text of its capacity - 1 does not fit the piece buffer the peer reads: encode refuses the message rather "
    "than cut it";

const KnownLoss kKnownLosses[] = {
    {"CFLAddClientRequest.clientid", kAtoll},
    {"CFLAddRecordPlanRequest.id", kAtoll},
    {"CFLCUQueryRecordByAlarmRequest.planId", kAtoll},
    {"CFLCUQueryRecordTagRequest.begintime", kAtoll},
    {"CFLCUQueryRecordTagRequest.endtime", kAtoll},
    {"CFLCUQueryVideoTagRequest.begintime", kAtoll},
    {"CFLCUQueryVideoTagRequest.begintime2", kAtoll},
    {"CFLCUQueryVideoTagRequest.endtime", kAtoll},
    {"CFLCUQueryVideoTagRequest.endtime2", kAtoll},
    {"CFLCUSaveVideoTagRequest.createTime", kAtoll},
    {"CFLCUSaveVideoTagRequest.modifyTime", kAtoll},
    {"CFLCUSaveVideoTagRequest.videoTime", kAtoll},
    {"CFLStartRecordRequest.id", kAtoll},
    {"CFLStopRecordPlanRequest.id", kAtoll},
    {"CFLStopRecordRequest.id", kAtoll},
    {"CFLUpdatePlanStorageRequest.endtime", kAtoll},
    {"CFLUpdatePlanStorageRequest.startTime", kAtoll},
    {"CFLAddDvrRequest:encode", kRefusedAtCapacity},
    {"CFLAddISCSIRecordNotifyRequest:encode", kRefusedAtCapacity},
    {"CFLCUDownLoadPicFileRequest:encode", kRefusedAtCapacity},
    {"CFLCUGetDeviceInfoRequest:encode", kRefusedAtCapacity},
    {"CFLCUQueryFTPConfigResponse:encode", kRefusedAtCapacity},
    {"CFLDeleteRecordRequest:encode", kRefusedAtCapacity},
    {"CFLFunRecordFileNotifyRequest:encode", kRefusedAtCapacity},
    {"CFLGetBlockInfoRequest:encode", kRefusedAtCapacity},
    {"CFLQueryRecordRequest:encode", kRefusedAtCapacity},
    {"CFLSnapRequest:encode", kRefusedAtCapacity},
    {"CFLStartPlaybackRequest:encode", kRefusedAtCapacity},
    {"CFLStartSnapTaskRequest:encode", kRefusedAtCapacity},
    {"CFLCUDeviceModifyMessageResponse:decode",
     "an empty reply under the generic operation: the registry makes the generic reply from it, and the client "
     "pairs it with its request by sequence"},
    {"CFLCUOrgMessageResponse:decode",
     "an empty reply under the generic operation: the registry makes the generic reply from it, and the client "
     "pairs it with its request by sequence"},
    {"CFLWeb*",
     "posts to a web server: the client only writes the request and only reads the start of the reply, so "
     "neither side reads back what it wrote"},
};

bool matches(const std::string& loss, const char* pattern) {
  const std::string p = pattern;
  if (!p.empty() && p.back() == '*') return loss.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
  return loss == p;
}

}  // namespace

TEST_F(SeededRoundTrip, OnlyTheKnownFieldsAreLost) {
  std::map<std::string, int> seen;  // pattern -> losses it covered
  for (SeedMode mode : {SeedMode::Zero, SeedMode::Low, SeedMode::High}) {
    for (const std::string& loss : lossesIn(mode)) {
      const KnownLoss* known = nullptr;
      for (const KnownLoss& k : kKnownLosses) {
        if (matches(loss, k.pattern)) known = &k;
      }
      EXPECT_NE(known, nullptr) << loss << " is lost with the " << cfl::testing::seedModeName(mode) << " seed";
      if (known != nullptr) ++seen[known->pattern];
    }
  }
  for (const KnownLoss& k : kKnownLosses) EXPECT_GT(seen[k.pattern], 0) << k.pattern << " is no longer lost";
}
