#pragma once
// Responder: the common base of views, view controllers and the application.
//
// It gives each of them a place in the responder chain (nextResponder: a view's
// controller or superview, a controller's view's superview, the window's
// application) and shared ownership through enable_shared_from_this, so that
// back links and delegates can be held weakly (kit::ui::Weak). Main thread only.
#include <memory>
#include <string>

namespace kit::ui {

struct Touch;

class Responder : public std::enable_shared_from_this<Responder> {
 public:
  virtual ~Responder() = default;

  virtual Responder* nextResponder() const { return nullptr; }
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder() { return false; }
  virtual bool resignFirstResponder() { return true; }
  virtual bool isFirstResponder() const { return false; }

  // Touches not handled here go up the responder chain.
  virtual void touchesBegan(const Touch& touch);
  virtual void touchesMoved(const Touch& touch);
  virtual void touchesEnded(const Touch& touch);
  virtual void touchesCancelled(const Touch& touch);

  // The dynamic class name without namespaces ("VTHomeViewController", "Label").
  std::string className() const;

  // shared_ptr of this object as T; empty when not owned by a shared_ptr yet.
  template <class T>
  std::shared_ptr<T> sharedAs() {
    auto self = weak_from_this().lock();
    return std::dynamic_pointer_cast<T>(self);
  }
};

// Demangled name of a type without namespaces.
std::string demangledClassName(const char* mangled);

}  // namespace kit::ui
