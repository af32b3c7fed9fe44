/*
 * Fills a selectable tag list from dataArr and selectArr and keeps selectArr in step with each
 * tap, so saving needs nothing from the list view itself. Two paths lead to the delegate: a newly
 * created tag comes back through getNewValue and is passed on at once, while a saved choice is
 * passed on after the server accepts it. The type string decides the titles and which shared
 * EditRequest is posted and later updated. dataArr, selectArr, type and delegate must be set
 * before the view loads, since viewDidLoad reads them once.
 */
#include "app/organisation/VTChangeMsgLabelViewController.h"

#include "app/account/AccountRequests.h"
#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/EditRequest.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTChangeMsgLabelViewController::viewDidLoad() {
  standardBar(*this, type == kOrganisation ? "机构标签" : "老师标签", "保存");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  MainViewController::setTabbarHidden(this, true);
  const double w = screenWidth(), h = screenHeight();
  // The list ends at h - 154, just above the picture. With h = 667 the picture is 667 * 140 / 1334
  // = 70 high and starts at 517, while the list stops at 513.
  tagListView = make<TagListView>(Rect(0, kNaviHeight, w, h - kNaviHeight - 154));
  tagListView->canSelectTags = true;
  tagListView->maximumSelection = kMaxTags;
  tagListView->tagFont = VTFont::systemFontOfSize(14);
  tagListView->selectionLimitReached = [] { tip("所选标签不能超过6个"); };
  // The controller owns the tag list and the list keeps this block, so a strong pointer here would
  // form a cycle and neither would be freed.
  std::weak_ptr<VTChangeMsgLabelViewController> weak = sharedAs<VTChangeMsgLabelViewController>();  // expired: gone
  tagListView->didSelectTags = [weak](const std::vector<std::string>& chosen) {
    if (auto self = weak.lock()) self->selectArr = chosen;
  };
  view()->addSubview(tagListView);
  // A 480-point screen takes the picture height of a 568-point one, about 59.6 instead of 50.4.
  const double sh = h == 480 ? 568 : h, picH = sh * 140 / 1334;
  auto picture = make<ImageView>(Rect(0, h - 80 - picH, w, picH));
  picture->image = Image::imageNamed("tag_background");
  view()->addSubview(picture);
  contentArr.clear();
  for (const auto& t : dataArr) contentArr.push_back(t.name);
  tagListView->tags = contentArr;
  tagListView->selectedTags = selectArr;
  tagListView->reloadData();
  addTagsButton = greenButton(Rect((w - 160) / 2, h - 64, 160, 40), "+ 添加新标签", 15, 20);
  addTagsButton->addTarget(this, &VTChangeMsgLabelViewController::addTheLabel, ControlEvent::TouchUpInside);
  view()->addSubview(addTagsButton);
  // A missing ORG_AUTH reads as "", so the button stays hidden then too.
  addTagsButton->hidden = VTTools::oobjectForkey(keys::ORG_AUTH).value_or(kit::Value()).textOr("") != "2";
}

void VTChangeMsgLabelViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (type == kOrganisation) Common::recordPagepathWithTitle("个人中心-我的机构-修改标签页");
  else if (type == kTeacher)
    Common::recordPagepathWithTitle("个人中心-我的老师信息-修改标签页/个人中心-我的机构-成员详情页-修改标签页");
}

void VTChangeMsgLabelViewController::addTheLabel() {
  auto editor = std::make_shared<VTPersonResetViewController>();
  editor->typeNum = VTPersonResetViewController::kNewTag;
  editor->type = type;
  editor->delegate = sharedAs<VTChangeMsgLabelViewController>();
  if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

void VTChangeMsgLabelViewController::getNewValue(const std::string& value) {
  // The new tag goes to the front of contentArr but not into selectArr, so it is offered without
  // being chosen.
  contentArr.insert(contentArr.begin(), value);
  tagListView->tags = contentArr;
  tagListView->reloadData();
  if (auto* d = delegate.get()) d->resetNewInfoMsg("新增", {value});
}

void VTChangeMsgLabelViewController::saveDataToServer() {
  // The joined text is captured by value, so the text committed on success is exactly the text
  // that was posted.
  const std::string tags = joinList(selectArr);
  // A type other than the two known ones gives no request, and then, as with an empty edit
  // request, saving ends without a message.
  EditRequest* request = type == kTeacher ? &EditRequest::shareDic()
                         : type == kOrganisation ? &EditRequest::shareAuthorityDic()
                                                 : nullptr;
  if (!request || request->empty()) return;
  const bool teacher = type == kTeacher;
  request::post<VTChangeMsgLabelViewController>(
      *this, "user_api.php", request->with("tags", tags), nullptr,
      [teacher, tags](VTChangeMsgLabelViewController& self, const kit::Value& reply) {
        // On a refusal the editor stays open and the shared edit request keeps its former tags.
        if (!codeIsTextOne(reply)) return toast(self, messageOf(reply));
        (teacher ? EditRequest::shareDic() : EditRequest::shareAuthorityDic()).commit("tags", tags);
        toast(self, "更新成功");
        if (auto* d = self.delegate.get()) d->resetNewInfoMsg("选择", self.selectArr);
        account::later(self, kBackDelay, &VTChangeMsgLabelViewController::goBackView);
      },
      [](VTChangeMsgLabelViewController& self) { toast(self, "网络连接失败"); });
}

void VTChangeMsgLabelViewController::goBackView() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
