// What showing the order screens costs once their replies are in: the order
// list of 5 orders with 10 bookings each, and a classroom order's 100
// room-dates (pending, completed and refunded, a few rooms a date), each built
// into its table and laid out at 375 x 667 with the real text measurement;
// beside them the same work for a plain 20-row table of pictures and texts.
// The goal is under one 8 ms frame each on one core. Runs on the offscreen
// platform.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/foundation/OrderRecords.h"
#include "app/orders/VTPersonClassDetialViewController.h"
#include "app/orders/VTPersonMyOrderViewController.h"
#include "kit/foundation/Dates.h"
#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/render/Pictures.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

namespace {

using namespace kit::ui;

std::shared_ptr<Window> makeWindow() {
  static const bool ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kit::render::ensureGui();
    kit::render::installTextMeasurer();
    kit::render::Pictures::shared().setAssetsFolder(std::filesystem::path(VT_SOURCE_DIR) / "assets");
    kit::render::Pictures::shared().installCatalog();
    Screen::main().setSize(Screen::kSize375x667);
    return true;
  }();
  (void)ready;
  auto window = make<Window>(Rect(0, 0, 375, 667));
  window->backgroundColor = Color::whiteColor();
  window->makeKeyAndVisible();
  return window;
}

// ---- The order list: its own rows, fed the records the list keeps.

kit::Value booking(int order, int i) {
  const std::string day = "2026-12-" + std::to_string(10 + i);
  return kit::Value::object({{"id", std::to_string(9000 + order * 10 + i)}, {"sid", "31"}, {"sname", "朝阳琴房"},
                             {"type_desc", i % 2 ? "舞蹈室" : "大课室"}, {"use_desc", "授课"}, {"student_desc", "成人"},
                             {"room_count", std::to_string(1 + i % 3)}, {"start_date", day}, {"end_date", day},
                             {"total_hour", "3"}, {"max_member", "30"}, {"pic_url", ""}});
}

class OrderList : public TableViewDataSource, public TableViewDelegate {
 public:
  OrderList() {
    const char* states[] = {"0", "1", "2", "4", "6"};
    for (int o = 0; o < 5; ++o) {
      std::vector<kit::Value> bookings;
      for (int i = 0; i < 10; ++i) bookings.push_back(booking(o, i));
      app::VTPesonOrder order;
      order.id = std::to_string(7100 + o);
      order.status = states[o];
      order.fee = "300";
      order.real_fee = "280";
      order.order2 = kit::Value(bookings);
      orders.push_back(order);
      times.push_back("900");
    }
  }
  long numberOfSectionsInTableView(TableView*) override { return static_cast<long>(orders.size()); }
  long numberOfRowsInSection(TableView*, long) override { return 1; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath& path) override {
    auto cell = std::make_shared<app::VTPersonOrderTableViewCell>();
    cell->initWithOrderCellContent(orders, path.section, times);
    return cell;
  }
  std::optional<double> heightForRowAtIndexPath(TableView*, const IndexPath& path) override {
    return app::VTPersonOrderTableViewCell::heightFor(orders.at(static_cast<size_t>(path.section)));
  }
  std::vector<app::VTPesonOrder> orders;
  std::vector<std::string> times;
};

// A table of these rows in a window, built and laid out anew each time.
void layoutTable(benchmark::State& state, TableViewDataSource& source, TableViewDelegate& delegate,
                 const std::string& label) {
  auto window = makeWindow();
  auto table = make<TableView>(Rect(0, 64, 375, 603));
  table->dataSource = &source;
  table->delegate = &delegate;
  window->addSubview(table);
  for (auto _ : state) {
    table->reloadData();
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(table->contentSize());
  }
  state.SetLabel(label);
}

void BM_OrderListLayout(benchmark::State& state) {
  OrderList list;
  layoutTable(state, list, list, "5 orders x 10 bookings");
}
BENCHMARK(BM_OrderListLayout)->Unit(benchmark::kMillisecond);

// ---- A classroom order's room-dates: the screen itself, given the dates.

kit::Value roomDates(int count) {
  std::vector<kit::Value> dates;
  const auto today = kit::Dates::now();
  for (int i = 0; i < count; ++i) {
    const int day = i / 4 - 12;  // four rooms a date, half of them past
    const auto when = today + std::chrono::hours(24 * day);
    dates.push_back(kit::Value::object(
        {{"id", std::to_string(51000 + i)}, {"date", kit::formatDate(when, "yyyy-MM-dd", kit::TimeZone::shanghai()).valueOr("")},
         {"start_time", "900"}, {"end_time", "1200"}, {"room_no", "A0" + std::to_string(i % 4 + 1)},
         {"video_pas", i % 3 ? "6283" : ""}, {"fee", "100"}, {"single_fee", "100"},
         {"is_refund", i % 10 == 0 ? "1" : "0"}, {"course_schedule", kit::Value::array({})}}));
  }
  return kit::Value(dates);
}

void BM_RoomDatesLayout(benchmark::State& state) {
  auto window = makeWindow();
  auto screen = std::make_shared<app::VTPersonClassDetialViewController>();
  screen->type_desc = "大课室";
  screen->max_num = "30";
  screen->sname = "朝阳琴房";
  screen->couponID = "0";
  screen->order3dataArr = roomDates(static_cast<int>(state.range(0)));
  window->addSubview(screen->view());
  for (auto _ : state) {
    screen->initWithData();  // classified, grouped and the table reloaded
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(screen->tableView->contentSize());
  }
  state.SetLabel(std::to_string(state.range(0)) + " room-dates");
}
BENCHMARK(BM_RoomDatesLayout)->Arg(100)->Unit(benchmark::kMillisecond);

// ---- Beside them: a plain table of 20 rows of a picture and three texts.

class PlainRows : public TableViewDataSource, public TableViewDelegate {
 public:
  long numberOfRowsInSection(TableView*, long) override { return 20; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath& ip) override {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    auto picture = make<ImageView>(Rect(12, 10, 93, 70));
    picture->image = Image::imageNamed("placeHolder4v3");
    cell->contentView()->addSubview(picture);
    const char* texts[] = {"少儿钢琴启蒙课程", "由专业老师一对一授课，循序渐进培养孩子的乐感与节奏感", "¥120.00/课时"};
    for (int i = 0; i < 3; ++i) {
      auto label = make<Label>(Rect(115, 10 + 26 * i, 248, 20));
      label->font = Font::fontWithName("STHeitiSC-Light", 15 - i);
      label->setText(texts[i] + std::string(" ") + std::to_string(ip.row));
      cell->contentView()->addSubview(label);
    }
    return cell;
  }
  std::optional<double> heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 90; }
};

void BM_PlainTableLayout(benchmark::State& state) {
  PlainRows rows;
  layoutTable(state, rows, rows, "20 rows");
}
BENCHMARK(BM_PlainTableLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
