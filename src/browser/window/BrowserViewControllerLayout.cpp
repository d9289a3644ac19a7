#include "browser/window/BrowserViewController.h"

namespace vu {

const std::vector<ToolbarItemType>& BrowserViewController::defaultTopToolbarItems(bool large)
{
    using T = ToolbarItemType;
    static const std::vector<ToolbarItemType> small { T::back, T::forward, T::addressField, T::inpageSearch };
    static const std::vector<ToolbarItemType> regular { T::bookmarks, T::action, T::tabs, T::back, T::forward,
        T::addressField, T::logout };
    return large ? regular : small;
}

const std::vector<ToolbarItemType>& BrowserViewController::defaultBottomToolbarItems(bool large)
{
    using T = ToolbarItemType;
    static const std::vector<ToolbarItemType> small { T::bookmarks, T::action, T::tabs, T::downloads, T::modules,
        T::fullscreen, T::filters, T::settings };
    static const std::vector<ToolbarItemType> regular { T::quickstarter, T::favorites, T::readNow, T::modules,
        T::fullscreen, T::downloads, T::fontsize, T::inpageSearch, T::filters, T::settings };
    return large ? regular : small;
}

void BrowserViewController::buildLayout() { }
void BrowserViewController::relabelToolbarButtons() { }
void BrowserViewController::updateFiltersButton() { }
void BrowserViewController::stackViews(const std::vector<platform::View*>&, bool, bool, bool) { }
void BrowserViewController::layoutToolbarGroup(const std::vector<platform::View*>&, bool, bool, bool) { }
bool BrowserViewController::hidesStatusBar() const { return false; }
bool BrowserViewController::prefersStatusBarHidden() const { return hidesStatusBar(); }
bool BrowserViewController::prefersHomeIndicatorAutoHidden() const { return prefersStatusBarHidden(); }
int BrowserViewController::preferredScreenEdgesDeferringSystemGestures() const { return 0; }

} // namespace vu
