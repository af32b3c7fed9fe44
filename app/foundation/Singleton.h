#pragma once
// Singleton: the in-memory state the screens share for the life of the process:
// the API base URL, the current store, what the next Weibo callback is for, the
// row choices of course publishing and the heights that table cells hand to
// their table screens. Nothing of it is persisted (VTTools keeps what is).
//
// One instance, created on the first shareSingleton() and never released.
// Main thread only, like the screens that read and write it.
#include <cstdint>
#include <string>

namespace app {

class Singleton {
 public:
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

  // Heights computed by the last configured cell of a kind, read by its table.
  double cellHeight = 0;
  double rowHeight = 0;
  double layoutRowHeight = 0;
  double myCourseDetailTopCellHeight = 0;
  double myCourseDetailMidCellHeight = 0;
  double myCourseDetailBottomCellHeight = 0;
  double orderList = 0;
  double courseImage = 0;
  double orderClassDetial = 0;
  double personCoureDetialHight = 0;

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 private:
  Singleton() = default;
};

}  // namespace app
