// The booking screens that other areas open by class name, built from the
// properties their openers hand over.
#include "app/booking/VTClassDetialViewController.h"
#include "app/booking/VTContacterListViewController.h"
#include "app/booking/VTCouponListController.h"
#include "app/booking/VTLayoutListViewController.h"
#include "app/booking/VTLayoutRoomViewController.h"
#include "app/booking/VTOrderConfirmationViewController.h"
#include "app/booking/VTReserveViewController.h"
#include "app/booking/VTSingleChangeViewController.h"
#include "app/discovery/NeighbourScreens.h"

namespace app {

namespace {

// The store and the room type when the opener handed them whole, else records
// holding only their ids.
std::shared_ptr<VTSchoolDetail> storeOf(const kit::Value& properties) {
  // The result tells whether the opener's record could be read; without one an empty record is
  // made, so the caller gets an object in either case.
  auto store = records::fromJson<VTSchoolDetail>(properties["schoolDetail"]);
  auto out = std::make_shared<VTSchoolDetail>(store.value_or(VTSchoolDetail{}));
  // The separate sid counts only when no record was read. A record that was read keeps its own id,
  // even if the properties also carry a different sid.
  if (!store) out->sid = properties["sid"].textOr("");
  return out;
}

// idKey names the property that holds the room type's id, because it differs by screen: the
// booking form reads "class_id", the room type page "typeID". As with the store, it is used only
// when classDetail gave no record.
std::shared_ptr<VTClassDetail> roomTypeOf(const kit::Value& properties, const std::string& idKey) {
  auto room = records::fromJson<VTClassDetail>(properties["classDetail"]);
  auto out = std::make_shared<VTClassDetail>(room.value_or(VTClassDetail{}));
  if (!room) out->class_id = properties[idKey].textOr("");
  return out;
}

std::vector<std::string> textsOf(const kit::Value& list) {
  std::vector<std::string> out;
  // An entry without text becomes an empty string instead of being dropped, so the result keeps
  // the length and order of the list.
  for (const auto& v : list.items()) out.push_back(v.textOr(""));
  return out;
}

// Reads the day in the device's time zone. A string that gives no date yields a default WallTime,
// so the caller cannot tell a missing day from that value.
kit::WallTime dayOf(const kit::Value& dayString) {
  return CalendarCommon::dateOfDayString(dayString.textOr(""), kit::TimeZone::device()).value_or(kit::WallTime{});
}

// Fills an adjustment screen field by field and tolerates gaps: absent texts become empty, absent
// room infos become default records, and the numbers take the fallbacks given on their lines.
std::shared_ptr<VTSingleChangeViewController> adjustmentOf(const kit::Value& p) {
  auto screen = std::make_shared<VTSingleChangeViewController>();
  screen->status = static_cast<int>(p["status"].intOr(VTSingleChangeViewController::kBeforeSubmitting));
  screen->startDate = dayOf(p["startDate"]);
  screen->endDate = dayOf(p["endDate"]);
  screen->roomInfoDic = roomInfoFromJson(p["roomInfoDic"]).value_or(RoomInfo{});
  screen->mysourceDic = roomInfoFromJson(p["mysourceDic"]).value_or(RoomInfo{});
  screen->alreadyChangeArr = textsOf(p["alreadyChangeArr"]);
  // These entries are kept as the raw values that came, while alreadyChangeArr above is reduced to
  // plain texts.
  for (const auto& entry : p["notEnoughArr"].items()) screen->notEnoughArr.push_back(entry);
  screen->notEnoughtType = p["notEnoughtType"].textOr("");
  // requestDic arrives as a list of pairs, name first and value second. Appending them keeps their
  // order and any repeated name: [["a","1"],["a","2"]] gives two fields, not one.
  for (const auto& pair : p["requestDic"].items()) screen->requestDic.push_back({pair[0].textOr(""), pair[1].textOr("")});
  screen->classRoomTypeName = p["classRoomTypeName"].textOr("");
  screen->maxNumber = static_cast<long>(p["maxNumber"].intOr(0));
  screen->roomStartTime = p["roomStartTime"].textOr("");
  screen->roomEndTime = p["roomEndTime"].textOr("");
  screen->sid = p["sid"].textOr("");
  screen->room_id = p["room_id"].textOr("");
  screen->start_time = p["start_time"].textOr("");
  screen->end_time = p["end_time"].textOr("");
  // The count falls back to one room, unlike maxNumber, which falls back to 0.
  screen->room_count = static_cast<long>(p["room_count"].intOr(1));
  return screen;
}

}  // namespace

// Registers one factory for each class name. A factory builds a new screen on every call and fills
// its fields before handing it back, so two openings share no screen object. The names are plain
// strings that openers must match exactly; the compiler checks none of them.
void installBookingScreens() {
  NeighbourScreens::setFactory("VTOrderConfirmationViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTOrderConfirmationViewController>();
    screen->order2Id = properties["order2Id"].textOr("");
    return screen;
  });
  NeighbourScreens::setFactory("VTReserveViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTReserveViewController>();
    screen->schoolDetail = storeOf(properties);
    screen->classDetail = roomTypeOf(properties, "class_id");
    return screen;
  });
  NeighbourScreens::setFactory("VTClassDetialViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTClassDetialViewController>();
    screen->theUrl = properties["theUrl"].textOr("");
    screen->schoolName = properties["schoolName"].textOr("");
    screen->sid = properties["sid"].textOr("");
    screen->typeID = properties["typeID"].textOr("");
    screen->schoolDetail = storeOf(properties);
    // The type's id goes both into typeID, which the page sends to the server, and into
    // classDetail, which its reserve button passes to the booking form. The form therefore has an
    // id even when the opener gave no whole record.
    screen->classDetail = roomTypeOf(properties, "typeID");
    // The presence of detail is what counts, not its text: once set it keeps the reserve button
    // away. The field is therefore left unset unless the property really is a string.
    if (properties["detail"].isString()) screen->detail = properties["detail"].textOr("");
    return screen;
  });
  NeighbourScreens::setFactory("VTCouponListController", [](const kit::Value& properties) {
    // The coupon's id is a constructor argument, while the order's id is a field set afterwards.
    auto screen = std::make_shared<VTCouponListController>(properties["couponId"].textOr(""));
    screen->order2Id = properties["order2Id"].textOr("");
    return screen;
  });
  NeighbourScreens::setFactory("VTContacterListViewController", [](const kit::Value& properties) {
    return std::make_shared<VTContacterListViewController>(properties["contactID"].textOr(""));
  });
  NeighbourScreens::setFactory("VTLayoutRoomViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTLayoutRoomViewController>();
    screen->order2_id = properties["order2_id"].textOr("");
    screen->use_id = properties["use_id"].textOr("");
    screen->use_desc = properties["use_desc"].textOr("");
    screen->student_type = properties["student_type"].textOr("");
    screen->student_desc = properties["student_desc"].textOr("");
    // Anything but a list leaves the screen's own initial deviceFree in place.
    if (properties["deviceFree"].isArray()) screen->deviceFree = properties["deviceFree"];
    return screen;
  });
  NeighbourScreens::setFactory("VTSingleChangeViewController", [](const kit::Value& p) { return adjustmentOf(p); });
  NeighbourScreens::setFactory("VTLayoutListViewController", [](const kit::Value& properties) {
    auto screen = std::make_shared<VTLayoutListViewController>();
    screen->oid = properties["oid"].textOr("");
    return screen;
  });
}

// Undoes installBookingScreens() by setting an empty factory for each name. The two lists must be
// kept in step: a name added only above would keep its factory after this call.
void removeBookingScreens() {
  for (const char* name : {"VTOrderConfirmationViewController", "VTReserveViewController", "VTClassDetialViewController",
                           "VTCouponListController", "VTContacterListViewController", "VTLayoutRoomViewController",
                           "VTLayoutListViewController", "VTSingleChangeViewController"})
    NeighbourScreens::setFactory(name, {});
}

}  // namespace app
