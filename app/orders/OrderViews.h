#pragma once
// Small view makers and text forms the order screens share: labels, lines and
// bands of the order pages, the screen's table set-up, the service hotline
// (its one setting, the digits the dialler gets and the grouped form users
// read), and the pushes of the order area's neighbour screens by class name.
// Main thread only (views); the text forms are pure.
#include <memory>
#include <string>

#include "app/foundation/OrderRecords.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace app::orders {

inline const kit::ui::Color kDarkText = kit::ui::Color::rgb(51, 51, 51);
inline const kit::ui::Color kSoftText = kit::ui::Color::rgb(143, 143, 143);
inline const kit::ui::Color kBlueText = kit::ui::Color::rgb(0, 160, 233);
inline const kit::ui::Color kLineGrey = kit::ui::Color::rgb(234, 234, 234);
inline const kit::ui::Color kPageGrey = kit::ui::Color::rgb(245, 245, 245);
inline const kit::ui::Color kInactiveGreen = kit::ui::Color::rgb(156, 181, 173);
inline const kit::ui::Color kBarBeige = kit::ui::Color::rgb(246, 241, 234);
inline constexpr double kBottomBarHeight = 49;

std::shared_ptr<kit::ui::Label> label(const kit::ui::Rect& frame, const std::string& text, double size,
                                      const kit::ui::Color& color = kDarkText,
                                      kit::ui::TextAlignment alignment = kit::ui::TextAlignment::Left);
// A plain view of one colour: lines, strips and bands.
std::shared_ptr<kit::ui::View> band(const kit::ui::Rect& frame, const kit::ui::Color& color);
// The green full-width button of a 49-point bottom bar, in its beige bar at the foot of the screen.
std::shared_ptr<kit::ui::View> bottomBar(const std::string& title, std::shared_ptr<kit::ui::Button>* button);
// A plain table without separators, with an empty footer, on the given data source and delegate.
std::shared_ptr<kit::ui::TableView> plainTable(const kit::ui::Rect& frame, kit::ui::TableViewDataSource* source,
                                               kit::ui::TableViewDelegate* delegate);

// The service hotline: one setting for every page that shows or calls it (the
// personal centre's "more" page and the pay-result page read it too).
inline const std::string kServiceHotlineSetting = "app.hotline";
// The digits of the setting (only these reach a dialler address).
std::string hotlineDigits();
// The number as users read it: a ten-digit service number as 3, 3 and 4 digits
// separated by blanks, an eleven-digit one as 3, 4 and 4; other lengths as they are.
std::string hotlineDisplay();
std::string spacedNumber(const std::string& digits);

// Pushes the screen a class name stands for (installed by its area) on the
// screen's navigation stack.
void pushNamed(kit::ui::ViewController& from, const std::string& className, const kit::Value& properties);

// A booked room's links, the same on the order detail and on the unpaid order
// page: its room type's page, its venue's page, and the order's room fees.
void pushRoomType(kit::ui::ViewController& from, const VTPersonODetial_order2& room);
void pushRoomVenue(kit::ui::ViewController& from, const VTPersonODetial_order2& room);
void pushRoomFees(kit::ui::ViewController& from, long orderId);
// An order's H5 page of that kind ("订单日志", "退款金额明细", "课室费用") for
// the order or room order `oid`.
void pushOrderPage(kit::ui::ViewController& from, const std::string& state, const std::string& oid);

}  // namespace app::orders
