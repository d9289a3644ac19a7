/*
 * Holds the one installed PageStores pointer, borrowed and null until set.
 */
#include "app/PageStores.h"

namespace vu {

namespace {
    PageStores* s_current = nullptr;
}

PageStores* PageStores::current() { return s_current; }

void PageStores::setCurrent(PageStores* stores) { s_current = stores; }

} // namespace vu
