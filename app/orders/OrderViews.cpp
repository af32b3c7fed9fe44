/*
 * Makes ready-styled views for the order screens and turns a booked room or an order id into a
 * push on the caller's navigation stack. The view makers set frame, colours and text only; adding
 * the view to a parent and giving buttons a target is left to the caller. The pushes meet in
 * pushNamed, which makes the target from a class name and one object of properties. The hotline
 * passes from the setting through hotlineDigits to spacedNumber.
 */
#include "app/orders/OrderViews.h"

#include "app/booking/BookingScale.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/orders/OrderWebScreen.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/NavigationController.h"

namespace app::orders {

using namespace kit::ui;

std::shared_ptr<Label> label(const Rect& frame, const std::string& text, double size, const Color& color,
                             TextAlignment alignment) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->font = Font::systemFontOfSize(size);
  l->textColor = color;
  l->textAlignment = alignment;
  return l;
}

std::shared_ptr<View> band(const Rect& frame, const Color& color) {
  auto v = make<View>(frame);
  v->backgroundColor = color;
  return v;
}

// The frame is in screen coordinates, so the bar belongs in a view that fills the screen. The bar
// is returned, while the button comes back through the pointer so that the caller can add a target
// to it; a null pointer means the caller does not want it.
std::shared_ptr<View> bottomBar(const std::string& title, std::shared_ptr<Button>* button) {
  const double w = screenWidth(), h = screenHeight();
  auto bar = band(Rect(0, h - kBottomBarHeight, w, kBottomBarHeight), kBarBeige);
  auto b = make<Button>(Rect(0, 0, w, kBottomBarHeight));
  b->backgroundColor = booking::accent();
  b->setTitle(title);
  b->setTitleColor(Color::white(1));
  b->titleLabel()->font = Font::systemFontOfSize(16);
  bar->addSubview(b);
  if (button) *button = b;
  return bar;
}

std::shared_ptr<TableView> plainTable(const Rect& frame, TableViewDataSource* source, TableViewDelegate* delegate) {
  auto table = make<TableView>(frame);
  table->backgroundColor = kPageGrey;
  table->separatorStyle = TableViewCellSeparatorStyle::None;
  table->dataSource = source;
  table->delegate = delegate;
  table->setTableFooterView(make<View>());
  return table;
}

// Keeps the digits in order and drops the rest, so "400-123-4567" gives "4001234567". A missing
// setting gives an empty string.
std::string hotlineDigits() {
  std::string out;
  for (char c : kit::Settings::shared().string(kServiceHotlineSetting, ""))
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// "4001234567" becomes "400 123 4567" and "13800138000" becomes "138 0013 8000". The length is
// counted in bytes, so the text should hold digits only, as hotlineDigits() supplies it.
std::string spacedNumber(const std::string& digits) {
  if (digits.size() == 10) return digits.substr(0, 3) + " " + digits.substr(3, 3) + " " + digits.substr(6);
  if (digits.size() == 11) return digits.substr(0, 3) + " " + digits.substr(3, 4) + " " + digits.substr(7);
  return digits;
}

std::string hotlineDisplay() { return spacedNumber(hotlineDigits()); }

// The target is made only when there is a navigation controller; without one the call does
// nothing.
void pushNamed(ViewController& from, const std::string& className, const kit::Value& properties) {
  if (auto* nav = from.navigationController()) nav->pushViewController(NeighbourScreens::make(className, properties), true);
}

void pushRoomType(ViewController& from, const VTPersonODetial_order2& room) {
  // The same type id and venue id travel twice, in this address for the page and as properties for
  // the screen, so a change to one needs the other.
  const std::string url = OrderWebScreen::h5Address(
      "picclass.html",
      {{"typeid", room.type_id}, {"pictype", "pictype"}, {"type", "2"}, {"sid", room.sid}, {"title", room.sname}});
  pushNamed(from, "VTClassDetialViewController",
            kit::Value::object({{"typeID", room.type_id},
                                {"schoolName", room.sname},
                                {"sid", room.sid},
                                {"theUrl", url},
                                {"detail", ""}}));
}

// The venue's name and id go under other keys here ("ScholName", "SchoolId") than in pushRoomType
// ("schoolName", "sid"), so the two objects are not interchangeable.
void pushRoomVenue(ViewController& from, const VTPersonODetial_order2& room) {
  pushNamed(from, "VTClassRoomViewController",
            kit::Value::object({{"ScholName", room.sname},
                                {"SchoolId", room.sid},
                                {"Tags", room.tags},
                                {"Address", room.saddress},
                                {"ComeFromStr", "OrderDetail"}}));
}

void pushRoomFees(ViewController& from, long orderId) { pushOrderPage(from, "课室费用", std::to_string(orderId)); }

// The state text selects the page by exact comparison in VTCancelDetialViewController and is its
// title too, so it must equal one of that class's constants.
void pushOrderPage(ViewController& from, const std::string& state, const std::string& oid) {
  pushNamed(from, "VTCancelDetialViewController", kit::Value::object({{"state", state}, {"oid", oid}}));
}

}  // namespace app::orders
