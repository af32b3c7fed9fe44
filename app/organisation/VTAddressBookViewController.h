#pragma once
// VTAddressBookViewController: "通讯录", the phone's contacts in index
// sections (pinyin initials for Chinese names, "#" for the rest). The book is
// read and sectioned on a worker thread once access is granted; the finished
// list is installed and shown on the main queue. Choosing a contact hands its
// name and its number without separators to the add-member page beneath and
// returns to it. Pushed by the add-member page. Main thread only, except the
// reading that it hands off.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/VTBaseViewController.h"
#include "app/organisation/AddressBookSections.h"
#include "kit/ui/TableView.h"

namespace app {

class VTAddressTableViewCell : public kit::ui::TableViewCell {
 public:
  VTAddressTableViewCell();
  std::shared_ptr<kit::ui::Label> nameLable;
  std::shared_ptr<kit::ui::View> lineImageView;
};

class VTAddressBookViewController : public VTBaseViewController,
                                    private kit::ui::TableViewDataSource,
                                    private kit::ui::TableViewDelegate {
 public:
  // The index's search mark, standing before the letters.
  static inline const std::string kSearchSymbol = "\u25CB";
  static constexpr double kRowHeight = 51, kHeaderHeight = 25;

  std::shared_ptr<kit::ui::TableView> mainTableView;
  organisation::AddressSections titleListArray;
  bool loaded = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Installs a finished list (main thread).
  void showSections(organisation::AddressSections sections);

 private:
  void getDataLoal();
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override;
  long numberOfRowsInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  std::vector<std::string> sectionIndexTitlesForTableView(kit::ui::TableView*) override;
  long sectionForSectionIndexTitle(kit::ui::TableView*, const std::string& title, long index) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return kRowHeight;
  }
  std::optional<double> heightForHeaderInSection(kit::ui::TableView*, long section) override;
  std::shared_ptr<kit::ui::View> viewForHeaderInSection(kit::ui::TableView*, long section) override;
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;
};

}  // namespace app
