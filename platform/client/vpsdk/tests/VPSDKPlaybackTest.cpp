// Record queries and playback control against the stand-in central
// management server: the kept list and its slices, a list the platform
// splits over several replies collected to its end (or to its limit), and
// the codes of starts, pauses and stops that name no file or no playback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/client/vpsdk/tests/VPSDKStandInFixture.h"

namespace {

constexpr const char* kCamera = "1000001$1$0$1";
constexpr int64_t kBegin = 1700000000;
// The stand-in's files are a minute each, back to back from the asked begin,
// those that begin within the asked range.
constexpr int64_t kFileSeconds = 60;

int Dummy(int, int, int, const char*, int, char*, int, void*) { return 0; }

class VPSDKPlayback : public VPSdk::test::VPSDKStandIn {
 protected:
  // Logged in with the tree loaded: queries and starts check the camera.
  void Login() {
    VPSDKStandIn::Login();
    int length = 0;
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_LoadGroupInfo(handle_, &length, kTimeoutMs));
  }

  VPSDKRecordQuery Query(int64_t endTime) const {
    VPSDKRecordQuery query{};
    snprintf(query.channelId, sizeof query.channelId, "%s", kCamera);
    query.rightFlag = 1;
    query.recordSource = 1;
    query.recordType = 0;
    query.beginTime = kBegin;
    query.endTime = endTime;
    return query;
  }

  // Queries with the stand-in answering `files` files per reply.
  int QueryWith(int files, int64_t endTime) {
    EXPECT_TRUE(server_->command("records " + std::to_string(files)));
    const VPSDKRecordQuery query = Query(endTime);
    int count = -1;
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_QueryRecord(handle_, &query, &count, kTimeoutMs));
    return count;
  }

  tagRecordInfo Slice(uint32_t begin, uint32_t count, std::vector<tagSingleRecordInfo>& out) {
    tagRecordInfo info{};
    snprintf(info.szCameraId, sizeof info.szCameraId, "%s", kCamera);
    info.nBegin = begin;
    info.nCount = count;
    info.pSingleRecord = out.data();
    EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_GetRecordInfo(handle_, &info));
    return info;
  }
};

TEST_F(VPSDKPlayback, AQueryKeepsItsListForSlices) {
  Login();
  tagRecordInfo none{};
  snprintf(none.szCameraId, sizeof none.szCameraId, "%s", kCamera);
  EXPECT_EQ(VPSDK_RET_NO_DATA, VPSDK_GetRecordInfo(handle_, &none)) << "before any query";

  ASSERT_EQ(320, QueryWith(320, kBegin + 86400));
  std::vector<tagSingleRecordInfo> out(101, tagSingleRecordInfo{});
  tagRecordInfo first = Slice(0, 100, out);
  EXPECT_EQ(100u, first.nRetCount);
  for (uint32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(i, out[i].nFileIndex);
    EXPECT_EQ(static_cast<uint64_t>(kBegin + i * kFileSeconds), out[i].uBeginTime) << i;
    EXPECT_EQ(static_cast<uint64_t>(kBegin + (i + 1) * kFileSeconds), out[i].uEndTime) << i;
    EXPECT_EQ(4096u + i, out[i].uFileLength) << i;
    EXPECT_EQ(3u, out[i].nFileFlag);
  }
  EXPECT_EQ(0u, out[100].nFileIndex + out[100].uBeginTime) << "nothing past the count";

  struct Case {
    uint32_t begin;
    uint32_t count;
    uint32_t written;
    uint32_t firstIndex;
  };
  const Case cases[] = {{300, 100, 20, 300}, {319, 5, 1, 319}, {320, 5, 0, 0}, {5000, 100, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + "+" + std::to_string(c.count));
    std::vector<tagSingleRecordInfo> slice(c.count + 1, tagSingleRecordInfo{});
    const tagRecordInfo got = Slice(c.begin, c.count, slice);
    EXPECT_EQ(c.written, got.nRetCount);
    if (c.written > 0) EXPECT_EQ(c.firstIndex, slice[0].nFileIndex);
    EXPECT_EQ(0u, slice[c.written].uEndTime) << "only nRetCount entries are written";
  }
}

TEST_F(VPSDKPlayback, AListSplitOverRepliesIsCollectedToItsEnd) {
  Login();
  struct Case {
    int perReply;
    int64_t endTime;
    int expected;
    size_t queries;
  };
  const Case cases[] = {
      // The range's 1,667 files, 700 a reply: the first ends at +42,000 s,
      // before the asked end: asked again from there, twice, until a reply
      // is not full (the last 267).
      {700, kBegin + 100000, 1667, 3},
      // A full reply whose last file runs past the asked end finishes at once.
      {500, kBegin + 29990, 500, 1},
      // A full reply that ends at the asked end is asked on from there: none.
      {500, kBegin + 30000, 500, 2},
      // Fewer than a full reply: done.
      {499, kBegin + 100000000, 499, 1},
      // The list stops at 5,000 files.
      {2000, kBegin + 100000000, 5000, 3},
  };
  size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perReply);
    EXPECT_EQ(c.expected, QueryWith(c.perReply, c.endTime));
    const std::vector<std::string> lines = server_->linesOf("cuQueryRecord");
    EXPECT_EQ(asked + c.queries, lines.size());
    asked = lines.size();
  }
  // The follow-ups start where the list so far ends.
  std::vector<tagSingleRecordInfo> out(1, tagSingleRecordInfo{});
  const tagRecordInfo last = Slice(4999, 1, out);
  EXPECT_EQ(1u, last.nRetCount);
  EXPECT_EQ(4999u, out[0].nFileIndex);
  // 2,000 from the begin, 2,000 from +120,000 s, then 1,000 from +240,000 s.
  EXPECT_EQ(static_cast<uint64_t>(kBegin + 240000 + 999 * kFileSeconds), out[0].uBeginTime);
}

TEST_F(VPSDKPlayback, StartsAndControlsThatNameNothing) {
  Login();
  VPSDKPlaybackFileInfo file{};
  snprintf(file.channelId, sizeof file.channelId, "%s", kCamera);
  int seq = -7;
  file.fileIndex = 0;
  EXPECT_EQ(VPSDK_RET_NOT_FOUND, VPSDK_StartPlaybackByFile(handle_, &seq, &file, &Dummy, nullptr, kTimeoutMs))
      << "no list kept";
  ASSERT_EQ(320, QueryWith(320, kBegin + 86400));
  struct Case {
    int index;
    VPSDKMediaDataCallback callback;
    int code;
  };
  const Case cases[] = {{-1, &Dummy, VPSDK_RET_INVALID_PARAM},
                        {320, &Dummy, VPSDK_RET_NO_DATA},
                        {100000, &Dummy, VPSDK_RET_NO_DATA},
                        {0, nullptr, VPSDK_RET_INVALID_PARAM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    file.fileIndex = c.index;
    EXPECT_EQ(c.code, VPSDK_StartPlaybackByFile(handle_, &seq, &file, c.callback, nullptr, kTimeoutMs));
  }
  VPSDKPlaybackTimeInfo time{};
  snprintf(time.channelId, sizeof time.channelId, "%s", kCamera);
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_StartPlaybackByTime(handle_, &seq, &time, nullptr, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_StartPlaybackByTime(handle_, &seq, nullptr, &Dummy, nullptr, kTimeoutMs));
  EXPECT_EQ(-7, seq) << "nothing was started";
  EXPECT_TRUE(server_->linesOf("cuStartPlayBack").empty());

  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_PausePlayback(handle_, 4242, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_ResumePlayback(handle_, 4242, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_StopPlayback(handle_, 4242, kTimeoutMs));
  const int gone = handle_ + 1000;
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_StopPlayback(gone, 1, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_QueryRecord(gone, nullptr, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_HANDLE, VPSDK_GetRecordInfo(gone, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_QueryRecord(handle_, nullptr, nullptr, kTimeoutMs));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, VPSDK_GetRecordInfo(handle_, nullptr));
}

TEST_F(VPSDKPlayback, AFailedQueryLeavesNoList) {
  Login();
  ASSERT_EQ(320, QueryWith(320, kBegin + 86400));
  ASSERT_TRUE(server_->command("refuse cuQueryRecord 404"));
  const VPSDKRecordQuery query = Query(kBegin + 86400);
  int count = -1;
  EXPECT_NE(VPSDK_RET_SUCCESS, VPSDK_QueryRecord(handle_, &query, &count, kTimeoutMs));
  EXPECT_EQ(-1, count);
  tagRecordInfo info{};
  snprintf(info.szCameraId, sizeof info.szCameraId, "%s", kCamera);
  EXPECT_EQ(VPSDK_RET_NO_DATA, VPSDK_GetRecordInfo(handle_, &info)) << "the earlier list was dropped first";
}

}  // namespace
