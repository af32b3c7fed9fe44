/*
 * Builds the screen from a single reply: a contact list request is posted on load, and its answer
 * is turned into one button row per contact. contactList and rows are cleared and filled together,
 * so the index kept in a row's tag, or in its edit button's tag with an offset, finds the contact
 * again when a tap arrives. A tap on a row, or the back button when a contact was already chosen,
 * reports to the delegate and pops the screen. Reloading runs the same request and rebuilds the
 * list from nothing.
 */
#include "app/booking/VTContacterListViewController.h"

#include "app/booking/BookingScale.h"
#include "app/booking/Opener.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using booking::accent;
using booking::byHeight;
using booking::byWidth;
using booking::isShortScreen;

namespace {
const Color kOtherGrey = Color::rgb(131, 131, 131);
const std::string kOrderApi = "order_api.php";
}  // namespace

void VTContacterListViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("联系人列表");
  VTBaseViewController::viewDidLoad();
  // A delegate set by the opener is kept; the screen beneath is looked up only when none was
  // given.
  if (!delegate) delegate = openerAs<VTContacterListViewControllerDelegate>(this);
  // contactListArrived adds rows to scrollView, which is assigned at the end of this method, so
  // the reply has to be delivered after viewDidLoad returns.
  requestContactList();
  auto bottom = make<View>(Rect(0, screenHeight() - kBottomHeight, screenWidth(), kBottomHeight));
  bottom->backgroundColor = Color::rgb(246, 241, 234);
  auto add = make<Button>(bottom->bounds());
  add->backgroundColor = accent();
  add->setTitle("新建联系人");
  add->setTitleColor(Color::whiteColor());
  add->titleLabel()->font = Font::systemFontOfSize(16);
  add->addTarget(this, &VTContacterListViewController::newContactButtonClick, ControlEvent::TouchUpInside);
  bottom->addSubview(add);
  view()->addSubview(bottom);
  scrollView = addListView(kNaviHeight, kBottomHeight);
}

void VTContacterListViewController::reloadContacterListData() { requestContactList(); }

// ---- The list

void VTContacterListViewController::requestContactList() {
  // Inside a navigation stack the request gets the view of the whole stack, not only this screen's
  // own; without one it falls back to this view.
  View* covered = navigationController() ? navigationController()->view().get() : view().get();
  request::post<VTContacterListViewController>(
      *this, kOrderApi, {{"action", "get_mail"}, {"uid", VTTools::uid()}}, covered,
      [](VTContacterListViewController& self, const kit::Value& reply) { self.contactListArrived(reply); });
}

// The old contacts and rows go before the reply is parsed, so a reply that can't be read leaves
// the list empty instead of showing stale entries.
void VTContacterListViewController::contactListArrived(const kit::Value& reply) {
  contactList.clear();
  for (auto& row : rows) row->removeFromSuperview();
  rows.clear();
  const auto model = records::fromJson<VTContacter_Model>(reply);
  if (!model) return;  // a reply without code, msg or data reads as no contacts
  for (const auto& contact : model->data) {
    contactList.push_back(contact);
    // The contact must already be in contactList, because buildRow reads it back by index. The
    // first contact gives size 1 and so index 0.
    rows.push_back(buildRow(contactList.size() - 1));
    scrollView->addSubview(rows.back());
    // The content height follows the bottom of the newest row, so after three rows it is three row
    // heights.
    scrollView->setContentSize(Size(screenWidth(), rows.back()->frame().maxY()));
  }
}

// Rows are placed by index alone, row 2 starting two row heights down, so a change of order or
// length needs the rows rebuilt.
std::shared_ptr<Button> VTContacterListViewController::buildRow(size_t index) {
  const VTContacterList_Model& contact = contactList[index];
  const bool chosen = contact.contactId == contactId;
  const double h = byHeight(130), w = screenWidth();
  auto row = make<Button>(Rect(0, static_cast<double>(index) * h, w, h));
  row->backgroundColor = Color::whiteColor();
  row->tag = static_cast<int>(index);
  row->addTarget(this, &VTContacterListViewController::contactRowClick, ControlEvent::TouchUpInside);
  auto line = make<View>(Rect(0, h - 0.7, w, 0.7));
  line->backgroundColor = Color::rgb(239, 239, 239);
  row->addSubview(line);
  // A short screen scales both sides by width, which keeps the mark square; other screens scale
  // the height on its own.
  const double markW = byWidth(44), markH = isShortScreen() ? byWidth(44) : byHeight(44);
  auto mark = make<ImageView>(Rect(12, (h - markH) / 2, markW, markH));
  mark->image = Image::imageNamed(chosen ? "order_choose_btn" : "order_nonechoose_btn");
  row->addSubview(mark);
  const Color textColor = chosen ? accent() : kOtherGrey;
  // Measured at size 16, the same as the label's font below. Change both together, or the name may
  // be cut off and the badge misplaced.
  const double nameX = mark->frame().maxX() + 12, nameWidth = Common::getLabelWidthWith(contact.name, 16);
  // Name and number are two lines of 20, centred as one block of 40. In a row 100 high the name
  // starts at 30 and the number at 50.
  auto name = make<Label>(Rect(nameX, (h - 40) / 2, nameWidth, 20));
  name->setText(contact.name);
  name->font = Font::systemFontOfSize(16);
  name->textColor = textColor;
  row->addSubview(name);
  auto mobile = make<Label>(Rect(nameX, name->frame().maxY(), 160, 20));
  mobile->setText(contact.mobile);
  mobile->font = Font::systemFontOfSize(14);
  mobile->textColor = textColor;
  row->addSubview(mobile);
  if (contact.isdefault == "1") {
    // Half the badge height is taken from the name's middle, so the two share a centre line.
    auto badge = make<Label>(Rect(name->frame().maxX() + 10, name->frame().midY() - 6, 24, 12));
    badge->setText("默认");
    badge->backgroundColor = accent();
    badge->textColor = Color::whiteColor();
    badge->font = Font::systemFontOfSize(10);
    badge->textAlignment = TextAlignment::Center;
    row->addSubview(badge);
  }
  const double editW = byWidth(70), editH = isShortScreen() ? byWidth(70) : byHeight(70);
  auto edit = make<Button>(Rect(w - 8 - editW, (h - editH) / 2, editW, editH));
  edit->setBackgroundImage(Image::imageNamed("contact_edit_btn"));
  // The edit button of row 3 carries tag 103, and editButtonClick takes the base off again. Row
  // tags have no offset, so the two handlers can't be swapped.
  edit->tag = static_cast<int>(index) + kEditTagBase;
  edit->addTarget(this, &VTContacterListViewController::editButtonClick, ControlEvent::TouchUpInside);
  row->addSubview(edit);
  return row;
}

// ---- Choosing, adding, editing, leaving

void VTContacterListViewController::contactRowClick(Button* row) {
  // A null row gives -1, which becomes the largest size_t and fails the range check below.
  const auto index = static_cast<size_t>(row ? row->tag : -1);
  if (index >= contactList.size()) return;  // the tag names a row of the list shown
  // A copy, so the values passed on stay valid even if the delegate call leads to contactList
  // being refilled.
  const VTContacterList_Model contact = contactList[index];
  auto life = delegate.lockLife();
  if (auto* d = delegate.get()) d->sendContacterName(contact.name, contact.mobile, contact.contactId, kHideBorder);
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTContacterListViewController::newContactButtonClick() {
  if (auto* nav = navigationController())
    nav->pushViewController(
        NeighbourScreens::make("VTNewOrEditContacterViewController", kit::Value::object({{"source", "new"}})), true);
}

void VTContacterListViewController::editButtonClick(Button* button) {
  // Tag 103 gives index 3. A null button, or a tag below the base, wraps to a huge index and is
  // turned away by the next check.
  const auto index = static_cast<size_t>(button ? button->tag - kEditTagBase : -1);
  if (index >= contactList.size()) return;
  const VTContacterList_Model& c = contactList[index];
  if (auto* nav = navigationController())
    nav->pushViewController(NeighbourScreens::make("VTNewOrEditContacterViewController",
                                                   kit::Value::object({{"source", "edit"},
                                                                       {"contactId", c.contactId},
                                                                       {"name", c.name},
                                                                       {"mobile", c.mobile},
                                                                       {"isdefault", c.isdefault}})),
                            true);
}

// Without a chosen contact the screen just closes and the delegate hears nothing. Otherwise the
// name and number are looked up afresh in contactList, and three empty strings are sent when the
// id is no longer there.
void VTContacterListViewController::baseBackButtonClick() {
  if (!contactId.empty()) {
    std::string name, mobile, id;
    for (const auto& c : contactList)
      if (c.contactId == contactId) {  // the last match counts
        name = c.name;
        mobile = c.mobile;
        id = c.contactId;
      }
    if (auto* d = delegate.get()) d->sendContacterName(name, mobile, id, kHideBorder);
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
