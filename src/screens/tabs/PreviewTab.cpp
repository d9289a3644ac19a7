/*
 * Keeps the installed preview tab factory in one plain global pointer, which is null until one is
 * set.
 */
#include "screens/tabs/PreviewTab.h"

namespace vu {

namespace {

PreviewTabFactory* s_currentPreviewTabFactory = nullptr;

} // namespace

PreviewTabFactory* PreviewTabFactory::current() { return s_currentPreviewTabFactory; }

void PreviewTabFactory::setCurrent(PreviewTabFactory* factory) { s_currentPreviewTabFactory = factory; }

} // namespace vu
