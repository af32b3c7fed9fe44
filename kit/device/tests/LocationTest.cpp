// Location: permission reports, the answer to the permission question, the
// distance filter, and managers that go away before their reports arrive.
#include <gtest/gtest.h>

#include "kit/device/Location.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"

namespace kit::device {
namespace {

// Keeps just the last location of a batch, so the size of positions counts deliveries, not fixes.
// back() needs a batch that isn't empty. The tests declare it before the manager, so it is
// destroyed after the manager that points to it.
struct Recorder : LocationManagerDelegate {
  std::vector<AuthorizationStatus> statuses;
  std::vector<LocationCoordinate2D> positions;
  void didChangeAuthorizationStatus(LocationManager*, AuthorizationStatus s) override { statuses.push_back(s); }
  void didUpdateLocations(LocationManager*, const std::vector<Location>& l) override {
    positions.push_back(l.back().coordinate);
  }
};

class LocationTest : public ::testing::Test {
 protected:
  // The source is shared by the whole process, so it is reset on both sides of a test: a
  // permission or position set in one would otherwise decide the next.
  LocationTest() { LocationSource::shared().reset(); }
  ~LocationTest() override { LocationSource::shared().reset(); }
  // Runs the main loop until it is idle, at most ten rounds, so work that keeps posting more work
  // cannot hang the test.
  void turn() {
    for (int i = 0; i < 10 && RunLoop::main().hasPendingWork(); ++i) RunLoop::main().runOnce();
  }
  VirtualClockScope clock;
};

TEST_F(LocationTest, UndecidedFirstThenTheUsersAnswerThenPositions) {
  auto& source = LocationSource::shared();
  source.moveTo(31.2, 121.5);
  Recorder rec;
  LocationManager m;
  m.setDelegate(&rec);
  m.distanceFilter = 500;
  m.requestWhenInUseAuthorization();
  m.startUpdatingLocation();
  turn();
  EXPECT_EQ(rec.statuses,
            (std::vector{AuthorizationStatus::NotDetermined, AuthorizationStatus::AuthorizedWhenInUse}));
  ASSERT_FALSE(rec.positions.empty());
  EXPECT_DOUBLE_EQ(rec.positions.back().latitude, 31.2);
}

TEST_F(LocationTest, DistanceFilterHoldsBackSmallMoves) {
  auto& source = LocationSource::shared();
  source.setAuthorization(AuthorizationStatus::AuthorizedWhenInUse);
  source.moveTo(31.2, 121.5);
  Recorder rec;
  LocationManager m;
  m.setDelegate(&rec);
  m.distanceFilter = 500;
  m.startUpdatingLocation();
  turn();
  // positionsAfter is a running total that includes the first fix at 31.2. The distance counts
  // from the last delivered position: 31.2050 is 0.005 degrees from 31.2, about 556 m, and passes
  // 500, though it is just 111 m from the move before it.
  struct Move {
    double lat, lon;
    size_t positionsAfter;
  } moves[] = {
      {31.2030, 121.5, 1},  // about 334 m: held back
      {31.2040, 121.5, 1},  // about 445 m from the delivered one: held back
      {31.2050, 121.5, 2},  // about 556 m: delivered
      {31.2060, 121.5, 2},  // about 111 m from the new one
  };
  for (const auto& mv : moves) {
    source.moveTo(mv.lat, mv.lon);
    turn();
    EXPECT_EQ(rec.positions.size(), mv.positionsAfter) << mv.lat;
  }
}

TEST_F(LocationTest, NoPositionsWithoutPermissionOrServices) {
  auto& source = LocationSource::shared();
  source.answerToRequest = AuthorizationStatus::Denied;
  Recorder rec;
  LocationManager m;
  m.setDelegate(&rec);
  m.requestWhenInUseAuthorization();
  m.startUpdatingLocation();
  // Moves after updating has started, so that a position exists to be withheld.
  source.moveTo(31.2, 121.5);
  turn();
  EXPECT_TRUE(rec.positions.empty());
  EXPECT_EQ(rec.statuses.back(), AuthorizationStatus::Denied);
  source.setServicesEnabled(false);
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
}

TEST_F(LocationTest, ManagerGoneBeforeItsReportIsNotCalled) {
  Recorder rec;
  {
    LocationManager m;
    m.setDelegate(&rec);
  }
  // The manager is already destroyed and the loop has not turned since setDelegate, so neither a
  // report queued earlier nor this change may reach rec.
  LocationSource::shared().setAuthorization(AuthorizationStatus::Denied);
  turn();
  EXPECT_TRUE(rec.statuses.empty());
}

TEST(LocationDistance, OneDegreeOfLatitudeIsAbout111Km) {
  Location a, b;
  a.coordinate = {31.0, 121.5};
  b.coordinate = {32.0, 121.5};
  // On a sphere of radius 6,371 km a degree is 6,371,000 × π / 180, about 111,195 m. The
  // equatorial radius, 6,378 km, would give about 111,319 m and fail.
  EXPECT_NEAR(a.distanceFromLocation(b), 111'195, 50);
}

}  // namespace
}  // namespace kit::device
