#pragma once
// DropDownMenu: a bar of filter columns; tapping a column drops a list (or a
// left list with a right list of the highlighted left row) below the bar. The
// data source gives columns, rows, titles, the left list's share of the width
// and the current left row; the delegate hears each chosen row and each
// opening and closing. Choosing a row of a list without a right-hand list, or
// of a right-hand list, closes the menu. Lists are table views added to the
// menu's superview while open. Data source and delegate are Weak. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class DropDownMenu;

// A row of the menu: its column, which list (0 left, 1 right), the left row it
// belongs to (right list) and the row.
struct MenuIndexPath {
  long column = 0;
  long leftOrRight = 0;
  long leftRow = 0;
  long row = 0;
  static MenuIndexPath left(long column, long row) { return {column, 0, row, row}; }
  static MenuIndexPath right(long column, long leftRow, long row) { return {column, 1, leftRow, row}; }
  friend bool operator==(const MenuIndexPath&, const MenuIndexPath&) = default;
};

class DropDownMenuDataSource {
 public:
  virtual ~DropDownMenuDataSource() = default;
  virtual long numberOfColumnsInMenu(DropDownMenu* menu) { return 1; }
  virtual long numberOfRowsInColumn(DropDownMenu* menu, long column, long leftOrRight, long leftRow) = 0;
  virtual std::string titleForRowAtIndexPath(DropDownMenu* menu, const MenuIndexPath& indexPath) = 0;
  virtual std::string titleForColumn(DropDownMenu* menu, long column) = 0;
  // Share of the menu's width taken by a column's left list (1: all of it).
  virtual double widthRatioOfLeftColumn(DropDownMenu* menu, long column) { return 1; }
  virtual bool haveRightTableViewInColumn(DropDownMenu* menu, long column) { return false; }
  virtual long currentLeftSelectedRow(DropDownMenu* menu, long column) { return 0; }
};

class DropDownMenuDelegate {
 public:
  virtual ~DropDownMenuDelegate() = default;
  virtual void didSelectRowAtIndexPath(DropDownMenu* menu, const MenuIndexPath& indexPath) {}
  virtual void didSelectwithShow(DropDownMenu* menu, bool shown) {}
};

class DropDownMenu : public View, public TableViewDataSource, public TableViewDelegate {
 public:
  static constexpr double kRowHeight = 44;
  static constexpr double kMaxListHeight = 300;

  DropDownMenu(Point origin, double height);

  Weak<DropDownMenuDataSource> dataSource;
  Weak<DropDownMenuDelegate> delegate;
  Color indicatorColor = Color::hex(0x1EB482);
  Color separatorColor = Color::hex(0xEEEEEE);
  Color textColor = Color::hex(0x333333);
  Font font = Font::systemFontOfSize(14);

  // Rebuilds the column titles.
  void reloadData();
  // What a tap on column c's title does: opens it, or closes it when open.
  void tapColumn(long column);
  // What a tap on a row of the open lists does.
  void selectRow(const MenuIndexPath& indexPath);
  void close();
  bool isOpen() const { return open_ >= 0; }
  long openColumn() const { return open_; }
  // The left row highlighted in the open column (its right list shows it).
  long highlightedLeftRow() const { return leftRow_; }
  const std::shared_ptr<TableView>& leftTable() const { return left_; }
  const std::shared_ptr<TableView>& rightTable() const { return right_; }

  // Lists (internal table data source and delegate)
  long numberOfRowsInSection(TableView* table, long section) override;
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& ip) override;

  void layoutSubviews() override;

 private:
  void showLists();
  void hideLists();
  std::vector<std::shared_ptr<Button>> columns_;
  std::shared_ptr<TableView> left_;
  std::shared_ptr<TableView> right_;
  long open_ = -1;
  long leftRow_ = 0;
};

}  // namespace kit::ui
