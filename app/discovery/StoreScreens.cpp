/*
 * Turns a store record, and for two of the pages a room type as well, into a screen ready to push.
 * The venue page and the map are built here and hold the caller's record; the room page and the
 * booking go through NeighbourScreens and get JSON made from the records. No call here pushes
 * anything or keeps state.
 */
#include "app/discovery/StoreScreens.h"

#include "app/discovery/H5Link.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTClassMapAroundViewController.h"
#include "app/discovery/VTClassMoreAroundingViewController.h"
#include "app/discovery/VTClassRoomViewController.h"

namespace app {

// The store must not be null, as its sid is read at once. The page gets the same pointer, so a
// later change to the record is seen by both sides.
std::shared_ptr<kit::ui::ViewController> StoreScreens::venue(const std::shared_ptr<VTSchoolDetail>& store) {
  auto venue = std::make_shared<VTClassRoomViewController>();
  venue->SchoolId = store->sid;
  venue->schoolDetail = store;
  venue->ComeFromStr = VTClassRoomViewController::kMainView;
  return venue;
}

std::shared_ptr<kit::ui::ViewController> StoreScreens::map(const std::shared_ptr<VTSchoolDetail>& store) {
  kit::OrderedDictionary query;
  query.set("trapmap", "trapmap");
  query.set("title", store->name);
  // Longitude comes first: "121.4" and "31.2" give "121.4,31.2".
  query.set("to", store->lng_bd + "," + store->lat_bd);
  query.set("address", store->address);
  auto map = std::make_shared<VTClassMapAroundViewController>();
  map->aroundUrl = h5Page("trapmap2.html", query);
  map->headTitleStr = store->name;
  map->schoolDetail = store;
  map->comeFrom = VTClassMapAroundViewController::kMainView;
  return map;
}

// Only the sid and the name go to the page, not the record.
std::shared_ptr<kit::ui::ViewController> StoreScreens::pictures(const VTSchoolDetail& store) {
  kit::OrderedDictionary query;
  query.set("sid", store.sid);
  auto pictures = std::make_shared<VTClassroomPicViewController>();
  pictures->picUrl = h5Page("picdes.html", query);
  pictures->nameTextStr = store.name;
  return pictures;
}

// The sid and class_id travel twice: in the page address and as properties for the screen that
// opens it.
std::shared_ptr<kit::ui::ViewController> StoreScreens::roomDetail(const VTSchoolDetail& store,
                                                                  const VTClassDetail& room) {
  kit::OrderedDictionary query;
  query.set("typeid", room.class_id);
  query.set("pictype", "pictype");
  query.set("type", "2");
  query.set("sid", store.sid);
  query.set("title", room.desc);
  return NeighbourScreens::make("VTClassDetialViewController",
                                kit::Value::object({{"theUrl", h5Page("picclass.html", query)},
                                                    {"schoolName", store.name},
                                                    {"sid", store.sid},
                                                    {"typeID", room.class_id},
                                                    {"schoolDetail", records::toJson(store)},
                                                    {"classDetail", records::toJson(room)}}));
}

// Passes the same records as roomDetail, but no page address.
std::shared_ptr<kit::ui::ViewController> StoreScreens::reserve(const VTSchoolDetail& store, const VTClassDetail& room) {
  return NeighbourScreens::make("VTReserveViewController",
                                kit::Value::object({{"sid", store.sid},
                                                    {"class_id", room.class_id},
                                                    {"schoolDetail", records::toJson(store)},
                                                    {"classDetail", records::toJson(room)}}));
}

}  // namespace app
