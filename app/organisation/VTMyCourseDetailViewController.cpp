/*
 * Loads one course record and shows it through three single-row sections, whose cells report taps
 * back here as delegates. Row heights travel through Singleton: cells write them while being
 * configured and heightForRowAtIndexPath reads them, so content changes must go through
 * reloadTable, not a bare reloadData. The record sits at the front of myCourseDetailArray, and an
 * empty array means nothing has loaded yet. The delete and cancel ids also serve as marks that
 * baseBackButtonClick checks to decide whether the course list must reload.
 */
#include "app/organisation/VTMyCourseDetailViewController.h"

#include <array>

#include "app/account/AccountRequests.h"
#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTReleaseHomeViewController.h"
#include "app/organisation/VTTeacherInfomationViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTMyCourseDetailViewController::viewDidLoad() {
  standardBar(*this, "课程详情");
  VTBaseViewController::viewDidLoad();
  auto& shared = Singleton::shareSingleton();
  // The heights are shared state and may still hold those of a course shown earlier, so they are
  // reset before the table first asks for them.
  shared.myCourseDetailTopCellHeight = kTopHeight;
  shared.myCourseDetailMidCellHeight = kMidHeight;
  shared.myCourseDetailBottomCellHeight = kBottomHeight;
  myCourseDetailDataRequest();
  myCourseDetailTableView = table(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight), TableViewStyle::Grouped,
                                  static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  myCourseDetailTableView->backgroundColor = Color::clear();
  view()->addSubview(myCourseDetailTableView);
}

void VTMyCourseDetailViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  NoConnection(nullptr, nullptr);
  Common::recordPagepathWithTitle("个人中心-我的课程详情页");
}

void VTMyCourseDetailViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  myCourseDetailDataRequest();
}

void VTMyCourseDetailViewController::myCourseDetailDataRequest() {
  auto* nav = navigationController();
  request::post<VTMyCourseDetailViewController>(
      *this, "user_api.php", {{"action", "get_my_course_detail"}, {"id", courseId}}, nav ? nav->view().get() : view().get(),
      [](VTMyCourseDetailViewController& self, const kit::Value& reply) {
        // A refused reply or a record that cannot be read adds nothing to the array. The table is
        // reloaded all the same, and its cells then stay unfilled if no record was there before.
        if (codeIsTextOne(reply))
          if (auto m = records::fromJson<VTMyCourseDetail_Model>(reply["data"])) self.myCourseDetailArray.push_back(*m);
        // The request starts before viewDidLoad creates the table, so the handler checks that
        // there is one.
        if (self.myCourseDetailTableView) self.reloadTable();
      });
}

void VTMyCourseDetailViewController::reloadTable() {
  // The cells measure themselves while they are configured: when that changed a
  // height the table has asked for already, it asks again.
  const auto heights = [] {
    const auto& s = Singleton::shareSingleton();
    return std::array<double, 3>{s.myCourseDetailTopCellHeight, s.myCourseDetailMidCellHeight,
                                 s.myCourseDetailBottomCellHeight};
  };
  const auto before = heights();
  myCourseDetailTableView->reloadData();
  // For example, if the middle cell grows from 315 to 400 during the first reload, the table has
  // already placed it at 315, and the second reload picks up 400. There are at most two passes.
  if (heights() != before) myCourseDetailTableView->reloadData();
}

std::shared_ptr<TableViewCell> VTMyCourseDetailViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& ip) {
  static const char* const kIds[] = {"cellID1", "cellID2", "cellID3"};
  // Each section has its own reuse identifier, so a dequeued cell is of the class that section
  // needs. The remainder keeps the index inside the three names.
  const std::string id = kIds[ip.section % 3];
  auto cell = table->dequeueReusableCellWithIdentifier(id);
  if (!cell) {
    if (ip.section == 0) cell = std::make_shared<VTMyCourseDetailTopTableViewCell>(TableViewCellStyle::Default, id);
    else if (ip.section == 1) cell = std::make_shared<VTMyCourseDetailMiddleTableViewCell>(TableViewCellStyle::Default, id);
    else cell = std::make_shared<VTMyCourseDetailBottomTableViewCell>(TableViewCellStyle::Default, id);
  }
  cell->backgroundColor = Color::white(1);
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  const bool loaded = !myCourseDetailArray.empty();
  // Before loading, a top cell fails this test and then both casts below, so it is returned
  // without content. The other two kinds get their delegate even when there is no record to show.
  if (auto* top = dynamic_cast<VTMyCourseDetailTopTableViewCell*>(cell.get()); top && loaded) {
    top->VTMyCourseDetailTopTableViewCellConfigWithData(myCourseDetailArray.front());
  } else if (auto* mid = dynamic_cast<VTMyCourseDetailMiddleTableViewCell*>(cell.get())) {
    mid->delegate = static_cast<VTMyCourseDetailMiddleTableViewCellDelegate*>(this);
    if (loaded) mid->VTMyCourseDetailMiddleTableViewCellConfigWithData(myCourseDetailArray.front(), isMoreButtonClicked);
  } else if (auto* bottom = dynamic_cast<VTMyCourseDetailBottomTableViewCell*>(cell.get())) {
    bottom->delegate = static_cast<VTMyCourseDetailBottomTableViewCellDelegate*>(this);
    if (loaded) bottom->VTMyCourseDetailBottomTableViewCellConfigWithData(myCourseDetailArray.front());
  }
  return cell;
}

std::optional<double> VTMyCourseDetailViewController::heightForRowAtIndexPath(TableView*, const IndexPath& ip) {
  const auto& shared = Singleton::shareSingleton();
  return ip.section == 0 ? shared.myCourseDetailTopCellHeight
         : ip.section == 1 ? shared.myCourseDetailMidCellHeight
                           : shared.myCourseDetailBottomCellHeight;
}

std::optional<double> VTMyCourseDetailViewController::heightForFooterInSection(TableView*, long section) {
  // The grey gap separates the sections, so the last one gets a nearly zero height here and no
  // view in viewForFooterInSection.
  return section == 2 ? 0.01 : u(12);
}

std::shared_ptr<View> VTMyCourseDetailViewController::viewForFooterInSection(TableView*, long section) {
  if (section == 2) return nullptr;
  return band(Rect(0, 0, screenWidth(), u(12)), kPageGrey);
}

void VTMyCourseDetailViewController::sendIsMoreButtonClicked(bool clicked) {
  // The expanded state is kept in the controller because the cell rebuilds its content at each
  // configuration and is given the flag again then. The reload also fetches the new height of the
  // schedule.
  isMoreButtonClicked = clicked;
  reloadTable();
}

void VTMyCourseDetailViewController::sendDeleteCourseId(const std::string& id) {
  // The alert's callback receives just a button index, so the id waits here until the user
  // answers.
  deleteCourseId = id;
  std::make_shared<AlertView>("提示", "是否确定删除课程，删除后将不可恢复", static_cast<AlertViewDelegate*>(this), "取消",
                              std::vector<std::string>{"确定"})
      ->show();
}

void VTMyCourseDetailViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // Index 1 is "确定", the first button after "取消". Any other answer clears the id, because
  // baseBackButtonClick takes a non-empty deleteCourseId as a reason to reload the course list.
  if (buttonIndex != 1) {
    deleteCourseId.clear();
    return;
  }
  request::post<VTMyCourseDetailViewController>(
      *this, "course_api.php", {{"action", "delete_course"}, {"uid", VTTools::uid()}, {"course_id", deleteCourseId}},
      view().get(), [](VTMyCourseDetailViewController& self, const kit::Value& reply) {
        auto* nav = self.navigationController();
        if (!codeIsTextOne(reply)) return Common::showWeakTips(messageOf(reply), self.view().get());
        // This screen is popped after kBackDelay, so the success message goes into the navigation
        // controller's view, which stays. A refusal is shown in the screen's own view, as the user
        // remains here.
        Common::showWeakTips(messageOf(reply), nav ? nav->view().get() : self.view().get());
        // Leaving through baseBackButtonClick, not a plain pop, is what tells the course list to
        // reload.
        account::later(self, kBackDelay, &VTMyCourseDetailViewController::baseBackButtonClick);
      });
}

void VTMyCourseDetailViewController::sendCancelCourseId(const std::string& id) {
  request::post<VTMyCourseDetailViewController>(
      *this, "course_api.php", {{"action", "cancel_course"}, {"uid", VTTools::uid()}, {"course_id", id}}, view().get(),
      [id](VTMyCourseDetailViewController& self, const kit::Value& reply) {
        Common::showWeakTips(messageOf(reply), self.view().get());
        if (!codeIsTextOne(reply)) return;
        // The id is stored once the server has accepted the cancel, so a refused cancel does not
        // by itself make the list reload on leaving.
        self.cancelCourseId = id;
        // The loaded record is patched to status 3 instead of being requested again, and the
        // reload rebuilds the cells from it.
        if (!self.myCourseDetailArray.empty()) self.myCourseDetailArray.front().course_status = 3;
        self.reloadTable();
      });
}

void VTMyCourseDetailViewController::sendMyCourseDetailModel(const VTMyCourseDetail_Model& model, const std::string& comeFrom) {
  if (comeFrom != "MyCourseDetail") return;
  auto home = std::make_shared<VTReleaseHomeViewController>();
  home->detailModel = model;
  home->ComeFrom = "MyCourseDetail";
  if (auto* nav = navigationController()) nav->pushViewController(home, true);
}

void VTMyCourseDetailViewController::teacherButtonClicked() {
  if (myCourseDetailArray.empty()) return;
  // A course without a teacher record opens the profile with default values, which the fields
  // below then take over.
  const auto teacher = myCourseDetailArray.front().teacher.value_or(VTTeacher_Model{});
  auto profile = std::make_shared<VTTeacherInfomationViewController>();
  profile->order_flag = "0";
  // The foot alert is shown for a teacher with an organisation name; an empty or null name turns
  // it off.
  profile->isShowFootAlert = !Common::isEmptyOrNull(std::optional<std::string>(teacher.org_name));
  profile->changer_id = teacher.tid;
  profile->vctTitle = "老师资料";
  profile->myIdentity = teacher.org_auth;
  profile->org_auth = "1";
  profile->phoneNumber = teacher.mobile;
  profile->comeFrom = "MyCourseDetail";
  profile->isShowInfo = intOf(teacher.show_teacher) == 1;
  if (auto* nav = navigationController()) nav->pushViewController(profile, true);
}

void VTMyCourseDetailViewController::baseBackButtonClick() {
  // The delegate is told before the pop, while this controller is still on the navigation stack.
  // It is held weakly, so it may be gone, and then the screen just closes.
  if (!deleteCourseId.empty() || !cancelCourseId.empty())
    if (auto* d = delegate.get()) d->reloadMyCourseListData();
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
