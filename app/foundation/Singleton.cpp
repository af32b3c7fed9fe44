/*
 * Reaches the shared state through the current AppContext, which owns it.
 */
#include "app/foundation/Singleton.h"

#include "app/foundation/AppContext.h"

namespace app {

Singleton& Singleton::shareSingleton() { return AppContext::current().singleton(); }

}  // namespace app
