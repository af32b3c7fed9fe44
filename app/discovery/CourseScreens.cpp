/*
 * Registers a factory for four screens under their class names. A factory makes a new screen and
 * copies the opener's properties into its fields before handing it over, so the fields are set
 * before the opener can show the screen.
 */
#include "app/discovery/CourseScreens.h"

#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseListViewController.h"
#include "app/discovery/VTSearchViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"

namespace app {

void installCourseScreens() {
  NeighbourScreens::setFactory("VTCourseDetailViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTCourseDetailViewController>();
    screen->courseId = properties["courseId"].textOr("");
    return screen;
  });
  NeighbourScreens::setFactory("VTCourseListViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTCourseListViewController>();
    // Unlike the other fields, which become empty text when the property is absent, this one is
    // assigned only when text was given and otherwise keeps the screen's own initial value.
    if (auto sid = properties["morecourse_sid"].text()) screen->morecourse_sid = *sid;
    return screen;
  });
  NeighbourScreens::setFactory("VTTeacherDetailViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTTeacherDetailViewController>();
    screen->teacherId = properties["teacherId"].textOr("");
    return screen;
  });
  NeighbourScreens::setFactory("VTSearchViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTSearchViewController>();
    screen->type = properties["type"].textOr("");
    return screen;
  });
}

}  // namespace app
