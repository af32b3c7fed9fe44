/*
 * Shows a teacher's profile in a three-section table and, where editing is on, lets its fields be
 * changed. Loading resets the shared EditRequest and fetches the profile; the reply fills the
 * members, seeds that request with the current values and builds the table. Saves made here send
 * the shared request with one field replaced, and request and screen take the new value after the
 * server accepts it. Name, introduction and tags are edited on other screens that report back
 * through delegate calls. Three conditions, isEdit, isOwnProfile and isShowInfo, decide what is
 * shown and what reacts to a tap.
 */
#include "app/organisation/VTTeacherInfomationViewController.h"

#include <cmath>

#include "app/account/AccountRequests.h"
#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/EditRequest.h"
#include "app/organisation/MemberCells.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/PictureRoad.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

constexpr double kInfoRow = 40, kHeadRow = 60, kShowcaseHeader = 25, kGap = 20;
const std::string kTeacherApi = "user_api.php";

// 1 is male, 0 is unset and gives an empty text, and other numbers read as female. The sex sheet
// sends "1" or "2", so 0 comes from a profile that was never filled in.
std::string sexText(const std::string& sex) {
  const long n = intOf(sex);
  return n == 1 ? "男" : n == 0 ? "" : "女";
}

}  // namespace

bool VTTeacherInfomationViewController::isOwnProfile() const { return changer_id == VTTools::uid(); }
// Tells whether the details may be shown outside edit mode: the teacher made them public, or is
// looking at their own profile.
bool VTTeacherInfomationViewController::detailsOpen() const { return isShowInfo || isOwnProfile(); }

void VTTeacherInfomationViewController::viewDidLoad() {
  standardBar(*this, vctTitle);
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageGrey;
  // This teacher's request from scratch: nothing of the teacher shown before is sent.
  kit::net::Fields request{{"action", "edit_teacher_info"}};
  // Editing someone else needs the organisation's side in the request: org_uid is the signed-in
  // user who makes the change, while uid stays the teacher being changed. On one's own profile
  // both would be the same person, so the pair is left out.
  if (!isOwnProfile()) request.insert(request.end(), {{"org_auth", "1"}, {"org_uid", VTTools::uid()}});
  request.emplace_back("uid", changer_id);
  EditRequest::shareDic().reset(request);
  // Edit mode follows from what the opener passed in, not from the reply, so it is settled before
  // getData can lay out a row: org_auth 2 or order_flag 1 turns it on.
  isEdit = intOf(org_auth) == 2 || intOf(order_flag) == 1;
  getData();
}

void VTTeacherInfomationViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  NoConnection(nullptr, nullptr);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle(vctTitle == kOwnTitle ? "个人中心-个人老师资料" : "个人中心-老师资料页");
}

void VTTeacherInfomationViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  getData();
}

// Fetches the profile and creates the table on the first reply, so mainTableView is null until
// then. Later replies reload the existing table. A reply with an unknown code still leads to a
// table, built from the values already held.
void VTTeacherInfomationViewController::getData() {
  request::post<VTTeacherInfomationViewController>(
      *this, kTeacherApi, {{"action", "get_teacher_info"}, {"uid", changer_id}}, view().get(),
      [](VTTeacherInfomationViewController& self, const kit::Value& reply) {
        const long code = reply["code"].intOr(0);
        // Code 1 carries a full profile; 11018 is also taken, but takeProfile then reads little
        // more than the name and avatar from it.
        if (code == 1 || code == 11018) self.takeProfile(reply);
        if (!self.mainTableView) {
          const double w = screenWidth();
          self.view()->addSubview(label(Rect(12, 74, w, 21), "信息填写完整将有更多的展示机会", 12, kSoft));
          self.mainTableView = table(Rect(0, 105, w, screenHeight() - 105), TableViewStyle::Grouped,
                                     static_cast<TableViewDataSource*>(&self), static_cast<TableViewDelegate*>(&self));
          self.view()->addSubview(self.mainTableView);
        } else {
          self.mainTableView->reloadData();
        }
        self.loaded = true;
      });
}

// Replaces the screen's values with those of the reply. The name moves with the code: under data
// for a full profile, at the top level otherwise. The avatar and the list of selectable tags are
// at the top level in both cases. With an incomplete profile sex becomes "0", shown as blank, and
// introduction, chosen tags and pictures become empty.
void VTTeacherInfomationViewController::takeProfile(const kit::Value& reply) {
  const bool complete = reply["code"].intOr(0) == 1;
  const kit::Value& data = reply["data"];
  name = (complete ? data["real_name"] : reply["real_name"]).textOr("");
  headUrl = reply["avatar"].textOr("");
  sex = complete ? data["sex"].textOr("") : "0";
  briefInfo = complete ? data["info"].textOr("") : "";
  const std::string tags = complete ? data["tags"].textOr("") : "";
  markArr = listOrEmpty(splitList(tags));
  allMarkArr.clear();
  if (reply["tags"].isArray())
    for (const auto& t : reply["tags"].items())
      if (auto m = records::fromJson<VTTagModel>(t)) allMarkArr.push_back(*m);
  teacherImageArr.clear();
  if (complete && data["mien"].isArray())
    for (const auto& p : data["mien"].items())
      if (auto pic = p["pic"].text(); pic && !pic->empty()) teacherImageArr.push_back(*pic);
  // The height is cached here because row height and divider position both read it; it has to
  // follow briefInfo and be computed before the table lays out its rows.
  teacherBriefHight = briefHeight(false);
  // Seeds the shared request with the current values. A later save replaces one field and sends
  // the rest along, so without this step the server would not get the unchanged ones.
  auto& request = EditRequest::shareDic();
  for (const auto& [key, value] : kit::net::Fields{{"real_name", name}, {"sex", sex}, {"info", briefInfo}, {"tags", tags},
                                                   {"mien_pic", joinList(teacherImageArr)}, {"avatar", headUrl}})
    request.commit(key, value);
}

// Returns the height of the introduction's text, or 20 when it is empty or hidden. A text measured
// at 58 gives 68, and the row adds 40 to reach 108. anyMode skips the visibility test, for a text
// that has just been edited.
double VTTeacherInfomationViewController::briefHeight(bool anyMode) const {
  if ((anyMode || detailsOpen() || isEdit) && !briefInfo.empty())
    return Common::getLabelHeightWith(briefInfo, screenWidth() - 30, 12) + 10;
  return 20;
}

long VTTeacherInfomationViewController::numberOfRowsInSection(TableView*, long section) {
  return section == 0 ? 2 : section == 1 ? 4 : 1;
}

std::optional<double> VTTeacherInfomationViewController::heightForRowAtIndexPath(TableView*, const IndexPath& ip) {
  if (ip.section == 0) return kInfoRow;
  if (ip.section == 1) return ip.row == 2 ? teacherBriefHight + 40 : kHeadRow;
  return showcaseHeight();
}

// Height of the picture row, which must hold what setImage draws. Two tiles share a line and edit
// mode adds the add tile: 3 pictures on a 375-wide screen make 4 tiles, 2 lines, 2 * (125.625 +
// 20) + 20 = 311.25, plus 60 when the remove button is there. The count is a double so that ceil
// sees the half line of an odd number.
double VTTeacherInfomationViewController::showcaseHeight() const {
  const double p = (screenWidth() - 40) * 3 / 8;
  const double n = static_cast<double>(teacherImageArr.size());
  if (isEdit) {
    // The same condition places the remove button in setImage; change both together, or the button
    // loses its space.
    const bool removable = vctTitle != kOwnTitle && !isOwnProfile();
    return std::ceil((n + 1) / 2) * (p + kGap) + kGap + (removable ? 60 : 0);
  }
  // Hidden pictures take no height, matching setImage, which then adds no tiles.
  if (!detailsOpen()) return 0;
  return std::ceil(n / 2) * (p + kGap) + kGap;
}

std::optional<double> VTTeacherInfomationViewController::heightForHeaderInSection(TableView*, long section) {
  return section == 2 ? kShowcaseHeader : 0.1;
}

std::shared_ptr<View> VTTeacherInfomationViewController::viewForHeaderInSection(TableView*, long section) {
  if (section != 2) return nullptr;
  auto header = band(Rect(0, 0, screenWidth(), kShowcaseHeader), kPageGrey);
  header->addSubview(label(Rect(10, 0, 100, 20), "老师风采", 14, kDark));
  return header;
}

std::optional<double> VTTeacherInfomationViewController::heightForFooterInSection(TableView*, long section) {
  // 40 leaves room for the icon note and 20 is a plain gap. The condition covers the same two
  // cases in which viewForFooterInSection adds a note.
  if (section == 0) return intOf(myIdentity) == 2 || (!isShowInfo && !isOwnProfile()) ? 40 : 20;
  if (section == 1) return 20;
  return isShowFootAlert ? 60 : 0.1;
}

std::shared_ptr<View> VTTeacherInfomationViewController::viewForFooterInSection(TableView*, long section) {
  const double w = screenWidth();
  auto footer = band(Rect(0, 0, w, 20), kPageGrey);
  // Grows the footer to 40 and centres the text on the icon: a 14-point icon starting at 10 has
  // its middle at 17, so the 12-point label starts at 11.
  auto note = [&](const std::string& icon, double side, double gap, const std::string& text) {
    footer->setFrame(Rect(0, 0, w, 40));
    auto image = make<ImageView>(Rect(10, 10, side, side));
    image->image = Image::imageNamed(icon);
    footer->addSubview(image);
    footer->addSubview(label(Rect(10 + side + gap, 10 + side / 2 - 6, w - 40, 12), text, 10, kSoft));
  };
  if (section == 0) {
    // A member can be an administrator and keep the profile private; the administrator note wins,
    // since the footer has room for one.
    if (intOf(myIdentity) == 2) note("icon_administrators_list", 10, 6, "该成员为管理员");
    else if (!isShowInfo && !isOwnProfile()) note("icon_closeeye", 14, 5, "该成员设置不公开个人老师资料");
  } else if (section == 2 && isShowFootAlert) {
    footer->setFrame(Rect(0, 0, w, 60));
    footer->addSubview(label(Rect(10, 10, w - 20, 20), "机构老师资料只能由所属机构的管理员进行完善,", 12, kSoft, TextAlignment::Center));
    footer->addSubview(label(Rect(10, 30, w - 20, 20), "若需修改或完善请联系所属机构的管理员", 12, kSoft, TextAlignment::Center));
  }
  return footer;
}

std::shared_ptr<TableViewCell> VTTeacherInfomationViewController::cellForRowAtIndexPath(TableView* table,
                                                                                         const IndexPath& ip) {
  const double w = screenWidth();
  if (ip.section == 0) {
    auto cell = std::dynamic_pointer_cast<VTMemmberInfoTableViewCell>(table->dequeueReusableCellWithIdentifier("cell"));
    if (!cell) cell = std::make_shared<VTMemmberInfoTableViewCell>();
    const bool nameRow = ip.row == 0;
    const std::string icon = nameRow ? "icon_name_job" : "icon_phone_number_job";
    const std::string title = nameRow ? "姓名" : "手机号码";
    const std::string value = nameRow ? name : phoneNumber;
    // Three cases: the name row in edit mode can be changed, the phone row in edit mode is shown
    // without being editable, and outside edit mode detailsOpen decides whether the value is
    // visible.
    if (isEdit && nameRow) cell->setCellWithImage(icon, title, value, true, true, ip);
    else if (isEdit) {
      cell->isShowInfo = true;
      cell->setCellWithImage(icon, title, value);
    } else {
      cell->setCellWithImage(icon, title, value, detailsOpen(), false, ip);
    }
    return cell;
  }
  if (ip.section == 2) {
    // Built anew for each request rather than dequeued, because setImage adds its tiles as
    // subviews and a reused cell would keep the old ones underneath.
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell2");
    cell->backgroundColor = kPageGrey;
    cell->contentView()->backgroundColor = kPageGrey;
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    setImage(*cell);
    return cell;
  }
  const bool open = detailsOpen() || isEdit;
  if (ip.row < 2) {
    auto cell = std::make_shared<VTTeacherHeadTableViewCell>();
    if (ip.row == 0) {
      const std::string shown = isEdit || isOwnProfile() || isShowInfo ? headUrl : "";
      // The owner may change the avatar even outside edit mode, unless the screen was opened from
      // the course detail. didSelectRowAtIndexPath applies the same exception, so arrow and tap
      // agree there.
      const bool arrow = isEdit || (isOwnProfile() && comeFrom != "MyCourseDetail");
      cell->setCellwithTitle("头像", shown, arrow);
    } else {
      cell->setCellwithTitleContent("性别", open ? sexText(sex) : "", isEdit);
    }
    return cell;
  }
  auto cell = std::make_shared<VTteacherBriefTableViewCell>("cell1");
  // One cell class serves both rows: row 2 gets the introduction and an empty tag list, row 3 the
  // tags and an empty introduction. When details are closed both stay empty.
  cell->setCellwithBrief(ip.row == 2 && open ? briefInfo : "", ip.row == 3 && open ? markArr : std::vector<std::string>{},
                         ip, isEdit);
  // The divider sits on the row's last half point: 59.5 in the 60-point tag row, and the cached
  // text height plus 39.5 in the introduction row.
  const double lineY = ip.row == 2 ? teacherBriefHight + 40 - 0.5 : 59.5;
  cell->contentView()->addSubview(band(Rect(10, lineY, w - 20, 0.5), kPageGrey));
  return cell;
}

// Draws the picture tiles two to a line, followed in edit mode by the add tile and, for another
// person's profile, the remove button. Tile tags are positions plus one, which ImageBtnClick turns
// back into an index.
void VTTeacherInfomationViewController::setImage(TableViewCell& cell) {
  const bool open = isEdit || detailsOpen();
  if (!open) return;
  const double w = screenWidth(), tileW = (w - 45) / 2, tileH = tileW * 3 / 4;
  const size_t n = teacherImageArr.size(), count = isEdit ? n + 1 : n;
  double bottom = 0;
  for (size_t i = 0; i < count; ++i) {
    // On a 375-wide screen a tile is 165 wide: the left one spans 10 to 175 and the right one
    // starts at 197, after the half point is cut off.
    const double x = i % 2 == 0 ? 10 : std::trunc(w / 2 + 10);
    const double y = std::trunc(static_cast<double>(i / 2) * (tileH + kGap) + kGap);
    auto b = make<Button>(Rect(x, y, tileW, tileH));
    b->cornerRadius = 4;
    b->clipsToBounds = true;
    b->tag = static_cast<int>(i + 1);
    // i reaches n in edit mode alone, where count is one larger than the number of pictures; that
    // extra tile has no picture address and gets the add image.
    if (i == n) b->setBackgroundImage(Image::imageNamed("add_picture_btn"));
    else b->setBackgroundImageWithURL(teacherImageArr[i], ControlState::Normal, Image::imageNamed("placeHolder4v3"));
    b->addTarget(this, &VTTeacherInfomationViewController::ImageBtnClick, ControlEvent::TouchUpInside);
    cell.contentView()->addSubview(b);
    bottom = y + tileH;
  }
  if (isEdit && vctTitle != kOwnTitle && !isOwnProfile()) {
    // The button hangs below the last tile. Edit mode draws at least the add tile, so bottom has
    // been set even with no pictures.
    moveButton = greenButton(Rect((w - 150) / 2, bottom + 20, 150, 40), "移出机构", 14, 3);
    moveButton->addTarget(this, &VTTeacherInfomationViewController::moveBtnClick, ControlEvent::TouchUpInside);
    cell.contentView()->addSubview(moveButton);
  }
}

void VTTeacherInfomationViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& ip) {
  table->deselectRowAtIndexPath(ip, true);
  auto* nav = navigationController();
  auto avatarChange = [this] {
    // Set before the sheet opens, because the picker's callback reads photoType to choose the
    // proportions and the field the picture is saved to.
    photoType = kAvatar;
    imageSelectView = showPictureSheet(*this, this, kPictureSheet);
  };
  if (!isEdit) {
    // Outside edit mode the avatar row is the one row that reacts, and just for the owner's own
    // profile.
    if ((vctTitle == kOwnTitle || isOwnProfile()) && ip.section == 1 && ip.row == 0 && comeFrom != "MyCourseDetail")
      avatarChange();
    return;
  }
  if (!nav) return;
  auto resetEditor = [&](int kind) {
    auto editor = std::make_shared<VTPersonResetViewController>();
    editor->typeNum = kind;
    editor->delegate = sharedAs<VTTeacherInfomationViewController>();
    // The editor gets a copy of the request's fields through this assignment or shares them by its
    // own means; either way they must already describe this teacher, which viewDidLoad ensures.
    editor->shareDic = EditRequest::shareDic().fields();
    return editor;
  };
  if (ip.section == 0 && ip.row == 0) {
    auto editor = resetEditor(VTPersonResetViewController::kTeacherName);
    editor->teacherUID = changer_id;
    editor->textFilePlacehoStr = name;
    nav->pushViewController(editor, true);
  } else if (ip.section == 1 && ip.row == 0) {
    avatarChange();
  } else if (ip.section == 1 && ip.row == 1) {
    sexSelectView = showSheet(*this, this, {"男", "女"}, {"", ""}, kSexSheet, 0.2);
  } else if (ip.section == 1 && ip.row == 2) {
    auto editor = resetEditor(VTPersonResetViewController::kTeacherIntro);
    editor->teacherIntroductionStr = briefInfo;
    nav->pushViewController(editor, true);
  } else if (ip.section == 1 && ip.row == 3) {
    auto tags = std::make_shared<VTChangeMsgLabelViewController>();
    tags->selectArr = markArr;
    tags->dataArr = allMarkArr;
    tags->delegate = static_cast<VTChangeMsgLabelViewControllerDelegate*>(this);
    tags->type = VTChangeMsgLabelViewController::kTeacher;
    nav->pushViewController(tags, true);
  }
}

// Takes the result of the name or introduction editor, told apart by a prefix that is cut off:
// "用户名:李" sets the name to "李". Text with neither prefix is ignored.
void VTTeacherInfomationViewController::getNewValue(const std::string& value) {
  static const std::string kName = "用户名:", kIntro = "老师简介:";
  if (value.rfind(kName, 0) == 0) {
    name = value.substr(kName.size());
    // Nothing is posted here; the commit keeps the shared request in step, so that the next save
    // does not send the old name back.
    EditRequest::shareDic().commit("real_name", name);
    mainTableView->reloadRowsAtIndexPaths({IndexPath(0, 0)}, TableViewRowAnimation::None);
    if (auto* d = delegate.get()) d->resetMemberList();
  } else if (value.rfind(kIntro, 0) == 0) {
    briefInfo = value.substr(kIntro.size());
    EditRequest::shareDic().commit("info", briefInfo);
    // The cached height must be renewed before the row reloads, or the new text would be laid out
    // in the old row height.
    teacherBriefHight = briefHeight(true);
    mainTableView->reloadRowsAtIndexPaths({IndexPath(1, 2)}, TableViewRowAnimation::None);
  }
}

// "新增" reports a newly made tag, put first among the selectable ones without choosing it; "选择"
// replaces the chosen tags and redraws their row. An empty list under "新增" has no tag to add and
// is ignored.
void VTTeacherInfomationViewController::resetNewInfoMsg(const std::string& kind, const std::vector<std::string>& list) {
  if (kind == "新增" && !list.empty()) {
    VTTagModel tag;
    tag.name = list.front();
    allMarkArr.insert(allMarkArr.begin(), tag);
  } else if (kind == "选择") {
    markArr = list;
    mainTableView->reloadRowsAtIndexPaths({IndexPath(1, 3)}, TableViewRowAnimation::None);
  }
}

void VTTeacherInfomationViewController::resetNewImageArr(const std::vector<std::string>& images) {
  teacherImageArr = listOrEmpty(images);
  // The whole section is reloaded because the number of pictures also changes the height of its
  // row.
  mainTableView->reloadSections({2}, TableViewRowAnimation::Automatic);
}

void VTTeacherInfomationViewController::ImageBtnClick(Button* sender) {
  if (!sender) return;
  const long n = static_cast<long>(teacherImageArr.size());
  // With 3 pictures the add tile has tag 4, while tags 1 to 3 open a picture. Outside edit mode
  // tag n + 1 falls through to the range test and is refused.
  if (isEdit && sender->tag == n + 1) {
    photoType = kShowcase;
    imageSelectView = showPictureSheet(*this, this, kPictureSheet);
    return;
  }
  if (sender->tag < 1 || sender->tag > n) return;
  auto viewer = std::make_shared<VTAuthorityMienDetailViewController>();
  viewer->mainImageUrl = teacherImageArr[static_cast<size_t>(sender->tag - 1)];
  viewer->delegate = static_cast<VTAuthorityMienDetailViewControllerDelegate*>(this);
  viewer->mainTitle = VTAuthorityMienDetailViewController::kTeacherTitle;
  if (isEdit) {
    viewer->isEdit = true;
    // Tags start at 1 and the index at 0, so the third tile passes 2.
    viewer->removeIndex = sender->tag - 1;
  }
  if (auto* nav = navigationController()) nav->pushViewController(viewer, true);
}

void VTTeacherInfomationViewController::btnClick(VTSelectView* sheet, long tag) {
  if (!sheet) return;
  if (sheet->tag == kSexSheet) {
    // The sex sheet answers with the same option tags as the picture sheet, so sheet->tag has to
    // be tested first; here the first option means "1" and the second "2".
    if (tag == kCameraOption || tag == kAlbumOption) resetSexToBackground(tag == kCameraOption ? "1" : "2");
    sheet->endView();
  } else if (sheet->tag == kPictureSheet) {
    // The picture sheet is not ended here; didFinishPickingImage ends it once a picture has been
    // chosen.
    if (tag == kCameraOption) openPicker(*this, this, kit::device::ImagePickerSourceType::Camera);
    else if (tag == kAlbumOption) openPicker(*this, this, kit::device::ImagePickerSourceType::PhotoLibrary);
  }
}

// Posts the shared request with one field replaced. The field is committed, and accepted is run,
// after codeIsOne passes the reply, so a refused value changes neither the request nor the screen.
// toastFailure decides whether a failed connection is reported to the user.
void VTTeacherInfomationViewController::saveField(const std::string& key, const std::string& value,
                                                  std::function<void(VTTeacherInfomationViewController&)> accepted,
                                                  bool toastFailure) {
  request::post<VTTeacherInfomationViewController>(
      *this, kTeacherApi, EditRequest::shareDic().with(key, value), view().get(),
      [key, value, accepted](VTTeacherInfomationViewController& self, const kit::Value& reply) {
        if (!codeIsOne(reply)) return;
        EditRequest::shareDic().commit(key, value);
        accepted(self);
      },
      [toastFailure](VTTeacherInfomationViewController& self) {
        if (toastFailure) toast(self, "网络连接失败");
      });
}

void VTTeacherInfomationViewController::resetSexToBackground(const std::string& value) {
  saveField("sex", value, [value](VTTeacherInfomationViewController& self) {
    self.sex = value;
    self.mainTableView->reloadRowsAtIndexPaths({IndexPath(1, 1)}, TableViewRowAnimation::None);
  }, false);
}

void VTTeacherInfomationViewController::didFinishPickingImage(kit::device::ImagePickerController*,
                                                               const std::shared_ptr<Image>&,
                                                               const kit::device::ImagePickerEditingInfo& info) {
  dismissViewControllerAnimated(true);
  // The ratio follows the use: 1 for the avatar and 4 / 3 for showcase pictures, the same
  // proportions as the tiles in setImage, whose height is three quarters of their width.
  if (photoType == kAvatar || photoType == kShowcase) postPictureData(preparePicture(info, photoType == kAvatar ? 1.0 : 4.0 / 3));
  if (mainTableView) mainTableView->reloadData();
  if (imageSelectView) imageSelectView->endView();
  imageSelectView.reset();
}

void VTTeacherInfomationViewController::imagePickerControllerDidCancel(kit::device::ImagePickerController*) {
  dismissViewControllerAnimated(true);
}

void VTTeacherInfomationViewController::postPictureData(const std::shared_ptr<Image>& image) {
  // Copied now because photoType may change while the upload runs, if the user starts choosing
  // another picture; the address must still go to the field it was meant for.
  const int kind = photoType;
  std::weak_ptr<VTTeacherInfomationViewController> weak = sharedAs<VTTeacherInfomationViewController>();  // expired: gone
  uploadPicture(*this, image, kind == kAvatar ? AFServer::kTeacherAvatarSize : AFServer::kShowcaseSize,
                [weak, kind](const std::string& address) {
                  auto self = weak.lock();
                  if (!self) return;
                  if (kind == kAvatar) {
                    return self->saveField("avatar", address, [address](VTTeacherInfomationViewController& s) {
                      // The member list also shows the teacher, so its owner is told to refresh
                      // once the new avatar has been accepted.
                      if (auto* d = s.delegate.get()) d->resetMemberList();
                      s.headUrl = address;
                      s.mainTableView->reloadRowsAtIndexPaths({IndexPath(1, 0)}, TableViewRowAnimation::None);
                    }, true);
                  }
                  // The grid shows the picture only once the server kept it.
                  auto pictures = self->teacherImageArr;
                  // mien_pic holds the whole list as one joined text, so adding a picture means
                  // sending the existing addresses with the new one at the end. The work is done
                  // on a copy, which replaces teacherImageArr on success.
                  pictures.push_back(address);
                  self->saveField("mien_pic", joinList(pictures), [pictures](VTTeacherInfomationViewController& s) {
                    s.teacherImageArr = pictures;
                    s.mainTableView->reloadSections({2}, TableViewRowAnimation::Automatic);
                  }, true);
                });
}

void VTTeacherInfomationViewController::moveBtnClick() {
  std::make_shared<AlertView>("提示", "确定将该成员移出机构", static_cast<AlertViewDelegate*>(this), "取消",
                              std::vector<std::string>{"确定"})
      ->show();
}

void VTTeacherInfomationViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // 0 is the cancel button and 1 the confirming one, so nothing but an explicit confirmation
  // removes the member.
  if (buttonIndex != 1) return;
  request::post<VTTeacherInfomationViewController>(
      *this, kTeacherApi,
      {{"action", "exit_organization"}, {"org_auth", "1"}, {"org_uid", VTTools::uid()}, {"uid", changer_id}}, nullptr,
      [](VTTeacherInfomationViewController& self, const kit::Value& reply) {
        if (!codeIsOne(reply)) return toast(self, "移出失败");
        toast(self, "移出成功");
        if (auto* d = self.delegate.get()) d->resetMemberList();
        // The delegate is told first, then the screen closes after kBackDelay, which leaves time
        // to read the success message.
        account::later(self, kBackDelay, &VTTeacherInfomationViewController::backButtonClick);
      },
      [](VTTeacherInfomationViewController& self) { toast(self, "网络连接失败"); });
}

void VTTeacherInfomationViewController::backButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
