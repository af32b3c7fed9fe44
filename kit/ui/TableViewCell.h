#pragma once
// TableViewCell: one row of a table. Its content view holds what the row shows;
// the standard text label, detail label and image view are made on first use
// and placed by the cell's style. A cell is built by the table's data source,
// owned by the table while shown and kept in the table's reuse pool (by reuse
// identifier) when it scrolls away. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit::ui {

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
 public:
  static constexpr double kAccessoryWidth = 33;
  static constexpr double kDefaultHeight = 44;

  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  const std::shared_ptr<Label>& textLabel();
  const std::shared_ptr<Label>& detailTextLabel();
  const std::shared_ptr<ImageView>& imageView();

  TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView;
  TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;
  std::shared_ptr<View> backgroundView;
  std::shared_ptr<View> selectedBackgroundView;
  EdgeInsets separatorInset{0, 15, 0, 0};
  int indentationLevel = 0;

  bool selected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  bool highlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  // Called before the table hands the cell out again from its reuse pool.
  virtual void prepareForReuse() {}

  // The table showing the cell (back link set while shown; the table owns us).
  TableView* tableView() const { return table_; }
  // The swipe-to-delete button while the confirmation shows.
  const std::shared_ptr<Button>& deleteConfirmationButton() const { return deleteButton_; }

  void layoutSubviews() override;
  std::string describeState() const override;

 private:
  friend class TableView;
  void showDeleteConfirmation(const std::string& title, std::function<void()> onTap);
  void hideDeleteConfirmation();

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Button> deleteButton_;
  TableView* table_ = nullptr;  // owns us while we are shown
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace kit::ui
