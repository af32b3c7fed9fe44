#pragma once
// The pages a store opens, alike from the home tab's store and from the venue
// detail: its venue page, the map around it, its pictures, a room type's page
// and the booking of a room type. Each call builds the page for the store and
// returns it for the caller to push; the page shares the store record. Main
// thread only.
#include <memory>

#include "app/foundation/StoreRecords.h"
#include "kit/ui/ViewController.h"

namespace app {

struct StoreScreens {
  static std::shared_ptr<kit::ui::ViewController> venue(const std::shared_ptr<VTSchoolDetail>& store);
  static std::shared_ptr<kit::ui::ViewController> map(const std::shared_ptr<VTSchoolDetail>& store);
  static std::shared_ptr<kit::ui::ViewController> pictures(const VTSchoolDetail& store);
  static std::shared_ptr<kit::ui::ViewController> roomDetail(const VTSchoolDetail& store, const VTClassDetail& room);
  static std::shared_ptr<kit::ui::ViewController> reserve(const VTSchoolDetail& store, const VTClassDetail& room);
};

}  // namespace app
