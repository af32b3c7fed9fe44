/*
 * Shows the user's published courses page by page and lets a refused course be deleted or edited
 * from its row. Replies pass through takePage, which replaces or extends myCourseListArray and
 * then updates the empty view, the refresh controls and the table together. Cells report their
 * buttons to the controller, which asks for confirmation where needed, posts the action and
 * patches the array on success instead of loading it again. A row's height is computed in
 * heightFor, separately from the layout in the configure method, so a change to one must be made
 * in the other.
 */
#include "app/organisation/VTMyCourseListViewController.h"

#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTMyCourseDetailViewController.h"
#include "app/organisation/VTReleaseHomeViewController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RefreshControls.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

const Color kStrip = Color::white(238.0 / 255);

std::shared_ptr<Button> outlined(const Rect& frame, const std::string& title, const Color& color) {
  auto b = make<Button>(frame);
  b->setTitle(title);
  b->setTitleColor(color);
  b->titleLabel()->font = VTFont::systemFontOfSize(u(12));
  b->borderWidth = 1;
  b->borderColor = color;
  b->cornerRadius = 2;
  return b;
}

}  // namespace

// Lays the row out from top to bottom, with y and then bottom as the running edge. It just adds
// subviews, so the content view must be emptied beforehand, as cellForRowAtIndexPath does;
// otherwise a reused cell would show two courses on top of each other.
void VTMyCourseListTableViewCell::VTMyCourseListTableViewCellConfigWithData(const VTMyCourseList_Model& m,
                                                                             const IndexPath& ip) {
  myCourseListModel = m;
  const double w = screenWidth();
  auto* box = contentView().get();
  double y = 0;
  // The strip separates a row from the one above it, so the first row has none and starts at 0.
  if (ip.row > 0) {
    box->addSubview(band(Rect(0, 0, w, u(12)), kStrip));
    y = u(12);
  }
  box->addSubview(Common::getSeparateLineImageView(Rect(0, y, w, 1)));
  y += 1;
  // A missing status counts as 0, which gives the green status text and no buttons.
  const int status = static_cast<int>(m.course_status.value_or(0));
  box->addSubview(label(Rect(u(12), y, w / 2, u(36)), m.school_name, u(14), kPale));
  box->addSubview(label(Rect(w - u(132), y, u(120), u(36)), courseReviewStatusText(m.course_status), u(14),
                        status == 3 ? kPale : kGreen, TextAlignment::Right));
  y += u(36);
  box->addSubview(Common::getSeparateLineImageView(Rect(0, y, w, 1)));
  const double line = y + 1;
  auto pic = make<ImageView>(Rect(u(12), line + u(12), u(80), u(80)));
  pic->setImageWithURL(m.pic, Image::imageNamed("placeHolder_1v1"));
  box->addSubview(pic);
  // The text starts at u(12) + u(80) + u(12) from the left and keeps a margin of u(12) on the
  // right.
  const double x = pic->frame().maxX() + u(12), tw = w - x - u(12);
  box->addSubview(label(Rect(x, line + u(16), tw, u(22)), m.name, u(16), kDark));
  box->addSubview(label(Rect(x, line + u(38), tw, u(22)), m.date_section, u(16), kDark));
  box->addSubview(label(Rect(x, line + u(60), tw, u(22)), m.single_price + "元/小时", u(16), kDark));
  // The hours share the price's line, right-aligned in its last 100 points. Without an hour count
  // the text is just "x ".
  box->addSubview(label(Rect(w - u(12) - 100, line + u(60), 100, u(22)),
                        "x " + (m.all_course_hour ? kit::formatNumber(*m.all_course_hour) : std::string()), u(12), kDark,
                        TextAlignment::Right));
  double bottom = pic->frame().maxY() + u(12);
  // Status 2 is the refused course, the one state whose row has buttons. The bar is u(50) high and
  // the buttons u(28), which leaves u(11) above and below them.
  if (status == 2) {
    box->addSubview(Common::getSeparateLineImageView(Rect(u(12), bottom, w - u(12), 1)));
    const double bar = bottom + 1;
    // The delete button ends at w - u(104) and the edit button begins at w - u(92), so the gap
    // between them is u(12).
    auto del = outlined(Rect(w - u(24) - u(160), bar + u(11), u(80), u(28)), "删除", kDark);
    auto edit = outlined(Rect(w - u(12) - u(80), bar + u(11), u(80), u(28)), "编辑", kGreen);
    // The tag carries the row number, which deleteButtonClick uses to find the course.
    del->tag = edit->tag = ip.row;
    del->addTarget(this, &VTMyCourseListTableViewCell::deleteButtonClick, ControlEvent::TouchUpInside);
    edit->addTarget(this, &VTMyCourseListTableViewCell::editButtonClick, ControlEvent::TouchUpInside);
    box->addSubview(del);
    box->addSubview(edit);
    bottom = bar + u(50);
  } else {
    box->addSubview(Common::getSeparateLineImageView(Rect(0, bottom, w, 1)));
    bottom += 1;
  }
  Singleton::shareSingleton().cellHeight = bottom;
}

// Adds up the same parts as the configure method, without building views. Taking u(n) as n, a
// plain first row is 1 + 36 + 1 + 12 + 80 + 12 + 1 = 143; a refused first row ends in 1 + 50
// instead of 1 and is 193, and a refused later row adds the strip for 205.
double VTMyCourseListTableViewCell::heightFor(const VTMyCourseList_Model& m, long row) {
  const bool refused = static_cast<int>(m.course_status.value_or(0)) == 2;
  return (row > 0 ? u(12) : 0) + 1 + u(36) + 1 + u(12) + u(80) + u(12) + (refused ? 1 + u(50) : 1);
}

void VTMyCourseListTableViewCell::deleteButtonClick(Button* sender) {
  // The tag is checked against the list handed to the cell before it is used as an index, so a row
  // outside that list does nothing.
  if (!sender || sender->tag < 0 || static_cast<size_t>(sender->tag) >= myCourseListArray.size()) return;
  if (auto* d = delegate.get()) d->sendCourseId(myCourseListArray[static_cast<size_t>(sender->tag)].courseId, sender->tag, "delete");
}

void VTMyCourseListTableViewCell::editButtonClick(Button*) {
  // Editing uses the model stored at configuration, so it needs no row lookup and does nothing in
  // a cell that was not configured.
  if (auto* d = delegate.get(); d && myCourseListModel) d->sendMyCourseListModel(*myCourseListModel, "MyCourseList");
}

void VTMyCourseListViewController::viewDidLoad() {
  standardBar(*this, "我的课程");
  VTBaseViewController::viewDidLoad();
  // Resets the shared height, which may be left from elsewhere; heightForRowAtIndexPath falls back
  // on it for a row outside the array.
  Singleton::shareSingleton().cellHeight = kStartRowHeight;
  const double w = screenWidth(), h = screenHeight();
  myCourseListTableView = table(Rect(0, kNaviHeight, w, h - kNaviHeight), TableViewStyle::Plain,
                                static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  myCourseListTableView->backgroundColor = Color::clear();
  // The refresh controls are attached to the table, which the controller owns. Strong pointers in
  // their blocks would keep the controller alive after it is popped.
  std::weak_ptr<VTMyCourseListViewController> weak = sharedAs<VTMyCourseListViewController>();  // expired: gone
  RefreshHeader::headerWithRefreshingBlock([weak] {
    if (auto self = weak.lock()) self->headerRefresh();
  })->attachTo(myCourseListTableView.get());
  LoadMoreFooter::footerWithRefreshingBlock([weak] {
    if (auto self = weak.lock()) self->footerLoadMore();
  })->attachTo(myCourseListTableView.get());
  view()->addSubview(myCourseListTableView);
  noDataView = band(Rect(0, kNaviHeight, w, h - kNaviHeight), kPageGrey);
  // The frame is relative to noDataView, which itself starts at kNaviHeight, so that height is
  // taken off again. The picture's centre ends up 64 points above the middle of the screen.
  auto image = make<ImageView>(Rect((w - 200) / 2, h / 2 - 64 - 100 - kNaviHeight, 200, 200));
  image->image = Image::imageNamed("my_no_course");
  image->contentMode = ContentMode::ScaleAspectFit;
  noDataView->addSubview(image);
  // Added after the table and covering the same area, this view must stay hidden until a reply
  // shows that there are no courses.
  noDataView->hidden = true;
  view()->addSubview(noDataView);
  // Sent last because takePage uses the table and noDataView without checking that they exist.
  myCourseListDataRequest(0);
}

void VTMyCourseListViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  NoConnection(nullptr, nullptr);
  Common::recordPagepathWithTitle("个人中心-我的课程列表页");
}

void VTMyCourseListViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  myCourseListDataRequest(0);
}

// Asks for kPageSize courses from offset on: with a page size of 10, offset 20 sends the limit
// "20,10". If the request fails, both refresh controls are stopped and the rows already loaded
// stay.
void VTMyCourseListViewController::myCourseListDataRequest(long offset) {
  request::post<VTMyCourseListViewController>(
      *this, "user_api.php",
      {{"action", "get_my_course_list"}, {"uid", VTTools::uid()}, {"limit", std::to_string(offset) + "," + std::to_string(kPageSize)}},
      view().get(), [offset](VTMyCourseListViewController& self, const kit::Value& reply) { self.takePage(reply, offset); },
      [](VTMyCourseListViewController& self) {
        if (auto h = RefreshHeader::of(self.myCourseListTableView.get())) h->endRefreshing();
        if (auto f = LoadMoreFooter::of(self.myCourseListTableView.get())) f->endRefreshing();
      });
}

void VTMyCourseListViewController::takePage(const kit::Value& reply, long offset) {
  if (codeIsTextOne(reply)) {
    // Offset 0 starts the list afresh, while a later offset appends. Clearing waits for an
    // accepted reply, so a refused refresh leaves the old rows in place.
    if (offset == 0) myCourseListArray.clear();
    if (reply["data"].isArray())
      for (const auto& item : reply["data"].items())
        if (auto m = records::fromJson<VTMyCourseList_Model>(item)) myCourseListArray.push_back(*m);
    // listCount is the offset of the last accepted page, not the number of rows.
    listCount = offset;
  }
  noDataView->hidden = !myCourseListArray.empty();
  if (auto f = LoadMoreFooter::of(myCourseListTableView.get())) {
    // The footer stays while the last page came back full. With a page size of 10 and offset 10,
    // 20 rows keep it visible and 17 hide it.
    f->hidden = static_cast<long>(myCourseListArray.size()) < listCount + kPageSize;
    f->endRefreshing();
  }
  if (auto h = RefreshHeader::of(myCourseListTableView.get())) h->endRefreshing();
  myCourseListTableView->reloadData();
}

std::optional<double> VTMyCourseListViewController::heightForRowAtIndexPath(TableView*, const IndexPath& ip) {
  // Each row is as high as its own layout (a refused course's row holds its buttons);
  // the height the last laid-out row left in Singleton would cut or pad the others.
  const auto row = static_cast<size_t>(ip.row);
  if (row >= myCourseListArray.size()) return Singleton::shareSingleton().cellHeight;
  return VTMyCourseListTableViewCell::heightFor(myCourseListArray[row], ip.row);
}

std::shared_ptr<TableViewCell> VTMyCourseListViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<VTMyCourseListTableViewCell>(table->dequeueReusableCellWithIdentifier("cellID1"));
  if (!cell) cell = std::make_shared<VTMyCourseListTableViewCell>(TableViewCellStyle::Default, "cellID1");
  cell->delegate = static_cast<VTMyCourseListTableViewCellDelegate*>(this);
  cell->backgroundColor = Color::white(1);
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  // Goes through a copy of the subview list, because removing a view changes the original during
  // the loop.
  for (const auto& v : std::vector<std::shared_ptr<View>>(cell->contentView()->subviews())) v->removeFromSuperview();
  const auto row = static_cast<size_t>(ip.row);
  if (row < myCourseListArray.size()) {
    // The cell needs the list as well as its own model, since its delete button looks the course
    // up by row.
    cell->setMyCourseListArray(myCourseListArray);
    cell->VTMyCourseListTableViewCellConfigWithData(myCourseListArray[row], ip);
  }
  return cell;
}

void VTMyCourseListViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& ip) {
  table->deselectRowAtIndexPath(ip, true);
  const auto row = static_cast<size_t>(ip.row);
  if (row >= myCourseListArray.size()) return;
  auto detail = std::make_shared<VTMyCourseDetailViewController>();
  // As delegate, this controller is told to reload when the detail screen is left after a delete
  // or cancel.
  detail->delegate = static_cast<VTMyCourseDetailViewControllerDelegate*>(this);
  detail->courseId = myCourseListArray[row].courseId;
  if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

void VTMyCourseListViewController::sendCourseId(const std::string& courseId, long index, const std::string& comeFrom) {
  // Deleting cannot be undone, so the id and row are kept until the alert is answered.
  // "finish_enroll" is posted straight away, and other words are ignored.
  if (comeFrom == "delete") {
    deleteCourseId = courseId;
    deleteCourseIndex = index;
    std::make_shared<AlertView>("提示", "是否确定删除课程，删除后将不可恢复", static_cast<AlertViewDelegate*>(this),
                                "取消", std::vector<std::string>{"确定"})
        ->show();
  } else if (comeFrom == "finish_enroll") {
    courseAction("course_finish_enroll", courseId, index);
  }
}

void VTMyCourseListViewController::sendMyCourseListModel(const VTMyCourseList_Model& model, const std::string& comeFrom) {
  if (comeFrom != "MyCourseList") return;
  auto home = std::make_shared<VTReleaseHomeViewController>();
  home->listModel = model;
  home->ComeFrom = "MyCourseList";
  if (auto* nav = navigationController()) nav->pushViewController(home, true);
}

void VTMyCourseListViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // Cancelling leaves the stored id and row as they are; the next delete overwrites them before
  // its alert is shown.
  if (buttonIndex == 1) courseAction("delete_course", deleteCourseId, deleteCourseIndex);
}

// Posts either action for a course and shows the server's message whether it was accepted or not.
// The id and row are captured by value, so the handler does not depend on fields that a later tap
// may change.
void VTMyCourseListViewController::courseAction(const std::string& action, const std::string& courseId, long index) {
  request::post<VTMyCourseListViewController>(
      *this, "course_api.php", {{"action", action}, {"uid", VTTools::uid()}, {"course_id", courseId}}, view().get(),
      [action, courseId, index](VTMyCourseListViewController& self, const kit::Value& reply) {
        Common::showWeakTips(messageOf(reply), self.view().get());
        if (!codeIsTextOne(reply)) return;
        // The row still holds that course: the overlay kept the list from changing meanwhile.
        if (index < 0 || static_cast<size_t>(index) >= self.myCourseListArray.size() ||
            self.myCourseListArray[static_cast<size_t>(index)].courseId != courseId)
          return;
        // A deleted course leaves the array, while the other action sets the course's status to 6
        // in place, so neither needs a new page from the server.
        if (action == "delete_course") self.myCourseListArray.erase(self.myCourseListArray.begin() + index);
        else self.myCourseListArray[static_cast<size_t>(index)].course_status = 6;
        // After an erase the rows below move up by one, and the reload rebuilds their buttons with
        // tags that match the new positions.
        self.myCourseListTableView->reloadData();
      });
}

}  // namespace app
