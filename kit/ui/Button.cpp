/*
 * Stores titles, colours and images per control state and shows those that fit the current state
 * in one label and one image view. Setters for titles, title colours and images, and state
 * changes, all go through updateContent(), which resolves the values again and asks for layout;
 * layoutSubviews() then places image and title side by side. Images from a URL arrive later
 * through the same setters, guarded by a counter per state so that an overtaken load cannot
 * replace a newer one.
 */
#include "kit/ui/Button.h"

#include <algorithm>

#include "kit/ui/TextMeasurer.h"

namespace kit::ui {

namespace {
uint32_t key(ControlState s) { return static_cast<uint32_t>(s); }
constexpr double kSystemFontSize = 15;  // the title font of a new button
}  // namespace

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->font = Font::systemFontOfSize(kSystemFontSize);
  titleLabel_->textAlignment = TextAlignment::Center;
  titleLabel_->userInteractionEnabled = false;
  imageView_ = std::make_shared<ImageView>();
  titleColors_[key(ControlState::Normal)] = type == ButtonType::System ? tintColor : Color::whiteColor();
  addSubview(imageView_);
  addSubview(titleLabel_);
  updateContent();
}

template <class V>
const V* Button::lookup(const std::map<uint32_t, V>& m, ControlState s) {
  // An exact match wins. With "A" for normal and "B" for selected, highlighted plus selected gives
  // "B" and highlighted alone gives "A". A stored empty title or null image is still a match, so
  // it hides the fallback instead of using it.
  auto it = m.find(key(s));
  if (it != m.end()) return &it->second;
  // Combined states fall back to selected, then to the normal state.
  if (hasState(s, ControlState::Selected)) {
    it = m.find(key(ControlState::Selected));
    if (it != m.end()) return &it->second;
  }
  it = m.find(key(ControlState::Normal));
  return it != m.end() ? &it->second : nullptr;
}

void Button::setTitle(const std::string& title, ControlState state) {
  titles_[key(state)] = title;
  updateContent();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
  if (auto* t = lookup(titles_, state)) return *t;
  return std::nullopt;
}

std::string Button::currentTitle() const {
  // An attributed title found by any fallback beats a plain one: an attributed title for normal
  // wins over a plain title set for selected. updateContent() follows the same order, so the two
  // must change together.
  if (auto* a = lookup(attributedTitles_, this->state())) return a->string;
  return titleForState(this->state()).value_or("");
}

void Button::setAttributedTitle(const AttributedString& title, ControlState state) {
  attributedTitles_[key(state)] = title;
  updateContent();
}

void Button::setTitleColor(const Color& color, ControlState state) {
  titleColors_[key(state)] = color;
  updateContent();
}

Color Button::titleColorForState(ControlState state) const {
  auto* c = lookup(titleColors_, state);
  return c ? *c : Color::whiteColor();
}

Color Button::currentTitleColor() const { return titleColorForState(state()); }

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
  images_[key(state)] = std::move(image);
  updateContent();
  setNeedsLayout();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
  auto* i = lookup(images_, state);
  return i ? *i : nullptr;
}

std::shared_ptr<Image> Button::currentImage() const { return imageForState(state()); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
  // Needs no updateContent(): neither the label, the image view nor the layout depends on the
  // background.
  backgroundImages_[key(state)] = std::move(image);
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
  auto* i = lookup(backgroundImages_, state);
  return i ? *i : nullptr;
}

std::shared_ptr<Image> Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

void Button::setImageWithURL(const std::string& url, ControlState state, std::shared_ptr<Image> placeholder,
                             ImageLoadOptions options, ImageLoader::Completion completion) {
  // Shown until the load succeeds; a null placeholder clears the earlier image for this state.
  setImage(placeholder, state);
  // The extra bit keeps image loads apart from background loads, which use 0x200, in the one map.
  // This works as long as no control state uses either bit.
  uint64_t generation = ++loadGenerations_[key(state) | 0x100];
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  ImageLoader::shared().loadImage(url, options, [weakSelf, this, state, generation, completion](auto img, auto& u) {
    // If load 1 answers after load 2 has started, the counter is 2 and its image is dropped. The
    // weak check comes first because the counter is a member of the button. A failed load leaves
    // the placeholder.
    if (!weakSelf.expired() && img && loadGenerations_[key(state) | 0x100] == generation) setImage(img, state);
    // Runs even when the image was dropped or the button is gone, so the caller must not take it
    // as proof that the image is shown.
    if (completion) completion(img, u);
  });
}

void Button::setBackgroundImageWithURL(const std::string& url, ControlState state,
                                       std::shared_ptr<Image> placeholder, ImageLoadOptions options,
                                       ImageLoader::Completion completion) {
  setBackgroundImage(placeholder, state);
  uint64_t generation = ++loadGenerations_[key(state) | 0x200];
  std::weak_ptr<Responder> weakSelf = weak_from_this();
  ImageLoader::shared().loadImage(url, options, [weakSelf, this, state, generation, completion](auto img, auto& u) {
    if (!weakSelf.expired() && img && loadGenerations_[key(state) | 0x200] == generation)
      setBackgroundImage(img, state);
    if (completion) completion(img, u);
  });
}

void Button::stateDidChange() { updateContent(); }

void Button::updateContent() {
  if (auto* a = lookup(attributedTitles_, state()))
    titleLabel_->setAttributedText(*a);
  else
    titleLabel_->setText(titleForState(state()).value_or(""));
  titleLabel_->textColor = currentTitleColor();
  imageView_->image = currentImage();
  setNeedsLayout();
}

void Button::layoutSubviews() {
  const auto& m = TextMeasurer::current();
  Rect content = insetRect(bounds(), contentEdgeInsets);
  auto img = currentImage();
  Size imageSize = img ? img->size() : Size{0, 0};
  Rect imageArea = insetRect(content, imageEdgeInsets);
  // The image is cut to the room inside its own insets, and to zero when they exceed the content,
  // so the size never turns negative.
  imageSize.width = std::max(0.0, std::min(imageSize.width, imageArea.width()));
  imageSize.height = std::max(0.0, std::min(imageSize.height, imageArea.height()));
  std::string title = titleLabel_->text();
  Size titleSize{0, 0};
  if (!title.empty()) {
    titleSize = titleLabel_->sizeThatFits({0, 0});
    // The image takes its width first and the title gets what is left. titleEdgeInsets only move
    // the title and do not narrow it.
    titleSize.width = std::min(titleSize.width, std::max(0.0, content.width() - imageSize.width));
    titleSize.height = std::min(titleSize.height, content.height());
  }
  double total = imageSize.width + titleSize.width;
  // Centres both as one block: in a 200-wide content area, a 20-wide image and a 60-wide title
  // total 80, so the image starts at 60 and the title at 80.
  double x = content.x() + (content.width() - total) / 2;
  // When centred, opposite insets share the shift: left 10 and right 0 move the item by 5. Left,
  // fill and right alignment below use the full inset of their own side instead.
  double shiftImageX = (imageEdgeInsets.left - imageEdgeInsets.right) / 2;
  double shiftTitleX = (titleEdgeInsets.left - titleEdgeInsets.right) / 2;
  switch (contentHorizontalAlignment) {
    case ContentHorizontalAlignment::Left:
    case ContentHorizontalAlignment::Fill:
      x = content.x();
      shiftImageX = imageEdgeInsets.left;
      shiftTitleX = titleEdgeInsets.left;
      break;
    case ContentHorizontalAlignment::Right:
      x = content.maxX() - total;
      shiftImageX = -imageEdgeInsets.right;
      shiftTitleX = -titleEdgeInsets.right;
      break;
    case ContentHorizontalAlignment::Center: break;
  }
  // Gives the top edge for an item of height h: centred in 44 points, a height of 20 starts at 12,
  // and a top inset of 6 moves it to 15. Fill is treated as top and does not stretch the item.
  auto vy = [&](double h, const EdgeInsets& in) {
    switch (contentVerticalAlignment) {
      case ContentVerticalAlignment::Top:
      case ContentVerticalAlignment::Fill: return content.y() + in.top;
      case ContentVerticalAlignment::Bottom: return content.maxY() - h - in.bottom;
      case ContentVerticalAlignment::Center: break;
    }
    return content.y() + (content.height() - h) / 2 + (in.top - in.bottom) / 2;
  };
  imageView_->setFrame(Rect(x + shiftImageX, vy(imageSize.height, imageEdgeInsets), imageSize.width, imageSize.height));
  titleLabel_->setFrame(Rect(x + imageSize.width + shiftTitleX, vy(titleSize.height, titleEdgeInsets), titleSize.width,
                             titleSize.height));
  (void)m;
}

Size Button::sizeThatFits(Size) const {
  auto img = currentImage();
  Size imageSize = img ? img->size() : Size{0, 0};
  Size titleSize = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->sizeThatFits({0, 0});
  // Matches the single row of layoutSubviews(): widths add up, the taller item sets the height.
  // Image 20 by 20, title 60 by 18 and content insets of 10 give 100 by 40. Image and title insets
  // do not count, and the proposed size is ignored.
  return {imageSize.width + titleSize.width + contentEdgeInsets.left + contentEdgeInsets.right,
          std::max(imageSize.height, titleSize.height) + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

std::string Button::describeState() const {
  std::string s;
  std::string t = currentTitle();
  if (!t.empty()) s += " title=\"" + t + "\"";
  if (auto img = currentImage()) s += " image=\"" + img->name() + "\"";
  // The button's parts come before the control's, and an empty title or missing image adds
  // nothing.
  return s + Control::describeState();
}

}  // namespace kit::ui
