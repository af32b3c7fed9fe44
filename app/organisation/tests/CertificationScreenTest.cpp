// What the certification pages show: the state page in each of its states
// (its picture, text, numbered refusal reasons and the information panel's
// place, its two ways on), the certification information's four blocks, and
// the member and teacher-data rows, against the API stand-in answering the
// organisation as each case scripts it.
#include <gtest/gtest.h>

#include "app/account/VTXieYiViewController.h"
#include "app/foundation/Common.h"
#include "app/organisation/MemberCells.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/VTCertificationInfoViewController.h"
#include "app/organisation/VTCertificationStateViewController.h"
#include "app/organisation/tests/OrgTestSupport.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Screen.h"

namespace app {
namespace {

using namespace kit::ui;

// A length of the 1334-high design on this screen (a 480-high screen counts as 568).
double design(double v) {
  // On a 667-high screen the factor is one half, so design(14) is 7; at 480 it is 568 * 14 / 1334,
  // about 5.96.
  const double h = Screen::main().height();
  return (h == 480 ? 568 : h) * v / 1334;
}

// Each case scripts the organisation reply, opens a page and reads the result back from the live
// view tree, so the helpers below return texts and window positions rather than page fields.
class CertificationTest : public testing::OrgTest {
 protected:
  // The next get_organization_info is answered with this organisation.
  void answerOrganisation(const kit::Value& data) {
    const kit::Value reply = kit::Value::object({{"code", "1"}, {"msg", ""}, {"data", data}});
    // The rule is good for one request only, so each further load needs its own call. No
    // confirmation within the wait counts as failure. A failing ASSERT leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(server
                    .postControl(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                                                    {{"path", "/api_v6/user_api.php"},
                                                                     {"action", "get_organization_info"},
                                                                     {"mode", "status"},
                                                                     {"status", 200},
                                                                     {"body", reply.toJson()},
                                                                     {"times", 1}})})}}),
                                 testing::kOrgWait)
                    .value_or(false));
  }
  static kit::Value organisation(const std::string& isAuth, const std::optional<std::string>& remark) {
    kit::Value org = kit::Value::object({{"id", "5"}, {"name", "演示教育科技有限公司"}, {"is_auth", isAuth}});
    // std::nullopt leaves the key out altogether, while an empty string sends it empty; the state
    // page is expected to tell these apart.
    if (remark) org.set("auth_remark", *remark);
    return org;
  }
  // The labels under the view with their text and their top in the window.
  static std::vector<std::pair<std::string, double>> labelsIn(View& root) {
    std::vector<std::pair<std::string, double>> out;
    std::vector<View*> views{&root};
    // A breadth-first walk: the vector grows while it is read, which is why it goes by index and
    // not by iterator. Labels come out level by level, siblings in subview order, and the
    // information test compares texts in that order. Only a label's own hidden flag is looked at,
    // not its ancestors'.
    for (size_t i = 0; i < views.size(); ++i) {
      if (auto* l = dynamic_cast<Label*>(views[i]); l && !l->hidden)
        out.emplace_back(l->text(), l->convertPointTo({0, 0}, nullptr).y);
      for (const auto& v : views[i]->subviews()) views.push_back(v.get());
    }
    return out;
  }
  // The numbered reason lines shown ("1.xxx"), in order, with their tops.
  static std::vector<std::pair<std::string, double>> reasonLines(VTCertificationStateViewController& page) {
    std::vector<std::pair<std::string, double>> out;
    // A reason is recognised by a leading digit and a dot somewhere after it. The cast matters
    // because bytes of UTF-8 Chinese text can be negative as char, which std::isdigit does not
    // accept. The page's content must exist.
    for (const auto& [text, top] : labelsIn(*page.content))
      if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && text.find('.') != std::string::npos)
        out.emplace_back(text, top);
    return out;
  }
  // The top, in the window, of the panel that opens the certification information.
  static double panelTop(VTCertificationStateViewController& page) {
    if (!page.content) return -1;
    // Works back from the label to the panel's edge: on a 667-high screen a label at 345 gives 345
    // - 7 - 23 = 315.
    for (const auto& [text, top] : labelsIn(*page.content))
      if (text == "查看认证信息") return top - design(14) - 23;
    return -1;
  }
  // Script the reply before calling this, since pushing the page sends the request. The progress
  // overlay going away is the sign that the reply has been handled.
  std::shared_ptr<VTCertificationStateViewController> openState() {
    auto page = pushed(std::make_shared<VTCertificationStateViewController>());
    waitFor([&] { return ProgressOverlay::overlayFor(page->view().get()) == nullptr; });
    return page;
  }
};

// Runs one page per row of the table. A missing remark expects no reason line, an empty one
// expects a bare "1.", and "|" separates reasons that are numbered from 1.
TEST_F(CertificationTest, TheStatePageShowsEachStateWithItsReasonsAndPanel) {
  const struct {
    const char* name;
    double screenHeight;
    std::string isAuth;
    std::optional<std::string> remark;
    const char* picture;  // "" for no state
    const char* stateText;
    std::vector<std::string> reasons;
    double panel;  // the panel's top in the window; -1 for none
  } cases[] = {
      {"in review", 667, "0", std::nullopt, "register_ing", "认证中", {}, 315},
      {"refused, one reason", 667, "2", "营业执照照片不清晰", "register_failed", "认证失败", {"1.营业执照照片不清晰"}, 315},
      {"refused, two reasons joined by |", 667, "2", "营业执照照片不清晰|法人身份证号与姓名不符", "register_failed",
       "认证失败", {"1.营业执照照片不清晰", "2.法人身份证号与姓名不符"}, 315},
      {"refused, seven reasons on a 480-high screen", 480, "2", "一|二|三|四|五|六|七", "register_failed", "认证失败",
       {"1.一", "2.二", "3.三", "4.四", "5.五", "6.六", "7.七"}, 380},
      {"refused without a remark", 667, "2", std::nullopt, "register_failed", "认证失败", {}, 315},
      {"refused with an empty remark", 667, "2", "", "register_failed", "认证失败", {"1."}, 315},
      {"certified: no state", 667, "1", std::nullopt, "", "", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the page is created, because its layout depends on the screen's height.
    Screen::main().setSize({c.screenHeight == 480 ? 320.0 : 375.0, c.screenHeight});
    answerOrganisation(organisation(c.isAuth, c.remark));
    auto page = openState();
    // Stops here if a state was expected but nothing was built, since the checks below dereference
    // content.
    ASSERT_TRUE(page->content || !*c.picture) << tree();
    if (!*c.picture) {
      EXPECT_FALSE(page->content) << "neither variant is built";
      continue;
    }
    EXPECT_EQ(page->stateImageView->image ? page->stateImageView->image->name() : "", c.picture);
    EXPECT_EQ(page->stateStr->text(), c.stateText);
    const auto lines = reasonLines(*page);
    std::vector<std::string> texts;
    for (const auto& [text, top] : lines) texts.push_back(text);
    EXPECT_EQ(texts, c.reasons);
    // Reason lines are 20 apart from 220 down, so seven of them end with one at 340. The panel is
    // then expected at 380, whereas one or two reasons leave it at 315.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].second, 220 + 20 * static_cast<double>(i)) << i;
    EXPECT_DOUBLE_EQ(panelTop(*page), c.panel);
    EXPECT_TRUE(shows(*page->content, "演示教育科技有限公司")) << "the organisation's name in the panel";
  }
  // Screen::main() is shared with the other tests, so the usual size is put back.
  Screen::main().setSize(Screen::kSize375x667);
}

TEST_F(CertificationTest, ThePanelOpensTheInformationAndTheLinkTheAgreement) {
  answerOrganisation(organisation("2", "营业执照照片不清晰"));
  auto page = openState();
  // The panel is one transparent button over its texts.
  auto text = driver.findByText("查看认证信息");
  ASSERT_TRUE(text) << tree();
  std::shared_ptr<Button> panel;
  // The button carries no text to search by, so it is found as a sibling of the label; with
  // several buttons the last one would be taken.
  for (const auto& v : text->superview()->subviews())
    if (auto b = std::dynamic_pointer_cast<Button>(v)) panel = b;
  ASSERT_TRUE(panel && driver.tap(panel)) << tree();
  auto* info = top<VTCertificationInfoViewController>();
  ASSERT_NE(info, nullptr) << tree();
  // The information page must receive the organisation already loaded by the state page, as no
  // second reply has been scripted at this point.
  ASSERT_TRUE(info->infoModel);
  EXPECT_EQ(info->infoModel->name, "演示教育科技有限公司");
  ASSERT_TRUE(driver.tap(info->backButton));
  // Compares addresses: going back must reveal the same page object, not a new one.
  EXPECT_EQ(top<VTCertificationStateViewController>(), page.get());

  answerOrganisation(organisation("2", "营业执照照片不清晰"));  // the page asks again on appearing
  waitFor([&] { return ProgressOverlay::overlayFor(page->view().get()) == nullptr; });
  ASSERT_TRUE(driver.tapText("了解机构认证")) << tree();
  auto* agreement = top<VTXieYiViewController>();
  ASSERT_NE(agreement, nullptr) << tree();
  EXPECT_EQ(agreement->titleIdentfir, "机构认证");
}

TEST_F(CertificationTest, TheTeacherVariantAsksNothingAndHasNoPanel) {
  auto page = std::make_shared<VTCertificationStateViewController>();
  // Set before the push, because the page chooses its variant while loading. No reply is scripted,
  // and the empty request log shows that none was needed.
  page->isTeacherMsg = true;
  pushed(page);
  EXPECT_TRUE(sent("get_organization_info").empty());
  EXPECT_EQ(page->titleStr(), "个人老师资料");
  EXPECT_TRUE(shows(*page->view(), "老师资料尚未完善"));
  EXPECT_TRUE(shows(*page->view(), "老师资料只能由所属机构的管理员进行完善,若需要修改或完善请联系机构所属管理员"));
  EXPECT_FALSE(shows(*page->view(), "查看认证信息"));
}

TEST_F(CertificationTest, TheInformationShowsItsFourBlocks) {
  // The model is filled by hand, so no organisation request is involved. Nearly all values differ
  // from one another, which makes a field shown in the wrong block fail the comparison.
  VTAuthorityCertificationInfoModel m;
  m.logo = server.root() + "pic/logo_5.jpg";
  m.short_name = "演示教育";
  m.name = "演示教育科技有限公司";
  m.contact_mobile = "13800000000";
  m.contact_address = "上海市徐汇区漕溪北路88号";
  m.register_pic = server.root() + "pic/register_5.jpg";
  m.register_no = "310104000000001";
  m.corporation_pic = server.root() + "pic/corporation_5.jpg";
  m.corporation = "张三";
  m.corporation_no = "310101198001010011";
  m.contact_pic = server.root() + "pic/contact_5.jpg";
  m.contact_name = "李四";
  m.contact_no = "310101199002020022";
  auto info = std::make_shared<VTCertificationInfoViewController>();
  info->infoModel = m;
  pushed(info);
  EXPECT_EQ(info->titleStr(), "认证信息");
  auto* table = info->mainTableview.get();
  ASSERT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 170);
  const struct {
    int row;
    std::vector<std::string> texts;
    std::string picture;
  } rows[] = {
      {0, {"演示教育", "演示教育科技有限公司", "(机构全称)", "13800000000", "上海市徐汇区漕溪北路88号"}, m.logo},
      {1, {"营业执照", "营业执照号码", "310104000000001"}, m.register_pic},
      {2, {"法人信息", "法人姓名", "张三", "法人身份证号", "310101198001010011"}, m.corporation_pic},
      {3, {"申请人信息", "申请人姓名", "李四", "申请人身份证号", "310101199002020022"}, m.contact_pic},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    if (r.row > 0) EXPECT_EQ(table->rectForRowAtIndexPath({0, r.row}).height(), 160);
    // Asks the data source directly instead of looking for cells on screen: the four rows need 170
    // + 3 * 160 = 650 points, which may not all fit below the bar.
    auto cell = std::dynamic_pointer_cast<VTCertificationInfoCell>(table->dataSource->cellForRowAtIndexPath(table, {0, r.row}));
    ASSERT_TRUE(cell);
    std::vector<std::string> texts;
    for (const auto& [text, top] : labelsIn(*cell->contentView()))
      if (!text.empty()) texts.push_back(text);
    EXPECT_EQ(texts, r.texts);
    bool pictureAsked = false;
    // Compares the requested address only, so the check does not wait for the picture to download.
    for (const auto& v : cell->contentView()->subviews())
      if (auto* iv = dynamic_cast<ImageView*>(v.get())) pictureAsked = pictureAsked || iv->imageURL() == r.picture;
    EXPECT_TRUE(pictureAsked) << "the block's picture loads from its address";
    // Laid out again, the row shows its content once.
    const size_t views = cell->contentView()->subviews().size();
    // Configures the same cell a second time, as table reuse does; a growing subview count would
    // mean old content was left underneath.
    cell->setCelliWth(m, {0, r.row});
    EXPECT_EQ(cell->contentView()->subviews().size(), views);
  }
}

TEST_F(CertificationTest, MemberRowsShowTheBadgeAndEyeOfTheirLastConfiguration) {
  // One cell is configured twice, first as an administrator with a visible profile ("2", "1"),
  // then as a plain member with a hidden one ("1", "0"), so anything left over from the first pass
  // shows up.
  auto cell = std::make_shared<VTMemberListTableViewCell>(TableViewCellStyle::Default, "cell0");
  cell->setCellWithWithImageUrl(server.root() + "pic/avatar_501.jpg", "王老师", "2", "1");
  EXPECT_EQ(cell->nameLab->text(), "王老师");
  EXPECT_EQ(cell->nameLab->frame(), Rect(57, 20, Common::getLabelWidthWith("王老师", 14) + 10, 20));
  ASSERT_TRUE(cell->imageLab);
  EXPECT_FALSE(cell->imageLab->hidden);
  // The badge follows the measured name: the label starts at 57 and is text width + 10 wide, so
  // the badge sits at text width + 72.
  EXPECT_EQ(cell->imageLab->frame().x(), cell->nameLab->frame().maxX() + 5);
  EXPECT_TRUE(shows(*cell->imageLab, "(管理员)"));
  EXPECT_EQ(cell->statusImage->image->name(), "icon_openeye");
  EXPECT_EQ(cell->headImageView->imageURL(), server.root() + "pic/avatar_501.jpg");

  const size_t views = cell->contentView()->subviews().size();
  cell->setCellWithWithImageUrl(server.root() + "pic/avatar_502.jpg", "李", "1", "0");
  EXPECT_EQ(cell->contentView()->subviews().size(), views) << "the views are kept, not added again";
  EXPECT_TRUE(cell->imageLab->hidden) << "no badge for a member";
  EXPECT_EQ(cell->statusImage->image->name(), "icon_closeeye");
  // The width must be measured again for the shorter name, or the label would keep the room of the
  // three-character one.
  EXPECT_EQ(cell->nameLab->frame().width(), Common::getLabelWidthWith("李", 14) + 10);
}

// Row 0 is masked as a name: the first character, counted in characters and not bytes, then two
// stars. Row 1 is masked as a number: eleven digits keep the first three and last four, seven give
// the last four followed by stars, and twelve give an empty text. A shown profile passes through
// unchanged.
TEST_F(CertificationTest, TeacherDataRowsMaskAPrivateProfileAndTagsEndWithEllipsis) {
  const struct {
    bool shown, edit;
    int row;
    std::string content, expected;
    bool arrow;
  } cases[] = {
      {false, false, 0, "王小明", "王**", false},       {false, false, 1, "13812345678", "138****5678", false},
      {false, false, 1, "1234567", "4567****", false},  {false, false, 1, "123456789012", "", false},
      {false, false, 0, "", "***", false},              {true, false, 1, "13812345678", "13812345678", false},
      {true, true, 1, "13812345678", "13812345678", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content + " row " + std::to_string(c.row));
    auto cell = std::make_shared<VTMemmberInfoTableViewCell>();
    // Icon and title are the same for both rows, so the index path's row is what selects the
    // masking rule.
    cell->setCellWithImage("icon_name_job", "姓名", c.content, c.shown, c.edit, {0, c.row});
    EXPECT_EQ(cell->contentTextfield->text(), c.expected);
    EXPECT_EQ(!cell->arrowImageView->hidden, c.arrow);
    // The field stays disabled even in edit mode, where the arrow marks the row as one that can be
    // changed.
    EXPECT_FALSE(cell->contentTextfield->enabled());
  }
  auto brief = std::make_shared<VTteacherBriefTableViewCell>();
  brief->setFrame(Rect(0, 0, 375, 60));
  // Eight tags are deliberately too many for a 375-wide cell, so some pills must be dropped.
  brief->setCellwithBrief("", {"钢琴", "小提琴", "声乐", "舞蹈", "书法", "绘画", "围棋", "奥数"}, {1, 3}, true);
  ASSERT_FALSE(brief->pills.empty());
  EXPECT_LT(brief->pills.size(), 8u);
  ASSERT_TRUE(brief->more) << "the tags that do not fit end with ...";
  EXPECT_EQ(brief->more->text(), "...");
  // The dots sit 10 to the right of the last pill that was kept, and the first tag still leads, so
  // the cut is made at the end of the list.
  EXPECT_EQ(brief->more->frame().x(), brief->pills.back()->frame().maxX() + 10);
  EXPECT_EQ(brief->pills.front()->text(), "钢琴");
}

}  // namespace
}  // namespace app
