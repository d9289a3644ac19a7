/*
 * Builds the twin-mode menu from two facts, whether twin mode is on and how large the window is.
 * make measures the window and hands the entries of items to the menu; installScreenMaker
 * registers make, so the command code can open the menu without knowing this class.
 */
#include "app/TwinBrowserMenuViewController.h"

#include "ui/shell/CommandScreenMakers.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Window.h"

namespace vu {

namespace {

constexpr double kMinimumSideForArrangements = 540;
constexpr double kMinimumWidthForRatios = 640;

} // namespace

std::vector<ToolbarItemType> TwinBrowserMenuViewController::items(
    bool isTwinModeActive, std::optional<platform::Size> windowSize)
{
    std::vector<ToolbarItemType> entries;
    if (isTwinModeActive)
        entries = { ToolbarItemType::twinBrowserOff, ToolbarItemType::separator, ToolbarItemType::twinBrowserSwap };
    else
        entries = { ToolbarItemType::twinBrowserOn };
    // Without a size nothing can be said about what fits, so just the on, off and swap entries
    // remain.
    if (!windowSize)
        return entries;
    // A width of 500 gives no side-by-side entry, 600 the plain horizontal one, and 640 the three
    // ratios in its place.
    if (windowSize->width >= kMinimumSideForArrangements) {
        entries.push_back(ToolbarItemType::separator);
        if (windowSize->width >= kMinimumWidthForRatios) {
            entries.insert(entries.end(),
                { ToolbarItemType::twinBrowserH11, ToolbarItemType::twinBrowserH21, ToolbarItemType::twinBrowserH12 });
        } else
            entries.push_back(ToolbarItemType::twinBrowserHorizontal);
    }
    if (windowSize->height >= kMinimumSideForArrangements)
        entries.push_back(ToolbarItemType::twinBrowserVertical);
    return entries;
}

std::shared_ptr<TwinBrowserMenuViewController> TwinBrowserMenuViewController::make(
    User& user, platform::View* sourceView, bool isTwinModeActive, SelectionHandler handler)
{
    std::optional<platform::Size> windowSize;
    if (auto* window = sourceView ? sourceView->window() : nullptr)
        windowSize = window->bounds().size;
    auto entries = items(isTwinModeActive, windowSize);
    // The entries are copied into the closure, so an open menu keeps them when the window is
    // resized.
    return std::make_shared<TwinBrowserMenuViewController>(localizedString("TwinMode"), nullptr, user,
        ToolbarItemType::rootMenu, false, [entries](ToolbarItemType) { return entries; }, std::move(handler),
        OpenURLHandler {});
}

void TwinBrowserMenuViewController::installScreenMaker()
{
    commandScreenMakers().twinMenu
        = [](User& user, std::shared_ptr<platform::View> source, bool isTwinMode, SelectionHandler handler) {
              return make(user, source.get(), isTwinMode, std::move(handler));
          };
}

} // namespace vu
