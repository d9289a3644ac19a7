// The tab's button in the tab strip, kept in step with the page, and the temporary tabs of link
// previews.

#include "browser/tab/BrowserTabView.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "screens/tabs/TabButton.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    class BrowserTabPreviewFactory final : public PreviewTabFactory {
    public:
        std::shared_ptr<PreviewTab> makePreviewTab(User* user, bool isPrivate) override
        {
            return BrowserTabView::create(user, {}, { .isPrivate = isPrivate });
        }
    };

} // namespace

void BrowserTabView::installPreviewFactory()
{
    // The factory is registered by address, so it must outlive every preview; a function static
    // does, and installing again registers the same object.
    static BrowserTabPreviewFactory factory;
    PreviewTabFactory::setCurrent(&factory);
}

void BrowserTabView::loadURL(const platform::URL& address) { loadURL(address, std::nullopt, false, std::nullopt); }

std::shared_ptr<TabButton> BrowserTabView::updateTabButton()
{
    // The button is made on the first call and reused afterwards; each call then writes the tab's
    // whole state into it.
    if (!m_tabButton)
        m_tabButton = TabButton::make(std::static_pointer_cast<BrowserTabView>(sharedView()));
    auto& button = *m_tabButton;
    auto* owner = user();
    // The setters below run inside this update block. The layout and appearance updates are
    // repeated after it ends, so a new setter belongs before the block is closed.
    button.setUpdateBlockActive(true);
    button.setTitle(title());
    button.updateTitle();
    button.setActive(isActive());
    button.updateAppearance();
    button.setLoading(isLoading());
    button.updateBusyIndicator();
    button.setPinned(m_isPinned);
    button.updateAppearance();
    button.setPrivate(m_isPrivate);
    button.updateAppearance();
    bool showsIcon = false;
    // Without a user the button falls back to no icon, the closer on the right and no pin colour.
    if (owner)
        showsIcon = m_isPinned ? owner->settings().pinnedTabType() : owner->settings().tabType();
    button.setShowsIcon(showsIcon);
    button.updateLayout();
    button.setCloserPlacement(owner ? owner->settings().tabCloserPlacement() : TabCloserPlacementType::right);
    button.updateLayout();
    button.setPinColor(owner ? owner->settings().color("pinnedTabColor", 0, true) : std::nullopt);
    button.updateAppearance();
    button.setIcon(m_favIcon);
    if (auto* iconView = button.iconView()) {
        // The globe goes only into the image view: m_favIcon and the button's own icon stay empty,
        // so a page without an icon can still be told apart. The named image is tried when the
        // system has none.
        auto icon = m_favIcon;
        if (!icon)
            icon = platform::Image::systemImage("globe");
        if (!icon)
            icon = platform::Image::named("globe");
        iconView->setImage(icon);
    }
    button.setUpdateBlockActive(false);
    button.updateLayout();
    button.updateAppearance();
    return m_tabButton;
}

// The full update comes first, as it also makes a missing button; the active state is then set
// once more outside the update block.
void BrowserTabView::refreshTabButtonState()
{
    auto button = updateTabButton();
    button->setActive(isActive());
    button->updateAppearance();
}

} // namespace vu
