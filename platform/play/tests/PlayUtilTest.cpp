// The play library's utilities: frame time, plug-ins and the log record.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/play/PlayLog.h"
#include "platform/play/PlayUtil.h"

namespace playsdk {
namespace {

TEST(PlayUtilTest, FrameTimeIsLocalTimeCappedAt2037) {
  // With TZ set to UTC, local time equals epoch time, so the expected seconds can be plain
  // numbers; tzset makes the C library take up the new TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(CFrameTime::ToSeconds(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(CFrameTime::ToSeconds(2040, 1, 1, 0, 0, 0), CFrameTime::ToSeconds(2037, 1, 1, 0, 0, 0));
  CFrameTime t;
  // 86400 is one day and 3661 is one hour, one minute and one second, so the fields must read 2
  // January 1970, 01:01:01.
  t.FromSeconds(86400 + 3661);
  EXPECT_EQ(t.GetYear(), 1970);
  EXPECT_EQ(t.GetDay(), 2);
  EXPECT_EQ(t.GetHour(), 1);
  EXPECT_EQ(t.GetMinute(), 1);
  EXPECT_EQ(t.GetSecond(), 1);
  EXPECT_EQ(t.ToSeconds(), 86400 + 3661);
}

// A stream's frames converted through the per-minute cache, in arrival order,
// give what the system's conversion gives for each, across offset changes of
// an hour and of half an hour, seconds that the system normalises, and years
// past the cap.
TEST(PlayUtilTest, FrameTimeCacheAnswersAsTheSystemConversion) {
  struct Zone {
    const char* tz;
    std::vector<std::array<int, 6>> frames;  // year, month, day, hour, minute, second
  };
  // In the first zone the hour from 02:00 is skipped on 29 March 2026 and comes twice on 25
  // October. The second zone shifts by 30 minutes, so its offset changes inside an hour. Seconds
  // 60 and -1 belong to the minutes next to the one they are given with.
  const Zone zones[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3",
       {{2026, 3, 29, 1, 59, 58}, {2026, 3, 29, 1, 59, 59}, {2026, 3, 29, 2, 0, 0}, {2026, 3, 29, 2, 30, 15},
        {2026, 3, 29, 3, 0, 1}, {2026, 3, 29, 3, 0, 59}, {2026, 10, 25, 2, 59, 59}, {2026, 10, 25, 3, 0, 0},
        {2026, 10, 25, 2, 0, 30}, {2026, 10, 25, 2, 0, 60}, {2026, 10, 25, 2, 0, -1}, {2026, 10, 25, 2, 0, 0},
        {2040, 6, 1, 12, 0, 5}, {2037, 6, 1, 12, 0, 6}, {2026, 2, 30, 0, 0, 1}}},
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0",
       {{2026, 10, 4, 1, 59, 59}, {2026, 10, 4, 2, 0, 0}, {2026, 10, 4, 2, 29, 59}, {2026, 10, 4, 2, 30, 0},
        {2026, 4, 5, 1, 30, 0}, {2026, 4, 5, 1, 59, 59}, {2026, 4, 5, 2, 0, 0}}},
  };
  const char* saved = getenv("TZ");
  // Copied before the loop, because a later setenv may invalidate the pointer getenv returned.
  const std::string previous = saved ? saved : "";
  for (const Zone& zone : zones) {
    setenv("TZ", zone.tz, 1);
    tzset();
    // A new cache for each zone, so that no minute converted under one TZ can answer for another.
    CFrameTimeCache cache;
    for (const auto& f : zone.frames) {
      EXPECT_EQ(cache.ToSeconds(f[0], f[1], f[2], f[3], f[4], f[5]),
                CFrameTime::ToSeconds(f[0], f[1], f[2], f[3], f[4], f[5]))
          << zone.tz << " " << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4] << ":" << f[5];
    }
  }
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    // An unset TZ is not the same as an empty one, so it is restored by removing the variable.
    unsetenv("TZ");
  }
  tzset();
}

TEST(PlayUtilTest, PlugInsComeOnlyFromInstallFolderAndOnlyByKnownName) {
  EXPECT_EQ(LoadPlugInLibrary("libg729dec.dylib"), nullptr);
  EXPECT_EQ(LoadPlugInLibrary("libg729dec.so"), nullptr) << "absent from the install folder";
  EXPECT_EQ(LoadPlugInLibrary("libc.so.6"), nullptr) << "not a plug-in name";
  EXPECT_EQ(LoadPlugInLibrary("../libg729dec.so"), nullptr);
  EXPECT_EQ(LoadPlugInLibrary(nullptr), nullptr);
  // The folder is an absolute path that ends in a slash, so a file name can be appended to it
  // directly.
  const std::string folder = PlugInFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
}

TEST(PlayLogTest, ArgumentsAreWrittenByTheirOwnType) {
  // The argument's type decides the text, not the conversion letter: the integer 16 under %f gives
  // "16" without decimals.
  EXPECT_EQ(PlayFormat("inputdata failed. buf:%p, size:%f, bstop:%d", static_cast<const void*>(nullptr), 16, 1),
            "inputdata failed. buf:0, size:16, bstop:1");
  EXPECT_EQ(PlayFormat("%d%% of %s, %u", 50, "port", 7u), "50% of port, 7");
  // A conversion with no argument left writes nothing, and the text around it stays.
  EXPECT_EQ(PlayFormat("missing %d and %d", 1), "missing 1 and ");
  // An 8-bit value is written as a number, not as the character with that code.
  EXPECT_EQ(PlayFormat("byte %d", uint8_t{200}), "byte 200");
}

}  // namespace
}  // namespace playsdk
