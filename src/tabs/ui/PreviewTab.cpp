/*
 * Holds the current preview tab factory, null until set and not owned here.
 */
#include "tabs/ui/PreviewTab.h"

namespace vu {

namespace {

PreviewTabFactory* s_current = nullptr;

} // namespace

PreviewTabFactory* PreviewTabFactory::current() { return s_current; }

void PreviewTabFactory::setCurrent(PreviewTabFactory* factory) { s_current = factory; }

} // namespace vu
