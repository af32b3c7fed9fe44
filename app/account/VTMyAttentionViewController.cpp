/*
 * Shows the teachers and the courses the user follows as two switchable lists, loads them page by
 * page and lets entries be unfollowed. The screen owns both entry vectors, while the list views
 * hold plain pointers to them, so a row erased in a list view is gone from the screen's data too.
 * A load runs from reload to the server, and its reply appends to the vector, hands it to the list
 * view and decides whether the footer offers more. An unfollow runs from the cell to the server
 * and, once accepted, to the list view, which removes the entry by id. Kind 0 means teachers and 1
 * courses throughout, but requests to the server carry 1 and 2.
 */
#include "app/account/VTMyAttentionViewController.h"

#include <algorithm>

#include "app/account/AccountRequests.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTTools.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace app {

using kit::ui::Color;
using kit::ui::Rect;

namespace {
// The wait between removing a row and afterRemoval. Without it the full reload would cut into the
// row's slide to the left.
constexpr std::chrono::milliseconds kEmptyCheckDelay{200};
constexpr double kCourseAspect = 4.0 / 3.0;

// Takes a copy, so the record keeps its dashes: "2020-01-05" comes back as "2020/01/05".
std::string slashed(std::string date) {
  std::replace(date.begin(), date.end(), '-', '/');
  return date;
}
}  // namespace

// ---- Entry cell

VTAttentionItemTableViewCell::VTAttentionItemTableViewCell()
    : kit::ui::TableViewCell(kit::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  // Builds the controls for both kinds of entry. The teacher's name group and the course name
  // share the place at (104, 12), so setTeacher and setCourse must each hide the other's controls.
  const double W = kit::ui::Screen::main().width();
  headerImageView = kit::ui::make<kit::ui::ImageView>(Rect(12, 12, 80, 80));
  headerImageView->clipsToBounds = true;
  // A half-transparent strip over the foot of the picture: 72 + 20 meets the picture's lower edge
  // at 12 + 80.
  courseStateLabel = kit::ui::make<kit::ui::Label>(Rect(12, 72, 80, 20));
  courseStateLabel->backgroundColor = Color::white(0, 0.5);
  courseStateLabel->textAlignment = kit::ui::TextAlignment::Center;
  courseStateLabel->font = VTFont::systemFontOfSize(12);
  hideTeacherInfoLabel = kit::ui::make<kit::ui::Label>(Rect(104, 70, W - 170, 20));
  hideTeacherInfoLabel->setText("该老师资料已隐藏");
  hideTeacherInfoLabel->font = VTFont::systemFontOfSize(12);
  hideTeacherInfoLabel->textColor = Color::grayColor();
  // Name, sex picture and tag sit in one view so that a single hidden flag switches them all off
  // for a course.
  teacherNameSuperView = kit::ui::make<kit::ui::View>(Rect(104, 12, W - 170, 24));
  teacherNameLabel = kit::ui::make<kit::ui::Label>(Rect(0, 0, 80, 24));
  teacherSexImageView = kit::ui::make<kit::ui::ImageView>(Rect(84, 4, 16, 16));
  teacherTagLabel = kit::ui::make<kit::ui::Label>(Rect(12, 2, 80, 20));
  teacherTagLabel->clipsToBounds = true;
  teacherTagLabel->cornerRadius = 6;
  teacherTagLabel->backgroundColor = account::kBrandGreen;
  teacherTagLabel->textColor = Color::whiteColor();
  teacherTagLabel->font = VTFont::systemFontOfSize(12);
  for (auto v : {static_cast<std::shared_ptr<kit::ui::View>>(teacherNameLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(teacherSexImageView),
                 static_cast<std::shared_ptr<kit::ui::View>>(teacherTagLabel)})
    teacherNameSuperView->addSubview(v);
  courseNameLabel = kit::ui::make<kit::ui::Label>(Rect(104, 12, W - 170, 24));
  detailLabel = kit::ui::make<kit::ui::Label>(Rect(104, 40, W - 170, 20));
  CourseOrTimeLabel = kit::ui::make<kit::ui::Label>(Rect(104, 62, W - 170, 20));
  for (auto& l : {detailLabel, CourseOrTimeLabel}) {
    l->font = VTFont::systemFontOfSize(13);
    l->textColor = Color::grayColor();
  }
  attentionButton = kit::ui::make<kit::ui::Button>(Rect(W - 60, 37, 48, 30));
  // The selected state means followed. Both setters select the button, since the lists hold
  // followed entries, and it is deselected only after the server accepts the unfollow.
  attentionButton->setTitle("+关注");
  attentionButton->setTitle("已关注", kit::ui::ControlState::Selected);
  attentionButton->setTitleColor(account::kBrandGreen);
  attentionButton->setTitleColor(Color::grayColor(), kit::ui::ControlState::Selected);
  attentionButton->addTarget(this, &VTAttentionItemTableViewCell::clickAttentionBtn,
                             kit::ui::ControlEvent::TouchUpInside);
  for (auto v : {static_cast<std::shared_ptr<kit::ui::View>>(headerImageView),
                 static_cast<std::shared_ptr<kit::ui::View>>(courseStateLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(hideTeacherInfoLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(teacherNameSuperView),
                 static_cast<std::shared_ptr<kit::ui::View>>(courseNameLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(detailLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(CourseOrTimeLabel),
                 static_cast<std::shared_ptr<kit::ui::View>>(attentionButton)})
    contentView()->addSubview(v);
}

// The cell may have shown a course before, so the visibility of the controls that differ between
// the two kinds is set again here; setCourse does the same the other way round.
void VTAttentionItemTableViewCell::setTeacher(const VTAttentionTeacherListResult& t) {
  teacher = t;
  type = 0;
  attentionButton->actsFor = "teacher " + t.teacher_id;
  courseStateLabel->hidden = true;
  courseNameLabel->hidden = true;
  teacherNameSuperView->hidden = false;
  attentionButton->setSelected(true);
  imageAspect = 1.0;
  headerImageView->setFrame(Rect(12, 12, 80, 80 / imageAspect));
  // A teacher without an organisation is labelled as an individual one.
  detailLabel->setText(t.org_name.empty() ? "个人老师" : "所属机构：" + t.org_name);
  CourseOrTimeLabel->setText("课程：" + t.course_name);
  teacherNameLabel->setText(t.real_name);
  // An empty sex or "0" counts as not given: the picture is hidden and the tag moves into its
  // place.
  const bool sexShown = !t.sex.empty() && t.sex != "0";
  teacherSexImageView->hidden = !sexShown;
  if (sexShown && (t.sex == "1" || t.sex == "2"))
    teacherSexImageView->image = kit::ui::Image::imageNamed(t.sex == "1" ? "teacher_male" : "teacher_female");
  teacherTagLeftConstant = sexShown ? 39 : 12;
  // With the picture shown the tag starts at 80 + 39 - 12 = 107, clear of the picture, which ends
  // at 100. Without it the tag starts at 80, right where the name label ends.
  const double tagX = 80 + teacherTagLeftConstant - 12;
  teacherTagLabel->setFrame(Rect(tagX, 2, 80, 20));
  // The blanks pad the text inside the coloured label. An empty tag gets none, so that the text is
  // really empty.
  teacherTagLabel->setText(t.tag.empty() ? "" : "  " + t.tag + "  ");
  // Empty or non-numeric text counts as 0, which means hidden. A hidden teacher gets the notice
  // and a default picture instead of the avatar, and didSelectRowAtIndexPath makes the same test
  // before it opens the details.
  const bool shown = kit::Value(t.show_teacher).intOr(0) != 0;
  hideTeacherInfoLabel->hidden = shown;
  if (shown) headerImageView->setImageWithURL(t.avatar, kit::ui::Image::imageNamed("placeHolder_1v1"));
  else headerImageView->image = kit::ui::Image::imageNamed("teacherDefaultPic");
}

// Fills the cell from a course and keeps a copy, from which a later tap on the button takes its
// id.
void VTAttentionItemTableViewCell::setCourse(const VTAttentionCourseListResult& c) {
  course = c;
  type = 1;
  attentionButton->actsFor = "course " + c.course_id;
  attentionButton->setSelected(true);
  courseStateLabel->hidden = false;
  courseNameLabel->hidden = false;
  teacherNameSuperView->hidden = true;
  hideTeacherInfoLabel->hidden = true;
  imageAspect = kCourseAspect;
  headerImageView->setFrame(Rect(12, 12, 80 * imageAspect, 80));
  // A missing class count shows as 0. A price of "100" with 12 classes reads "¥100/时", a tab, then
  // "共12次课".
  detailLabel->setText("¥" + c.single_price + "/时\t共" + std::to_string(c.countclasstime.value_or(0)) + "次课");
  CourseOrTimeLabel->setText(slashed(c.start_date) + "-" + slashed(c.end_date));
  courseNameLabel->setText(c.course_name);
  courseStateLabel->setText(c.course_status);
  if (c.course_status == "进行中") courseStateLabel->textColor = account::kBrandGreen;
  else if (c.course_status == "已取消") courseStateLabel->textColor = Color::rgb(153, 153, 153);
  else if (c.course_status == "已完结") courseStateLabel->textColor = Color::rgb(245, 245, 245);
  headerImageView->setImageWithURL(c.pic, kit::ui::Image::imageNamed("placeHolder_1v1"));
}

void VTAttentionItemTableViewCell::clickAttentionBtn(kit::ui::Button*) {
  // Taken at the tap and carried through to the reply, because the table may give this cell to
  // another entry in the meantime.
  const std::string id = entryId();
  // The button only ever unfollows. The cell's type is 0 or 1 and the request wants 1 for a
  // teacher and 2 for a course, the same numbers that reload sends for the lists.
  const auto body = VTFocusModel::modelWithAction("uninterest", kit::Value(VTTools::uid()).intOr(0),
                                                  kit::Value(id).intOr(0), type + 1);
  // The answer is the entry's, whatever the cell shows when it comes: the
  // page removes that entry, and the cell's button changes only while the
  // cell still shows it.
  std::weak_ptr<VTAttentionItemTableViewCell> weak = sharedAs<VTAttentionItemTableViewCell>();  // expired: gone
  auto page = delegate;  // expired: the page went
  VTRequest::focusWithParam(
      body,
      [weak, page, id](const kit::Value& code, const std::string&) {
        // With any other code the entry stays in the list and the button stays selected.
        if (code.intOr(0) != 1) return;
        auto self = weak.lock();
        // A cell that has moved on to another entry is treated like one that is gone. The page is
        // still told, with a null cell and the id, so the right entry is removed.
        if (self && self->entryId() != id) self.reset();
        if (self) self->attentionButton->setSelected(false);
        auto life = page.lockLife();
        if (auto* d = page.get()) d->didDeselectInAttentionItemTableViewCell(self.get(), id);
      },
      nullptr);
}

// ---- List page

VTAttentionListView::VTAttentionListView(const Rect& frame, long kind) : MultiSectionSwitchContentView(frame), type(kind) {
  tableView = kit::ui::make<kit::ui::TableView>(bounds(), kit::ui::TableViewStyle::Plain);
  tableView->separatorStyle = kit::ui::TableViewCellSeparatorStyle::None;
  tableView->backgroundColor = account::kListGrey;
  tableView->dataSource = this;
  tableView->delegate = this;
  addSubview(tableView);
  // Pulling up at the end only reports to the screen through reloadMore; the list view does not
  // load anything itself.
  footer = kit::ui::LoadMoreFooter::footerWithRefreshingBlock([this] { reloadMore(); });
  footer->attachTo(tableView.get());
  // Covers the whole table when there are no entries. It starts hidden, so nothing is announced as
  // empty before a reply has come.
  noDataView = kit::ui::make<kit::ui::View>(bounds());
  noDataView->backgroundColor = account::kListGrey;
  imageV = kit::ui::make<kit::ui::ImageView>(kit::ui::Image::imageNamed("NoAttention"));
  imageV->contentMode = kit::ui::ContentMode::ScaleAspectFit;
  noDataView->addSubview(imageV);
  noDataView->hidden = true;
  addSubview(noDataView);
}

// The view is created with a provisional height, so the table and the cover take their real size
// here. The picture is 200 square, and half of that is taken off each centre coordinate to centre
// it.
void VTAttentionListView::layoutSubviews() {
  MultiSectionSwitchContentView::layoutSubviews();
  tableView->setFrame(bounds());
  noDataView->setFrame(bounds());
  imageV->setFrame(Rect(bounds().width() / 2 - 100, bounds().height() / 2 - 100, 200, 200));
}

// Before the first setDataSource the pointers are null, which counts as an empty list.
size_t VTAttentionListView::count() const {
  if (type == 0) return teachers_ ? teachers_->size() : 0;
  return courses_ ? courses_->size() : 0;
}

// The vectors are neither copied nor owned and must outlive their use here. Both pointers are
// passed to either view; its type decides which one it reads.
void VTAttentionListView::setDataSource(std::vector<VTAttentionTeacherListResult>* teachers,
                                        std::vector<VTAttentionCourseListResult>* courses) {
  teachers_ = teachers;
  courses_ = courses;
  reloadData();
}

// An empty list brings the cover to the front and leaves the table beneath as it is; otherwise the
// cover goes and the rows are read again.
void VTAttentionListView::reloadData() {
  if (count() == 0) {
    noDataView->hidden = false;
    bringSubviewToFront(noDataView.get());
    return;
  }
  noDataView->hidden = true;
  tableView->reloadData();
}

void VTAttentionListView::endRefreshing() { footer->endRefreshing(); }

void VTAttentionListView::setFooterHidden(bool hidden) {
  footerHidden = hidden;
  footer->hidden = hidden;
}

void VTAttentionListView::reloadMore() {
  if (auto* d = delegate.get()) d->didPullupInAttentionListView(this);
}

std::shared_ptr<kit::ui::TableViewCell> VTAttentionListView::cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                                   const kit::ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<VTAttentionItemTableViewCell>(
      table->dequeueReusableCellWithIdentifier(VTAttentionItemTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<VTAttentionItemTableViewCell>();
  // The tag is the row number at the time of filling and goes stale when a row above is removed,
  // until the table is reloaded.
  cell->tag = static_cast<int>(indexPath.row);
  cell->delegate = static_cast<VTAttentionItemTableViewCellDelegate*>(this);
  if (type == 0) cell->setTeacher(teachers_->at(static_cast<size_t>(indexPath.row)));
  else cell->setCourse(courses_->at(static_cast<size_t>(indexPath.row)));
  return cell;
}

void VTAttentionListView::didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  // A teacher whose details are hidden cannot be opened. Courses have no such setting.
  if (type == 0 && kit::Value(teachers_->at(static_cast<size_t>(indexPath.row)).show_teacher).intOr(0) == 0) return;
  if (auto* d = delegate.get()) d->attentionListViewDidSelectRowAtIndex(this, indexPath.row);
}

void VTAttentionListView::didDeselectInAttentionItemTableViewCell(VTAttentionItemTableViewCell*,
                                                                  const std::string& entryId) {
  // The entry the world unfollowed, found by its id: the row the tapped cell
  // shows by now may be another's. Gone already (the list was loaded again
  // meanwhile): nothing to remove.
  size_t row = count();
  if (type == 0 && teachers_)
    row = static_cast<size_t>(std::find_if(teachers_->begin(), teachers_->end(),
                                           [&](const auto& t) { return t.teacher_id == entryId; }) -
                              teachers_->begin());
  if (type == 1 && courses_)
    row = static_cast<size_t>(std::find_if(courses_->begin(), courses_->end(),
                                           [&](const auto& c) { return c.course_id == entryId; }) -
                              courses_->begin());
  if (row >= count()) return;
  // The entry must leave the vector before the table is told to delete its row, since the table's
  // row count has to match the data once the deletion is made.
  if (type == 0) teachers_->erase(teachers_->begin() + static_cast<long>(row));
  else courses_->erase(courses_->begin() + static_cast<long>(row));
  tableView->deleteRowsAtIndexPaths({kit::ui::IndexPath(0, static_cast<long>(row))}, kit::ui::TableViewRowAnimation::Left);
  std::weak_ptr<VTAttentionListView> weak = sharedAs<VTAttentionListView>();  // expired: the screen went
  kit::RunLoop::main().postAfter(kEmptyCheckDelay, [weak] {
    if (auto self = weak.lock()) self->afterRemoval();
  });
}

// When the last loaded row is gone this asks for more instead of showing the empty cover at once,
// as the server may hold further entries. If it has none, the reply leads to reloadData, which
// shows the cover. With rows left, the reload brings the cells' tags up to date.
void VTAttentionListView::afterRemoval() {
  if (count() == 0) return reloadMore();
  tableView->reloadData();
  noDataView->hidden = true;
}

// ---- Screen

void VTMyAttentionViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("我的关注");
  VTBaseViewController::viewDidLoad();
  Common::recordPagepathWithTitle(kPagePath);
  initBody();
}

void VTMyAttentionViewController::initBody() {
  switchView = kit::ui::make<MultiSectionSwitchView>(
      Rect(0, kNaviHeight, view()->bounds().width(), view()->bounds().height() - kNaviHeight));
  switchView->selectedColor = account::kBrandGreen;
  switchView->normalColor = Color::white(0.2);
  switchView->titleFont = VTFont::systemFontOfSize(16);
  switchView->delegate = static_cast<MultiSectionSwitchViewDelegate*>(this);
  view()->addSubview(switchView);
  // The positions of the titles are the indexes that contentViewAtIndex answers: 0 for teachers, 1
  // for courses.
  switchView->setTitles({"老师", "课程"});
}

// Makes the list view on first use and returns the same one afterwards, so the switch view,
// viewWillAppear and the replies may come in any order. Any kind other than 0 gives the course
// list.
VTAttentionListView& VTMyAttentionViewController::page(long kind) {
  auto& p = kind == 0 ? attentionTeacherView : attentionCourseView;
  if (!p) {
    p = std::make_shared<VTAttentionListView>(Rect(0, 0, view()->bounds().width(), 100), kind);
    p->delegate = static_cast<VTAttentionListViewDelegate*>(this);
  }
  return *p;
}

std::shared_ptr<MultiSectionSwitchContentView> VTMyAttentionViewController::contentViewAtIndex(MultiSectionSwitchView*,
                                                                                               long index) {
  if (index == 0 || index == 1) {
    // Called for its effect: it makes sure the member returned on the next line is set.
    page(index);
    return index == 0 ? attentionTeacherView : attentionCourseView;
  }
  return nullptr;
}

// Runs on each return to the screen, for example from a detail page, and loads both lists from the
// start. The old rows stay visible until the reply, which replaces them because the offsets are 0.
// Without a network the notice is shown and the lists and offsets are left alone.
void VTMyAttentionViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  if (kit::UserDefaults::standard().string(keys::isNetwork) == keys::kNotReachable) return showNoWiFiView();
  // The footers stay hidden until a reply shows that there may be more to load.
  page(0).setFooterHidden(true);
  page(1).setFooterHidden(true);
  teacherDataCount = courseDataCount = 0;
  initData();
}

void VTMyAttentionViewController::initData() {
  reloadTeacherData();
  reloadCourseData();
}

// The notice is removed first; the load then uses the offsets as they stand.
void VTMyAttentionViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  initData();
}

void VTMyAttentionViewController::reloadTeacherData() { reload(0); }
void VTMyAttentionViewController::reloadCourseData() { reload(1); }

// Loads one page of one kind. The offset in teacherDataCount or courseDataCount says where the
// page starts and is sent with the page size as "offset,size", so a first request begins with
// "0,".
void VTMyAttentionViewController::reload(long kind) {
  const long offset = kind == 0 ? teacherDataCount : courseDataCount;
  std::weak_ptr<VTMyAttentionViewController> weak = sharedAs<VTMyAttentionViewController>();  // expired: gone
  VTHttpTool::getAttentionListWithParam(
      {{"action", "get_my_interest_list"},
       {"uid", VTTools::uid()},
       {"type", kind == 0 ? "1" : "2"},
       {"limit", std::to_string(offset) + "," + std::to_string(kPageSize)}},
      [weak, kind](const VTHttpTool::AttentionList& list) {
        auto self = weak.lock();
        if (!self) return;
        auto& p = self->page(kind);
        p.endRefreshing();
        long& count = kind == 0 ? self->teacherDataCount : self->courseDataCount;
        size_t size = 0;
        if (kind == 0) {
          // Offset 0 marks a first page, which replaces the list; later pages are added at the
          // end. If the reply holds no teacher entries, nothing is added.
          if (count == 0) self->attentionTeacherList.clear();
          if (auto* got = std::get_if<std::vector<VTAttentionTeacherListResult>>(&list))
            self->attentionTeacherList.insert(self->attentionTeacherList.end(), got->begin(), got->end());
          size = self->attentionTeacherList.size();
        } else {
          if (count == 0) self->attentionCourseList.clear();
          if (auto* got = std::get_if<std::vector<VTAttentionCourseListResult>>(&list))
            self->attentionCourseList.insert(self->attentionCourseList.end(), got->begin(), got->end());
          size = self->attentionCourseList.size();
        }
        // The addresses are those of the screen's own members, so they stay valid while the
        // vectors grow. The call also redraws the list.
        p.setDataSource(&self->attentionTeacherList, &self->attentionCourseList);
        // A short page means the end is reached. With a page size of 10, a first page of 10 gives
        // 10 < 0 + 10, which is false, so the footer shows and the offset becomes 10. If 4 more
        // follow, 14 < 20 hides the footer.
        if (static_cast<long>(size) < count + kPageSize) {
          p.setFooterHidden(true);
        } else {
          p.setFooterHidden(false);
          count += kPageSize;
        }
      },
      [weak, kind](const std::string&) {
        // A failed load only stops the footer's spinner. List and offset stay as they were, so
        // another pull can try again.
        if (auto self = weak.lock()) self->page(kind).endRefreshing();
      });
}

// The offset is taken from the real length of the list, since unfollowing shortens it. After 10
// entries are loaded and one is removed, the next page must start at 9; starting at 10 would skip
// the entry that moved up on the server.
void VTMyAttentionViewController::didPullupInAttentionListView(VTAttentionListView* view) {
  if (view->type == 0) {
    teacherDataCount = static_cast<long>(attentionTeacherList.size());
    reloadTeacherData();
  } else {
    courseDataCount = static_cast<long>(attentionCourseList.size());
    reloadCourseData();
  }
}

// The list view reads the same vector as the screen, so its row number is valid here even after
// removals. Only the id is handed to the detail screen.
void VTMyAttentionViewController::attentionListViewDidSelectRowAtIndex(VTAttentionListView* view, long index) {
  std::shared_ptr<kit::ui::ViewController> detail;
  if (view->type == 0) {
    auto teacher = std::make_shared<VTTeacherDetailViewController>();
    teacher->teacherId = attentionTeacherList.at(static_cast<size_t>(index)).teacher_id;
    detail = teacher;
  } else {
    auto course = std::make_shared<VTCourseDetailViewController>();
    course->courseId = attentionCourseList.at(static_cast<size_t>(index)).course_id;
    detail = course;
  }
  if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

}  // namespace app
