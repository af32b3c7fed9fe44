/*
 * Runs the two-row form that adds a member. The page's name and phoneNumber hold the form's state:
 * the cells write edits into them through blocks, the address book sets them from outside, and
 * each reload copies them back into the fields. Saving commits the open edit, checks both values
 * and raises an alert; the alert's confirmation sends the request. Accepted replies notify the
 * delegate before the delayed return.
 */
#include "app/organisation/VTAddMemberViewController.h"

#include "app/account/AccountRequests.h"
#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTAddressBookViewController.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

// Builds the subviews on the first call and afterwards refreshes just the field. A cell must
// therefore keep the row it was built for: one built for row 0 has no contentTextfieldTwo, and
// using it for row 1 would dereference null.
void VTAddMemberTableViewCell::setCellWithName(const std::string& name, const std::string& phoneNumber,
                                               const IndexPath& index) {
  const double w = screenWidth();
  const bool nameRow = index.row == 0;
  if (contentView()->subviews().empty()) {
    auto icon = make<ImageView>(Rect(10, 20, 20, 20));
    icon->image = Image::imageNamed(nameRow ? "icon_name_job" : "icon_phone_number_job");
    contentView()->addSubview(icon);
    contentView()->addSubview(label(Rect(35, 20, 60, 20), nameRow ? "姓名" : "手机号码", 14, kDark));
    contentView()->addSubview(band(Rect(10, 60 - 0.7, w - 20, 0.7), kLineGrey));
    if (nameRow) {
      contentTextfield = make<TextField>(Rect(105, 20, 200, 20));
      contentTextfield->tag = 0;
      contentTextfield->delegate = static_cast<TextFieldDelegate*>(this);
      contentView()->addSubview(contentTextfield);
      chooseButton = make<Button>(Rect(w - 60, 20, 60, 22));
      chooseButton->setImage(Image::imageNamed("contacts"));
      chooseButton->setTitle("选择");
      chooseButton->setTitleColor(kGreen);
      chooseButton->titleLabel()->font = VTFont::systemFontOfSize(13);
      chooseButton->addTarget(this, &VTAddMemberTableViewCell::choosePhoneNember, ControlEvent::TouchUpInside);
      contentView()->addSubview(chooseButton);
    } else {
      contentTextfieldTwo = make<CardorPhoneNumberFormat>(Rect(105, 20, 200, 20));
      contentTextfieldTwo->tag = 1;
      contentTextfieldTwo->keyboardType = KeyboardType::NumberPad;
      // The field belongs to this cell, so a strong capture in its block would make a cycle and
      // keep both alive.
      std::weak_ptr<VTAddMemberTableViewCell> weak = sharedAs<VTAddMemberTableViewCell>();  // expired: gone
      contentTextfieldTwo->block = [weak](const std::string& text) {
        if (auto self = weak.lock(); self && self->textBlock) self->textBlock(text);
      };
      contentView()->addSubview(contentTextfieldTwo);
    }
  }
  TextField* field = nameRow ? contentTextfield.get() : contentTextfieldTwo.get();
  const std::string& value = nameRow ? name : phoneNumber;
  field->textColor = kSoft;
  // The hint for a required value is set just while the value is empty, and cleared again once a
  // reload brings one.
  field->placeholder = value.empty() ? "必填" : "";
  field->setText(value);
}

void VTAddMemberTableViewCell::choosePhoneNember(Button* sender) {
  if (choosePhoneNumberblock) choosePhoneNumberblock(sender);
}

// The name reaches the page when editing ends, not with each keystroke, so whoever reads the
// page's name must end editing first.
void VTAddMemberTableViewCell::textFieldDidEndEditing(TextField* field) {
  if (textFieldBlock) textFieldBlock(field);
}

void VTAddMemberViewController::viewDidLoad() {
  standardBar(*this, "添加成员", "保存");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  mainTableView = table(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight), TableViewStyle::Plain,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  mainTableView->backgroundColor = Color::white(1);
  view()->addSubview(mainTableView);
  // The page's view holds the recognizer, so the block takes the page weakly to avoid a cycle.
  std::weak_ptr<VTAddMemberViewController> weak = sharedAs<VTAddMemberViewController>();  // expired: gone
  auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->endEditView();
  });
  view()->addGestureRecognizer(tap);
}

void VTAddMemberViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle("个人中心-我的机构-添加成员页");
  // Reloading on each appearance shows the name and number that the address book set while this
  // page was covered.
  mainTableView->reloadData();
}

std::shared_ptr<TableViewCell> VTAddMemberViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& ip) {
  // Each row has its own identifier, \"cell0\" or \"cell1\", so a reused cell comes back with the
  // field that its row needs.
  const std::string id = "cell" + std::to_string(ip.row);
  auto cell = std::dynamic_pointer_cast<VTAddMemberTableViewCell>(table->dequeueReusableCellWithIdentifier(id));
  if (!cell) cell = std::make_shared<VTAddMemberTableViewCell>(TableViewCellStyle::Default, id);
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  cell->setCellWithName(name, phoneNumber, ip);
  std::weak_ptr<VTAddMemberViewController> weak = sharedAs<VTAddMemberViewController>();  // expired: gone
  // The blocks are set anew at each configuration and hold the page weakly, because the page owns
  // the table and, through it, the cells. Tag 0 marks the name field; the mobile field reports
  // through textBlock instead.
  cell->textFieldBlock = [weak](TextField* field) {
    if (auto self = weak.lock(); self && field && field->tag == 0) self->name = field->text();
  };
  if (ip.row == 0) {
    cell->choosePhoneNumberblock = [weak](Button*) {
      if (auto self = weak.lock()) self->gotoBookViewController();
    };
  } else {
    cell->textBlock = [weak](const std::string& text) {
      if (auto self = weak.lock()) self->phoneNumber = text;
    };
  }
  return cell;
}

void VTAddMemberViewController::endEditView() { view()->endEditing(true); }

void VTAddMemberViewController::rightCustomButtonClick(Button*) {
  // Ending the edit comes first so that a name still being typed is stored before the checks read
  // it.
  endEditView();
  if (name.empty() || phoneNumber.empty()) return toast(*this, "姓名或手机号不能为空");
  // phoneNumber itself keeps its blanks, so they are removed here for the check and again for the
  // request. When removal yields no value, empty text is checked instead.
  if (!Common::validateMobile(Common::removeWhiteSpace(phoneNumber).value_or("")))
    return toast(*this, "输入的手机号格式不正确");
  std::make_shared<AlertView>("提示", "确认添加成员？", static_cast<AlertViewDelegate*>(this), "取消",
                              std::vector<std::string>{"确定"})
      ->show();
}

void VTAddMemberViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // Button 0 is \"取消\" and button 1 is \"确定\"; any index but 1 ends here with nothing sent.
  if (buttonIndex != 1) return;
  endEditView();
  request::post<VTAddMemberViewController>(
      *this, "user_api.php",
      {{"action", "organization_add_member"},
       {"org_uid", VTTools::uid()},
       {"mobile", Common::removeWhiteSpace(phoneNumber).value_or("")},
       {"org_dname", name},
       {"org_auth", "1"}},
      view().get(),
      [](VTAddMemberViewController& self, const kit::Value& reply) {
        // A refusal shows the server's own message and leaves the page open with its values, so
        // the user can correct them and save again.
        if (!codeIsOne(reply)) return toast(self, messageOf(reply));
        toast(self, "添加成功");
        // The delegate is held weakly and may be gone by the time the reply arrives, hence the
        // null test.
        if (auto* d = self.delegate.get()) d->resetMemberList();
        account::later(self, kBackDelay, &VTAddMemberViewController::goBack);
      },
      [](VTAddMemberViewController& self) { toast(self, "网络连接失败"); });
}

void VTAddMemberViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Access is settled before the book is opened, and the page may have closed by the time the answer
// comes. The pushed page is given no reference to this one; it looks up its opener when a contact
// is chosen.
void VTAddMemberViewController::gotoBookViewController() {
  std::weak_ptr<VTAddMemberViewController> weak = sharedAs<VTAddMemberViewController>();  // expired: gone
  Common::CheckAddressBookAuthorization([weak](bool granted) {
    auto self = weak.lock();
    if (!self) return;
    if (!granted) return toast(*self, "请到设置>隐私>通讯录打开本应用的权限设置");
    if (auto* nav = self->navigationController()) nav->pushViewController(std::make_shared<VTAddressBookViewController>(), true);
  });
}

}  // namespace app
