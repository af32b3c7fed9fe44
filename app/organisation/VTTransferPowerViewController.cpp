/*
 * Keeps a member list and a parallel list of "0"/"1" marks, draws the table from both, and posts
 * the transfer for the member held in selectModel. getData fills the lists, a cell's button
 * reports to chooseRow, and the bar button leads through an alert to the request and then to back.
 * The two lists must stay equal in length, since one row index reads both. selectModel alone
 * decides who receives the right; the marks only affect drawing.
 */
#include "app/organisation/VTTransferPowerViewController.h"

#include "app/account/AccountRequests.h"
#include "app/booking/Opener.h"
#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/MemberCells.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTTeacherInfomationViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTTransferPowerViewController::viewDidLoad() {
  standardBar(*this, "转让管理权", "转让");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  // The table must exist before getData runs, because both reply handlers call reloadData on it.
  mainTableView = table(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight), TableViewStyle::Plain,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  mainTableView->backgroundColor = Color::white(1);
  view()->addSubview(mainTableView);
  getData();
}

void VTTransferPowerViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  NoConnection(nullptr, nullptr);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle("个人中心-我的机构-转让管理权页");
}

void VTTransferPowerViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  getData();
}

void VTTransferPowerViewController::getData() {
  // The table is not reloaded here, so old rows may still be on screen while the lists are empty;
  // the range checks in the row methods cover that gap.
  listArr.clear();
  allBoolArr.clear();
  // A new list: the earlier choice goes with its marks.
  selectModel.reset();
  request::post<VTTransferPowerViewController>(
      *this, "user_api.php", {{"action", "organization_members"}, {"uid", VTTools::uid()}}, view().get(),
      [](VTTransferPowerViewController& self, const kit::Value& reply) {
        // A mark is pushed only together with its member: three items of which one does not parse
        // give two rows and two marks. A refused reply leaves the list empty.
        if (codeIsOne(reply) && reply["data"].isArray())
          for (const auto& item : reply["data"].items())
            if (auto m = records::fromJson<VTMemberListModel>(item)) {
              self.listArr.push_back(*m);
              self.allBoolArr.push_back("0");
            }
        self.mainTableView->reloadData();
      },
      [](VTTransferPowerViewController& self) { self.mainTableView->reloadData(); });
}

std::shared_ptr<TableViewCell> VTTransferPowerViewController::cellForRowAtIndexPath(TableView* table,
                                                                                     const IndexPath& indexPath) {
  const std::string id = "cellid" + std::to_string(indexPath.row);
  auto cell = std::dynamic_pointer_cast<VTTransferTableViewCell>(table->dequeueReusableCellWithIdentifier(id));
  if (!cell) cell = std::make_shared<VTTransferTableViewCell>(TableViewCellStyle::Default, id);
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  const auto row = static_cast<size_t>(indexPath.row);
  if (row >= listArr.size()) return cell;
  const auto& m = listArr[row];
  cell->setCellWithWithTableView(m.avatar, m.real_name, m.org_auth, m.show_teacher, allBoolArr[row], indexPath);
  // The screen holds the table and the table its cells, so a strong pointer in the block would
  // form a cycle and keep the screen alive.
  std::weak_ptr<VTTransferPowerViewController> weak = sharedAs<VTTransferPowerViewController>();  // expired: gone
  const long r = indexPath.row;
  cell->selectBlock = [weak, r](Button*) {
    if (auto self = weak.lock()) self->chooseRow(r);
  };
  return cell;
}

// Clears every mark before setting one, which keeps the choice single: with row 0 marked, choosing
// row 2 of three turns 1,0,0 into 0,0,1.
void VTTransferPowerViewController::chooseRow(long row) {
  if (row < 0 || static_cast<size_t>(row) >= listArr.size()) return;
  for (auto& mark : allBoolArr) mark = "0";
  allBoolArr[static_cast<size_t>(row)] = "1";
  // A copy, not a reference into listArr, so clearing the list cannot leave it dangling; getData
  // has to reset it explicitly.
  selectModel = listArr[static_cast<size_t>(row)];
  mainTableView->reloadData();
}

void VTTransferPowerViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  const auto row = static_cast<size_t>(indexPath.row);
  if (row >= listArr.size()) return;
  const auto& m = listArr[row];
  auto detail = std::make_shared<VTTeacherInfomationViewController>();
  detail->changer_id = m.id;
  detail->vctTitle = "成员详情";
  // The member's own role travels in myIdentity, while org_auth below is a fixed "2" for every
  // row; the two are not interchangeable.
  detail->myIdentity = m.org_auth;
  detail->phoneNumber = m.mobile;
  detail->org_auth = "2";
  detail->isShowInfo = intOf(m.show_teacher) != 0;
  if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

void VTTransferPowerViewController::rightCustomButtonClick(Button*) {
  if (!selectModel || selectModel->id.empty()) return toast(*this, "请选择需转让的用户");
  if (selectModel->id == VTTools::uid()) return toast(*this, "该用户已经是管理员");
  std::make_shared<AlertView>("提示", "确定转让管理权？", static_cast<AlertViewDelegate*>(this), "取消",
                              std::vector<std::string>{"确定"})
      ->show();
}

void VTTransferPowerViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // Index 0 is the cancel button. The choice is checked again because a reload while the alert is
  // open resets it.
  if (buttonIndex != 1 || !selectModel) return;
  request::post<VTTransferPowerViewController>(
      *this, "user_api.php",
      {{"action", "update_user_auth"}, {"uid", VTTools::uid()}, {"to_uid", selectModel->id}, {"auth", "2"}},
      view().get(),
      [](VTTransferPowerViewController& self, const kit::Value& reply) {
        if (!codeIsOne(reply)) return toast(self, messageOf(reply));
        toast(self, "转让管理权成功");
        if (auto* d = self.delegate.get()) d->resetVTCertificateAuthorityViewController();
        account::later(self, kBackDelay, &VTTransferPowerViewController::back);
      },
      [](VTTransferPowerViewController& self) { toast(self, "请求失败"); });
}

void VTTransferPowerViewController::back() {
  // Without a page below that implements the delegate interface, this is a plain pop. Otherwise
  // that page gets its new identity before it is shown again.
  auto* below = openerAs<VTTransferPowerViewControllerDelegate>(this);
  auto* nav = navigationController();
  if (!nav) return;
  if (!below) {
    nav->popViewControllerAnimated(true);
    return;
  }
  below->setIdentity("1");
  nav->popToViewController(dynamic_cast<ViewController*>(below), true);
}

}  // namespace app
