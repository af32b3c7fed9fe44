#pragma once
// Button: a control with a title, a picture and a background picture per state
// (normal, highlighted, disabled, selected and their combinations). The current
// state picks each value, falling back to the normal state's. Its title label
// and image view are subviews laid out in layoutSubviews: picture then title,
// side by side, aligned by the content alignment and moved by the content,
// title and image insets. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Control.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageLoader.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit::ui {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, ContactAdd };

class Button : public Control {
 public:
  explicit Button(const Rect& frame = Rect(), ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(Rect(), type); }

  ButtonType buttonType() const { return type_; }

  void setTitle(const std::string& title, ControlState state = ControlState::Normal);
  std::optional<std::string> titleForState(ControlState state) const;
  std::string currentTitle() const;
  void setAttributedTitle(const AttributedString& title, ControlState state = ControlState::Normal);
  void setTitleColor(const Color& color, ControlState state = ControlState::Normal);
  Color titleColorForState(ControlState state) const;
  Color currentTitleColor() const;
  void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
  std::shared_ptr<Image> imageForState(ControlState state) const;
  std::shared_ptr<Image> currentImage() const;
  void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
  std::shared_ptr<Image> backgroundImageForState(ControlState state) const;
  std::shared_ptr<Image> currentBackgroundImage() const;
  // Loads a picture for a state through the ImageLoader (placeholder at once).
  void setImageWithURL(const std::string& url, ControlState state, std::shared_ptr<Image> placeholder = nullptr,
                       ImageLoadOptions options = ImageLoadOptions::None, ImageLoader::Completion completion = {});
  void setBackgroundImageWithURL(const std::string& url, ControlState state,
                                 std::shared_ptr<Image> placeholder = nullptr,
                                 ImageLoadOptions options = ImageLoadOptions::None,
                                 ImageLoader::Completion completion = {});

  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

  EdgeInsets contentEdgeInsets;
  EdgeInsets titleEdgeInsets;
  EdgeInsets imageEdgeInsets;
  bool adjustsImageWhenHighlighted = true;
  bool adjustsImageWhenDisabled = true;
  bool showsTouchWhenHighlighted = false;
  bool reversesTitleShadowWhenHighlighted = false;

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  std::string displayedText() const override { return currentTitle(); }
  std::string describeState() const override;

 protected:
  void stateDidChange() override;

 private:
  template <class V>
  static const V* lookup(const std::map<uint32_t, V>& m, ControlState s);
  void updateContent();

  ButtonType type_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, AttributedString> attributedTitles_;
  std::map<uint32_t, Color> titleColors_;
  std::map<uint32_t, std::shared_ptr<Image>> images_;
  std::map<uint32_t, std::shared_ptr<Image>> backgroundImages_;
  std::map<uint32_t, uint64_t> loadGenerations_;
};

}  // namespace kit::ui
