/*
 * Shows strings as tappable tags through a collection view that is created on first use and has
 * this view as both data source and delegate. Cells and item sizes are computed from the public
 * fields when the collection asks for them, so a change to those fields needs reloadData to show.
 * A tap arrives in didSelectItemAtIndexPath and goes to userTapTag, which edits selectedTags,
 * reloads the tapped item and then reports the list.
 */
#include "kit/ui/TagListView.h"

#include <algorithm>

#include "kit/ui/TextMeasurer.h"

namespace kit::ui {

namespace {
const char* const kCellId = "tag";

class TagCell : public CollectionViewCell {
 public:
  explicit TagCell(const Rect& frame) : CollectionViewCell(frame) {
    label = std::make_shared<Label>();
    label->textAlignment = TextAlignment::Center;
    contentView()->addSubview(label);
  }
  void layoutSubviews() override {
    CollectionViewCell::layoutSubviews();
    label->setFrame(bounds());
  }
  std::string displayedText() const override { return label->text(); }
  std::shared_ptr<Label> label;
};
}  // namespace

TagListView::TagListView(const Rect& frame) : View(frame) {}

const std::shared_ptr<CollectionView>& TagListView::collectionView() {
  if (!collection_) {
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->justifiesLines = false;
    layout->minimumInteritemSpacing = kTagSpacing;
    layout->minimumLineSpacing = kTagSpacing;
    layout->sectionInset = {kTagSpacing, kTagSpacing, kTagSpacing, kTagSpacing};
    collection_ = std::make_shared<CollectionView>(bounds(), layout);
    collection_->backgroundColor = Color::clear();
    collection_->registerClass<TagCell>(kCellId);
    collection_->dataSource = this;
    collection_->delegate = this;
    addSubview(collection_);
  }
  return collection_;
}

void TagListView::layoutSubviews() { collectionView()->setFrame(bounds()); }

void TagListView::reloadData() { collectionView()->reloadData(); }

// Compares by text, so equal strings in tags share one chosen state.
bool TagListView::isSelected(const std::string& tag) const {
  return std::find(selectedTags.begin(), selectedTags.end(), tag) != selectedTags.end();
}

long TagListView::numberOfItemsInSection(CollectionView*, long) { return static_cast<long>(tags.size()); }

std::shared_ptr<CollectionViewCell> TagListView::cellForItemAtIndexPath(CollectionView* view, const IndexPath& ip) {
  // The unchecked cast relies on kCellId being registered for TagCell in collectionView().
  auto cell = std::static_pointer_cast<TagCell>(view->dequeueReusableCellWithReuseIdentifier(kCellId, ip));
  const std::string& tag = tags[static_cast<size_t>(ip.item())];
  bool chosen = isSelected(tag);
  cell->label->setText(tag);
  cell->label->font = tagFont;
  // Both states set the text and fill colours, since a reused cell may still carry those of
  // another tag.
  cell->label->textColor = chosen ? Color::whiteColor() : tagColor;
  cell->backgroundColor = chosen ? tagColor : Color::clear();
  cell->cornerRadius = tagCornerRadius;
  cell->borderWidth = 1;
  cell->borderColor = tagColor;
  cell->clipsToBounds = true;
  return cell;
}

std::optional<Size> TagListView::layout_sizeForItemAtIndexPath(CollectionView*, CollectionViewLayout*,
                                                               const IndexPath& ip) {
  double w = TextMeasurer::current().widthOfText(tags[static_cast<size_t>(ip.item())], tagFont) + 2 * kTagPadding;
  double maxWidth = bounds().width() - 2 * kTagSpacing;
  // In a 320 point wide view a tag is at most 320 - 20 = 300 wide; a text of 40 gives 40 + 24 =
  // 64. Before the view has a width the limit is negative, so the text's own width is used.
  return Size{maxWidth > 0 ? std::min(w, maxWidth) : w, kTagHeight};
}

void TagListView::didSelectItemAtIndexPath(CollectionView*, const IndexPath& ip) {
  userTapTag(static_cast<size_t>(ip.item()));
}

void TagListView::userTapTag(size_t index) {
  // A negative item number becomes a huge size_t in the caller's cast and is refused here too.
  if (!canSelectTags || index >= tags.size()) return;
  // Holds a shared owner, if there is one, until the end, because the callbacks may drop the last
  // other reference to this view.
  auto keep = weak_from_this().lock();
  const std::string tag = tags[index];
  auto it = std::find(selectedTags.begin(), selectedTags.end(), tag);
  // Removal is tested before the limit, so a full list can still shrink: with a maximum of 2 and
  // two chosen, tapping a chosen tag removes it, while tapping a third only runs
  // selectionLimitReached.
  if (it != selectedTags.end()) {
    selectedTags.erase(it);
  } else if (maximumSelection && selectedTags.size() >= *maximumSelection) {
    if (selectionLimitReached) selectionLimitReached();
  } else {
    selectedTags.push_back(tag);
  }
  collectionView()->reloadItemsAtIndexPaths({{0, static_cast<int>(index)}});
  if (didSelectTags) didSelectTags(selectedTags);
}

}  // namespace kit::ui
