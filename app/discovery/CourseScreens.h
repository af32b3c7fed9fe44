#pragma once
// Other discovery screens (the home tab, the venue page) open the course,
// teacher and search screens by class name through NeighbourScreens, so that
// they build before these screens exist. installCourseScreens() links the real
// screens in under those names, setting the properties the opener gives
// (courseId, morecourse_sid, teacherId, type). Call it once at launch, before
// the first screen opens one. Main thread only.
namespace app {

void installCourseScreens();

}  // namespace app
