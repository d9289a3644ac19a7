/*
 * Registers a function-local static, so a repeated install() reuses the same object.
 */
#include "app/AppPageStores.h"

namespace vu {

void AppPageStores::install()
{
    static AppPageStores stores;
    PageStores::setCurrent(&stores);
}

} // namespace vu
