#pragma once
// TableView: a vertical list of rows in sections, plain or grouped, with section
// headers and footers, a table header and footer view, selection, reuse of
// cells, reloads, animated inserts and deletes, swipe-to-delete and a section
// index.
//
// Only the cells (and section header/footer views) that intersect the visible
// bounds are built; a cell that scrolls away goes to the reuse pool of its
// identifier, where dequeueReusableCellWithIdentifier finds it. Heights come
// from the delegate or the table's defaults; a section header or footer height
// below 1 point (0.1, 0.01) means none. The data source and delegate are Weak.
//
// Optional delegate methods: a method whose absence changes behaviour returns
// std::optional (nullopt: not answered, the table uses its default) or has a
// respondsTo...() query; the others are empty virtuals. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SendOnce.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfRowsInSection(TableView* table, long section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) = 0;
  virtual long numberOfSectionsInTableView(TableView* table) { return 1; }
  virtual std::optional<std::string> titleForHeaderInSection(TableView* table, long section) { return std::nullopt; }
  virtual std::optional<std::string> titleForFooterInSection(TableView* table, long section) { return std::nullopt; }
  virtual bool canEditRowAtIndexPath(TableView* table, const IndexPath& indexPath) { return true; }
  // Rows can be swiped to delete only when the data source commits edits.
  virtual bool respondsToCommitEditingStyle() const { return false; }
  virtual void commitEditingStyle(TableView* table, TableViewCellEditingStyle style, const IndexPath& indexPath) {}
  // Titles of the section index at the right edge; empty: no index.
  virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView* table) { return {}; }
  virtual long sectionForSectionIndexTitle(TableView* table, const std::string& title, long index) { return index; }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> heightForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual std::optional<double> heightForHeaderInSection(TableView* table, long section) { return std::nullopt; }
  virtual std::optional<double> heightForFooterInSection(TableView* table, long section) { return std::nullopt; }
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView* table, long section) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView* table, long section) { return nullptr; }
  virtual void willDisplayCell(TableView* table, TableViewCell* cell, const IndexPath& indexPath) {}
  virtual void didEndDisplayingCell(TableView* table, TableViewCell* cell, const IndexPath& indexPath) {}
  virtual bool shouldHighlightRowAtIndexPath(TableView* table, const IndexPath& indexPath) { return true; }
  // nullopt refuses the selection; another path selects that row instead.
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {}
  virtual void didDeselectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {}
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(TableView* table,
                                                                                      const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual void accessoryButtonTappedForRowWithIndexPath(TableView* table, const IndexPath& indexPath) {}
};

class TableView : public ScrollView {
 public:
  static constexpr double kDefaultRowHeight = 44;
  static constexpr double kPlainSectionHeaderHeight = 22;
  static constexpr double kGroupedSectionHeaderHeight = 18;
  static constexpr double kNoneHeightLimit = 1;  // header/footer heights below this mean none
  static constexpr double kRowAnimationDuration = 0.3;
  static inline const std::string kDefaultDeleteTitle = "Delete";

  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  Weak<TableViewDataSource> dataSource;
  Weak<TableViewDelegate> delegate;  // also the scroll delegate

  double rowHeight = kDefaultRowHeight;
  double estimatedRowHeight = 0;
  double sectionHeaderHeight;
  double sectionFooterHeight;
  TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor = Color::rgb(200, 199, 204);
  EdgeInsets separatorInset{0, 15, 0, 0};
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  bool allowsSelectionDuringEditing = false;
  Color sectionIndexColor = Color::blackColor();
  Color sectionIndexBackgroundColor = Color::clear();
  Color sectionIndexTrackingBackgroundColor = Color::clear();
  long sectionIndexMinimumDisplayRowCount = 0;
  std::shared_ptr<View> backgroundView;

  const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<View> view);

  // Cells and reuse ---------------------------------------------------------------
  using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
  void registerCell(const std::string& reuseIdentifier, CellFactory factory);
  template <class Cell>
  void registerClass(const std::string& reuseIdentifier) {
    registerCell(reuseIdentifier, [](const std::string& id) {
      return std::make_shared<Cell>(TableViewCellStyle::Default, id);
    });
  }
  // Cells of the identifier come from the interface file's first cell.
  void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
  // A pooled cell of the identifier, or nullptr.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
  // A pooled cell, or a new one from the registered factory (nullptr when none).
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier,
                                                                   const IndexPath& indexPath);

  // Data ---------------------------------------------------------------------------
  void reloadData();
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void insertSections(const std::set<long>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::set<long>& sections, TableViewRowAnimation animation);
  // Changes between these two apply together; endUpdates also re-reads heights.
  void beginUpdates();
  void endUpdates();

  long numberOfSections();
  long numberOfRowsInSection(long section);

  // Geometry -----------------------------------------------------------------------
  Rect rectForRowAtIndexPath(const IndexPath& indexPath);
  // Where the section header lies in the content (not pinned).
  Rect rectForHeaderInSection(long section);
  Rect rectForFooterInSection(long section);
  Rect rectForSection(long section);
  std::optional<IndexPath> indexPathForRowAtPoint(Point p);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
  // The acts of the controls in the cells (SendOnce), by the entry each acts
  // for: an entry's request out holds its control in whichever cell shows it.
  SendOnceEach<std::string>& controlActs() { return controlActs_; }
  // The shown cell of a row (nullptr when it is not visible).
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  std::shared_ptr<View> headerViewForSection(long section);
  std::shared_ptr<View> footerViewForSection(long section);
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

  // Selection ------------------------------------------------------------------------
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  void selectRowAtIndexPath(const IndexPath& indexPath, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
  // What a user's tap on a row does (delegate asked and told).
  void userSelectRow(const IndexPath& indexPath, int tapCount = 1);

  // Editing --------------------------------------------------------------------------
  // What a user's leftward swipe on a row does: shows the delete button when
  // the row can be deleted. Returns whether it shows.
  bool swipeToDelete(const IndexPath& indexPath);
  std::optional<IndexPath> deleteConfirmationIndexPath() const { return deleteConfirmation_; }
  // The delete button's tap: commits the deletion through the data source.
  void commitDeleteConfirmation();
  void cancelDeleteConfirmation();
  bool editing = false;

  // Section index --------------------------------------------------------------------
  const std::vector<std::string>& sectionIndexTitles();
  // A tap on entry i of the index: scrolls to its section's top.
  void selectSectionIndexTitle(long index);

  void layoutSubviews() override;
  void touchesBegan(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void touchesCancelled(const Touch& touch) override;
  std::string describeState() const override;

 protected:
  ScrollViewDelegate* scrollDelegate() const override;
  void contentOffsetDidChange() override;
  void boundsSizeDidChange() override;

 private:
  struct SectionInfo {
    double top = 0;  // y of the section's header
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    double bottom() const;
  };
  struct Decoration {
    std::shared_ptr<View> view;
  };

  // Puts view in slot (the table header or footer view) in place of the old one.
  void replaceEdgeView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
  void ensureModel();
  void buildModel();
  double resolveHeaderFooterHeight(std::optional<double> asked, bool header, long section);
  void updateVisible();
  void enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& at);
  void discardAllVisible();
  void placeCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& ip);
  void rebuildCells(const std::function<bool(const IndexPath&)>& which);
  void afterStructuralChange(TableViewRowAnimation animation);
  bool checkCounts(const std::map<long, long>& delta, const char* what);
  std::shared_ptr<View> makeSectionView(long section, bool header);
  Rect pinnedHeaderRect(long section);

  TableViewStyle style_;
  std::shared_ptr<View> headerView_;
  std::shared_ptr<View> footerView_;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<long, std::shared_ptr<View>> headers_;
  std::map<long, std::shared_ptr<View>> footers_;
  std::vector<SectionInfo> sections_;
  std::set<IndexPath> selected_;
  SendOnceEach<IndexPath> selections_;  // each row's taps as acts of the user
  SendOnceEach<std::string> controlActs_;  // the taps of the controls in its cells, by entry
  std::optional<IndexPath> deleteConfirmation_;
  std::optional<IndexPath> touchedRow_;
  std::vector<std::string> indexTitles_;
  bool modelValid_ = false;
  int updateDepth_ = 0;
  bool inUpdateVisible_ = false;
};

}  // namespace kit::ui
