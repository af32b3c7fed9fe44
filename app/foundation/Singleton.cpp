#include "app/foundation/Singleton.h"

namespace app {

Singleton& Singleton::shareSingleton() {
  // A function-local static is built once, under the language's once-only guard,
  // and deliberately never destroyed: screens may read it until the process ends.
  static Singleton* instance = new Singleton();
  return *instance;
}

}  // namespace app
