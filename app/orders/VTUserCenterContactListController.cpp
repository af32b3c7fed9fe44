/*
 * Shows the user's contacts as one tappable button per contact, stacked in a scroll view above a
 * bar with the button for a new one. Loading the screen, retrying after the network cover and a
 * change reported by the editor run the same request, whose reply goes to takeReply. That method
 * empties the records and the rows, then builds both again in step, so a button's tag is its
 * contact's index in listArray. Tapping a row relies on that index to fill the editor, which gets
 * this screen as its delegate.
 */
#include "app/orders/VTUserCenterContactListController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/orders/OrderViews.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using orders::label;

namespace {

const Color kTextGrey = Color::rgb(131, 131, 131);

}  // namespace

// Scaled by screen height rather than fixed: the 130 design points come out as 65 on the screen
// the tests use.
double VTUserCenterContactListController::rowHeight() { return booking::byHeight(130); }

void VTUserCenterContactListController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("联系人列表");
  VTBaseViewController::viewDidLoad();
  listArray.clear();
  // The reply handler walks scrollView, which is created further down, so the reply has to arrive
  // after this method has gone on to build it.
  initContacterListDataWithUid(VTTools::uid());
  bottomView = orders::bottomBar("新建联系人", &newButton);
  newButton->addTarget(this, &VTUserCenterContactListController::newContacterButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(bottomView);
  const double w = screenWidth();
  // The height leaves out the navigation bar and the bottom bar, so the last row can be scrolled
  // clear of the button for a new contact.
  scrollView = make<ScrollView>(Rect(0, kNaviHeight, w, screenHeight() - kNaviHeight - orders::kBottomBarHeight));
  scrollView->alwaysBounceVertical = true;
  view()->addSubview(scrollView);
}

void VTUserCenterContactListController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  view()->backgroundColor = Color::white(1);
  MainViewController::setTabbarHidden(this, true);
  NoConnection(nullptr, nullptr);
}

void VTUserCenterContactListController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTUserCenterContactListController::refreshNoWiFiView() {
  removeNoWiFiView();
  initContacterListDataWithUid(VTTools::uid());
}

void VTUserCenterContactListController::reloadContacterListData() { initContacterListDataWithUid(VTTools::uid()); }

void VTUserCenterContactListController::initContacterListDataWithUid(const std::string& uid) {
  // The overlay goes on the navigation controller's view when there is one; a screen outside a
  // stack uses its own view.
  auto* overlay = navigationController() ? navigationController()->view().get() : view().get();
  request::post<VTUserCenterContactListController>(
      *this, "order_api.php", {{"action", "get_mail"}, {"uid", uid}}, overlay,
      [](VTUserCenterContactListController& self, const kit::Value& reply) { self.takeReply(reply); });
}

void VTUserCenterContactListController::takeReply(const kit::Value& reply) {
  listArray.clear();
  // Iterates over a copy, because removeFromSuperview changes the scroll view's own list during
  // the loop. Only buttons are removed, so other subviews of the scroll view stay.
  for (const auto& v : std::vector<std::shared_ptr<View>>(scrollView->subviews()))
    if (std::dynamic_pointer_cast<Button>(v)) v->removeFromSuperview();
  // A reply that is not a contact list leaves the list empty.
  const auto model = records::fromJson<VTContacter_Model>(reply);
  if (!model) return;
  for (const auto& contact : model->data) {
    listArray.push_back(contact);
    // The contact is appended first, so size minus one is its own index: the second contact gets
    // row 1.
    initCellButtonWithModel(contact, static_cast<long>(listArray.size() - 1));
    scrollView->setContentSize(Size(screenWidth(), rowHeight() * static_cast<double>(listArray.size())));
  }
}

// With a height of 65, row 1 starts at y 65, its name at 12.5 within the row and its number 20
// lower.
void VTUserCenterContactListController::initCellButtonWithModel(const VTContacterList_Model& model, long row) {
  const double w = screenWidth(), h = rowHeight();
  auto cell = make<Button>(Rect(0, h * static_cast<double>(row), w, h));
  cell->backgroundColor = Color::white(1);
  cell->tag = static_cast<int>(row);
  cell->addTarget(this, &VTUserCenterContactListController::cellButtonClick, ControlEvent::TouchUpInside);
  cell->addSubview(orders::band(Rect(0, h - 0.7, w, 0.7), Color::white(239.0 / 255)));
  const bool isDefault = model.isdefault == "1";
  const Color color = isDefault ? booking::accent() : kTextGrey;
  // The name is measured because the badge follows it: a name 48 wide puts the badge at x 70.
  const double nameWidth = Common::getLabelWidthWith(model.name, 16);
  cell->addSubview(label(Rect(12, (h - 40) / 2, nameWidth, 20), model.name, 16, color));
  cell->addSubview(label(Rect(12, (h - 40) / 2 + 20, 160, 20), model.mobile, 14, color));
  if (isDefault) {
    auto badge = label(Rect(12 + nameWidth + 10, (h - 40) / 2 + 4, 24, 12), "默认", 10, Color::white(1), TextAlignment::Center);
    badge->backgroundColor = booking::accent();
    cell->addSubview(badge);
    const double markW = w * 44 / 750, markH = booking::byHeight(44);
    auto mark = make<ImageView>(Rect(w - 12 - markW, (h - markH) / 2, markW, markH));
    mark->image = Image::imageNamed("order_choose_btn");
    // The offset of 100 tells the mark from its row's button: in row 1 the button has tag 1 and
    // the mark 101.
    mark->tag = static_cast<int>(row + 100);
    cell->addSubview(mark);
  }
  scrollView->addSubview(cell);
}

void VTUserCenterContactListController::newContacterButtonClick() {
  auto editor = std::make_shared<VTNewOrEditContacterViewController>("new");
  editor->delegate = sharedAs<VTUserCenterContactListController>();
  if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

void VTUserCenterContactListController::cellButtonClick(Button* sender) {
  // Checks the tag against the present list before it is used as an index, since each reply
  // rebuilds listArray.
  if (!sender || sender->tag < 0 || static_cast<size_t>(sender->tag) >= listArray.size()) return;
  const auto& contact = listArray[static_cast<size_t>(sender->tag)];
  auto editor = std::make_shared<VTNewOrEditContacterViewController>("edit");
  editor->contactId = contact.contactId;
  editor->name = contact.name;
  editor->mobile = contact.mobile;
  editor->isdefault = contact.isdefault;
  editor->delegate = sharedAs<VTUserCenterContactListController>();
  if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

}  // namespace app
