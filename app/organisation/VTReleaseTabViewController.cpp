/*
 * Shows one of two lists, chosen by the title, and reports the tapped record. An appearance
 * empties the rows and, for a known title, picks the endpoint and the remembered position and
 * posts the request. The reply fills one of the two vectors, sizes the marks to match and reloads
 * the table. The tap handler leaves the position in the shared Singleton, where the next screen of
 * the same kind finds it.
 */
#include "app/organisation/VTReleaseTabViewController.h"

#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/ReleaseCells.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTReleaseTabViewController::viewDidLoad() {
  standardBar(*this, titleIdentfierStr);
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageGrey;
  mainTableview = table(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight), TableViewStyle::Plain,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  view()->addSubview(mainTableview);
}

void VTReleaseTabViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  initWithData();
}

void VTReleaseTabViewController::initWithData() {
  stores.clear();
  teachers.clear();
  SNameBool.clear();
  auto& shared = Singleton::shareSingleton();
  std::string endpoint, action;
  // -1 stands for no remembered row; it fails the range test in takeReply, so nothing gets marked.
  long remembered = -1;
  if (isStoreList()) {
    Common::recordPagepathWithTitle("发布课程第一步-门店选择页");
    endpoint = "course_api.php";
    action = "get_school";
    if (isSetBool) remembered = static_cast<long>(shared.releaseSelectSchoolRow);
  } else if (titleIdentfierStr == kTeachers) {
    Common::recordPagepathWithTitle("发布课程第二步-授课老师选择页");
    endpoint = "user_api.php";
    action = "get_school_teaching";
    if (isSetBool) remembered = static_cast<long>(shared.releaseSelectTeacherRow);
  } else {
    return;
  }
  // The rows were cleared above, so the table must drop its old cells now; it stays empty until
  // the reply arrives.
  mainTableview->reloadData();
  request::post<VTReleaseTabViewController>(
      *this, endpoint, {{"action", action}, {"uid", VTTools::uid()}}, nullptr,
      [remembered](VTReleaseTabViewController& self, const kit::Value& reply) { self.takeReply(reply, remembered); });
}

void VTReleaseTabViewController::takeReply(const kit::Value& reply, long remembered) {
  if (!codeIsTextOne(reply)) return;
  // Stores come directly under data, teachers one level deeper under data.list. Without an array
  // there, the table stays empty.
  const kit::Value& list = isStoreList() ? reply["data"] : reply["data"]["list"];
  if (!list.isArray()) return;
  for (const auto& item : list.items()) {
    if (isStoreList()) {
      // Records that fromJson cannot read are skipped, so row positions count the readable ones.
      if (auto s = records::fromJson<VTReleaseCourseSModel>(item)) stores.push_back(*s);
    } else if (auto t = records::fromJson<VTSchoolTeachingModel>(item)) {
      teachers.push_back(*t);
    }
  }
  // The marks are sized once the rows are in, because the remembered position is tested against
  // this count: with 3 rows, position 2 marks the last and 3 marks nothing.
  SNameBool.assign(static_cast<size_t>(rowCount()), false);
  // The remembered row is a position, applied to whatever list came now; a
  // position the list does not have marks nothing.
  if (remembered >= 0 && remembered < rowCount()) SNameBool[static_cast<size_t>(remembered)] = true;
  mainTableview->reloadData();
}

long VTReleaseTabViewController::rowCount() const {
  return static_cast<long>(isStoreList() ? stores.size() : teachers.size());
}

std::shared_ptr<TableViewCell> VTReleaseTabViewController::cellForRowAtIndexPath(TableView* table,
                                                                                  const IndexPath& indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  // Marks and records are both checked against the row, so a row the vectors do not have gives an
  // unmarked or blank cell instead of a read past the end.
  const bool marked = row < SNameBool.size() && SNameBool[row];
  if (isStoreList()) {
    if (row >= stores.size()) return std::make_shared<TableViewCell>();
    return VTReleaseSchoolTableViewCell::GetCellWithTableView(table, stores[row].name, stores[row].address, marked);
  }
  if (row >= teachers.size()) return std::make_shared<TableViewCell>();
  return VTReleaseTeacherTableViewCell::GetCellWithTableView(table, teachers[row].avatar, teachers[row].real_name, marked);
}

std::optional<double> VTReleaseTabViewController::heightForRowAtIndexPath(TableView*, const IndexPath&) {
  return isStoreList() ? kStoreRowHeight : kTeacherRowHeight;
}

void VTReleaseTabViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  const auto row = static_cast<size_t>(indexPath.row);
  // A negative row turns into a huge size_t in the cast, so this one test refuses both ends.
  if (row >= static_cast<size_t>(rowCount())) return;
  // Clearing the marks first keeps the choice single.
  SNameBool.assign(SNameBool.size(), false);
  SNameBool[row] = true;
  table->reloadData();
  auto& shared = Singleton::shareSingleton();
  if (isStoreList()) {
    if (auto* d = delegate.get()) d->selectNewVaule(stores[row]);
    shared.releaseSelectSchoolRow = indexPath.row;
  } else {
    if (auto* d = delegate.get()) d->selectTeachVaule(teachers[row]);
    shared.releaseSelectTeacherRow = indexPath.row;
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
