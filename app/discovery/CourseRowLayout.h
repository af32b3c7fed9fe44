#pragma once
// The course row shared by the course tab, the course list and the teacher
// detail's courses: picture (4:3) on the left, then the course name, the
// teacher's name, the store and, right aligned, the price per hour "￥80/时"
// with its last character smaller. One function builds the views into a
// cell's content view, so the three rows cannot drift apart. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace app {

struct CourseRowTexts {
  std::string pic, name, real_name, school_name, single_price;
};

struct CourseRowLook {
  bool topLine = true;          // a 1 pt #F5F5F5 line across the top
  bool aspectFillPicture = true;  // else the picture is stretched to its frame
};

// "￥80/时" with "时" at the small size.
std::shared_ptr<kit::ui::Label> makeCoursePriceLabel(const std::string& single_price, double fontSize,
                                                     double smallFontSize);

// Adds the row's views to the content view (lengths scale with the screen).
void buildCourseRow(kit::ui::View& contentView, const CourseRowTexts& texts, const CourseRowLook& look);

}  // namespace app
