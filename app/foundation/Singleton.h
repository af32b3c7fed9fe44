#pragma once
// Singleton: the in-memory state the screens share for the life of a launch:
// the API base URL, the current store, what the next Weibo callback is for and
// the row choices and row heights of course publishing. Nothing of it is persisted (VTTools
// keeps what is). Cells hand their heights to their tables themselves.
//
// One instance per launch, owned by the launch's AppContext; shareSingleton()
// reaches the current context's. Main thread only, like the screens that read
// and write it.
#include <cstdint>
#include <string>

namespace app {

class Singleton {
 public:
  // The current launch's state.
  static Singleton& shareSingleton();

  // The API and H5 base URL, ending in "/"; set by the launch before any screen.
  std::string requestHttpURL;
  // The current store's id: the first of the home tab's sorted list.
  std::string sid;
  // What the next Weibo callback is for: "gotoUnionLogin" or "gotoShare".
  std::string purpose;
  // Rows chosen in the course-publishing store and teacher lists.
  int64_t releaseSelectSchoolRow = 0;
  int64_t releaseSelectTeacherRow = 0;
  // Row heights the organisation screens' cells measure and their tables read
  // back: the pictures row of course publishing, a published-course row and
  // the three cells of a published course's detail (points; 0 until stored).
  double courseImage = 0;
  double cellHeight = 0;
  double myCourseDetailTopCellHeight = 0;
  double myCourseDetailMidCellHeight = 0;
  double myCourseDetailBottomCellHeight = 0;

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 private:
  friend class AppContext;
  Singleton() = default;
};

}  // namespace app
