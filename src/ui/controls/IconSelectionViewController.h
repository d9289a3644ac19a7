#pragma once

#include "platform/ui/CollectionViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

// The icon named: a system symbol, else an image resource; nothing for an empty name.
std::shared_ptr<platform::Image> iconNamed(std::string_view);

// A popover grid of icons from which the user picks one by name; the current one is marked.
class IconSelectionViewController : public platform::CollectionViewController, public PopoverContent {
public:
    using FinishedHandler = std::function<void(const std::string&)>;
    static constexpr const char* kReuseIdentifier = "cell";
    static constexpr int kImageTag = 1;

    static void present(platform::ViewController& presenter, platform::View& anchor, std::vector<std::string> icons,
        std::optional<std::string> selectedIcon, int columns, FinishedHandler);

    const std::vector<std::string>& allIcons() const { return m_allIcons; }
    int columns() const { return m_columns; }
    double iconSize() const { return m_iconSize; }

    // 250 points shared by the columns, 10 points of margin around and 8 between icons; it
    // also sets the icon size.
    std::optional<platform::Size> defaultPreferredContentSize() const override;

    void viewDidLoad() override;
    int numberOfItems(platform::CollectionView&, int) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath) override;
    void didSelectItem(platform::CollectionView&, platform::IndexPath) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath) override;

private:
    FinishedHandler m_finishedHandler;
    std::optional<std::string> m_selectedIcon;
    std::vector<std::string> m_allIcons;
    int m_columns { 5 };
    mutable double m_iconSize { 50 };
};

} // namespace vu
