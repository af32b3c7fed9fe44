/*
 * Lists the phone's contacts by section and hands the chosen one to the page that opened it.
 * Loading goes from the access request to a worker queue and back to the main queue, where
 * showSections installs the result and reloads the table. The table methods read titleListArray,
 * whose titles and sections run in parallel: title i names section i. Until the list arrives there
 * are no sections.
 */
#include "app/organisation/VTAddressBookViewController.h"

#include "app/booking/Opener.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTAddMemberViewController.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

VTAddressTableViewCell::VTAddressTableViewCell() : TableViewCell(TableViewCellStyle::Default, "Cell") {
  nameLable = make<Label>(Rect(10, 10, 260, 35));
  nameLable->font = VTFont::systemFontOfSize(17);
  nameLable->textColor = Color::blackColor();
  contentView()->addSubview(nameLable);
  // The line takes the last point of the 51-point row, from 50 to 51.
  lineImageView = make<View>(Rect(5, 50, 315, 1));
  addSubview(lineImageView);
  backgroundColor = Color::white(1);
  selectionStyle = TableViewCellSelectionStyle::None;
}

void VTAddressBookViewController::viewDidLoad() {
  standardBar(*this, "通讯录");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  mainTableView = make<TableView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  mainTableView->backgroundColor = Color::clear();
  mainTableView->dataSource = static_cast<TableViewDataSource*>(this);
  mainTableView->delegate = static_cast<TableViewDelegate*>(this);
  view()->addSubview(mainTableView);
  // Loading starts after the table is in place, because showSections reloads that table.
  getDataLoal();
}

void VTAddressBookViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle("个人中心-我的机构-添加成员-通讯录页");
}

void VTAddressBookViewController::getDataLoal() {
  // Only a weak reference travels through the queues, so closing the page during a long read lets
  // it go, and the worker never holds the page itself.
  std::weak_ptr<VTAddressBookViewController> weak = sharedAs<VTAddressBookViewController>();  // expired: nothing to show
  kit::device::AddressBook::shared().requestAccess([weak](bool granted) {
    if (!granted) return;  // the opener checked access; the list stays empty
    kit::globalQueue().async([weak] {
      auto sections = sectionAddressBook(kit::device::AddressBook::shared().people());
      // The lambda is mutable so that the finished list can be moved out of its capture; in a
      // const call the move would turn into a copy.
      kit::mainQueue().async([weak, sections = std::move(sections)]() mutable {
        if (auto self = weak.lock()) self->showSections(std::move(sections));
      });
    });
  });
}

void VTAddressBookViewController::showSections(AddressSections sections) {
  // The list is replaced before the reload, since the reload makes the table ask for the new
  // counts and rows.
  titleListArray = std::move(sections);
  loaded = true;
  mainTableView->reloadData();
}

long VTAddressBookViewController::numberOfSectionsInTableView(TableView*) {
  return static_cast<long>(titleListArray.sections.size());
}

long VTAddressBookViewController::numberOfRowsInSection(TableView*, long section) {
  // An unknown section counts as empty, which also gives it no header height and no header view.
  if (section < 0 || static_cast<size_t>(section) >= titleListArray.sections.size()) return 0;
  return static_cast<long>(titleListArray.sections[static_cast<size_t>(section)].size());
}

std::shared_ptr<TableViewCell> VTAddressBookViewController::cellForRowAtIndexPath(TableView*, const IndexPath& ip) {
  auto cell = std::make_shared<VTAddressTableViewCell>();
  const auto& list = titleListArray.sections.at(static_cast<size_t>(ip.section));
  if (static_cast<size_t>(ip.row) < list.size()) cell->nameLable->setText(list[static_cast<size_t>(ip.row)].name);
  // The last row of a section hides its line: with three contacts, row 2 gives 2 + 1 = 3.
  cell->lineImageView->hidden = static_cast<size_t>(ip.row) + 1 == list.size();
  return cell;
}

// The search mark shifts the letters by one against the sections, which
// sectionForSectionIndexTitle undoes.
std::vector<std::string> VTAddressBookViewController::sectionIndexTitlesForTableView(TableView*) {
  std::vector<std::string> titles{kSearchSymbol};
  titles.insert(titles.end(), titleListArray.titles.begin(), titleListArray.titles.end());
  return titles;
}

long VTAddressBookViewController::sectionForSectionIndexTitle(TableView*, const std::string& title, long index) {
  // The mark leads to the first section. With titles A, C and # the index shows the mark, A, C, #,
  // so C at index 2 gives section 1.
  if (title == kSearchSymbol || index <= 0) return 0;
  return index - 1;
}

std::optional<double> VTAddressBookViewController::heightForHeaderInSection(TableView* table, long section) {
  return numberOfRowsInSection(table, section) > 0 ? kHeaderHeight : 0;
}

std::shared_ptr<View> VTAddressBookViewController::viewForHeaderInSection(TableView* table, long section) {
  // An empty section leaves here, before its title is looked up; at() would throw if titles were
  // shorter than sections.
  if (numberOfRowsInSection(table, section) == 0) return nullptr;
  auto header = band(Rect(0, 0, screenWidth(), kHeaderHeight), Color::white(247.0 / 255));
  auto title = make<Label>(Rect(15, 2, 320, 23));
  title->font = Font::boldSystemFontOfSize(16);
  title->textColor = Color::blackColor();
  title->setText(titleListArray.titles.at(static_cast<size_t>(section)));
  header->addSubview(title);
  return header;
}

void VTAddressBookViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& ip) {
  table->deselectRowAtIndexPath(ip, true);
  if (ip.section < 0 || static_cast<size_t>(ip.section) >= titleListArray.sections.size()) return;
  const auto& list = titleListArray.sections[static_cast<size_t>(ip.section)];
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= list.size()) return;
  const auto& entry = list[static_cast<size_t>(ip.row)];
  // The receiver is looked up at the moment of choosing. Without an add-member page as opener, or
  // without a navigation controller, the choice changes nothing.
  auto* below = openerAs<VTAddMemberViewController>(this);
  auto* nav = navigationController();
  if (!below || !nav) return;
  // Both values are set before the return, because the add-member page refills its fields from
  // them as it appears.
  below->setName(entry.name);
  below->setPhoneNumber(cleanPhoneNumber(entry.tel));
  nav->popToViewController(below, true);
}

}  // namespace app
