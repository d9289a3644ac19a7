/*
 * Offers three ways to choose a picture and funnels them into two ends: camera and photo library
 * finish in useImage, the icon list in useIconName. Both ends update the image view first and then
 * call the result handler. The presented screens answer later, so their callbacks hold the cell
 * weakly; loading a picked photo is the exception and keeps the cell until it is done. Photos are
 * scaled down before they are shown or reported.
 */
#include "screens/settings/AvatarCell.h"

#include "ui/shell/ResponderLookup.h"
#include "screens/settings/CameraPictureViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/TypeIdentifier.h"
#include "ui/controls/IconSelectionViewController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <cmath>

namespace vu {

namespace {

// The registration runs as the initializer of this constant. The value itself is never read, hence
// maybe_unused; loadFromNib in create looks the cell up under the same name.
[[maybe_unused]] const bool avatarCellRegistered = registerCellNib<AvatarCell>("AvatarCell");

using platform::LayoutAttribute;

constexpr double kAvatarSide = 100;
constexpr double kButtonCornerRadius = 8;

// The controller that shows what the cell presents: the last one presented above the cell's own.
platform::ViewController* presenterOf(platform::Responder& cell)
{
    // A controller that already presents another is passed over until the topmost one is reached.
    // The result is null when the cell has no controller, and callers then present nothing.
    auto* controller = firstViewController(cell);
    while (controller && controller->presentedViewController())
        controller = controller->presentedViewController();
    return controller;
}

} // namespace

// Scales by the width first, then by the height if the result is still too tall. 400 by 200 gives
// 100 by 50. 200 by 1000 gives a height of 500 at width 100, so the width shrinks again to 100 / 5
// and the result is 20 by 100. 50 by 200 skips the first branch and gives 25 by 100.
std::optional<platform::Size> avatarFitSize(platform::Size size)
{
    // Rounds down to whole points but not below 1: 1000 by 5 would get a height of 0.5, which
    // becomes 1 instead of 0.
    auto side = [](double value) { return std::max(1.0, std::floor(value)); };
    if (size.width > kAvatarSide) {
        double height = side(size.height / (size.width / kAvatarSide));
        if (height > kAvatarSide)
            return platform::Size { side(kAvatarSide / (height / kAvatarSide)), kAvatarSide };
        return platform::Size { kAvatarSide, height };
    }
    if (size.height > kAvatarSide)
        return platform::Size { side(size.width / (size.height / kAvatarSide)), kAvatarSide };
    return std::nullopt;
}

std::shared_ptr<platform::View> AvatarCell::instantiateNib()
{
    auto cell = std::make_shared<AvatarCell>();
    auto& content = cell->contentView();
    auto avatar = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    pinAttribute(*avatar, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*avatar, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // Each button is pinned to the right edge of the view added before it, starting with the
    // picture, so the order of the addButton calls is the order on screen.
    platform::View* previous = avatar.get();
    // The cell's content holds the buttons and the buttons hold their actions; a strong pointer in
    // an action would close that circle and the cell would never be freed.
    std::weak_ptr<platform::Responder> weakCell = cell;
    auto addButton = [&](std::function<void(AvatarCell&, platform::Button&)> action) {
        auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
        pinAttribute(*button, LayoutAttribute::Left, *previous, LayoutAttribute::Right, 12);
        pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
        button->addAction(platform::kControlEventTouchUpInside, [weakCell, action](platform::Control& sender) {
            if (auto cell = std::static_pointer_cast<AvatarCell>(weakCell.lock()))
                action(*cell, static_cast<platform::Button&>(sender));
        });
        previous = button.get();
        return button;
    };
    cell->m_avatarView = avatar;
    cell->m_cameraButton = addButton([](AvatarCell& cell, platform::Button&) { cell.presentCamera(); });
    cell->m_albumButton = addButton([](AvatarCell& cell, platform::Button&) { cell.presentPhotoLibrary(); });
    cell->m_iconsButton = addButton([](AvatarCell& cell, platform::Button& sender) { cell.presentIconSelection(sender); });
    return cell;
}

std::shared_ptr<TableViewCell> AvatarCell::create(
    std::shared_ptr<platform::Image> image, std::optional<std::string> defaultImageName, ResultHandler resultHandler)
{
    // The cast gives null both when nothing was loaded and when the loaded cell is of another
    // class.
    auto cell = std::dynamic_pointer_cast<AvatarCell>(loadFromNib("AvatarCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->m_defaultImageName = std::move(defaultImageName);
    auto configure = [](platform::Button& button, std::string_view title, bool enabled) {
        button.setTitle(localizedString(title));
        button.setEnabled(enabled);
        button.setCornerRadius(kButtonCornerRadius);
    };
    // The desktop's cameras are listed off the main loop: the button waits for them disabled.
    configure(*cell->cameraButton(), "Camera", false);
    configure(*cell->albumButton(), "Album", true);
    configure(*cell->iconsButton(), "Icons", true);
    // This comes after the camera button was configured because the answer may arrive at once;
    // configuring afterwards would disable the button again. The cell may also be gone by the time
    // of a late answer, hence the weak pointer.
    CameraPictureViewController::checkCameraAvailability([weakCell = std::weak_ptr(cell)](bool isAvailable) {
        if (auto listed = weakCell.lock(); listed && listed->cameraButton())
            listed->cameraButton()->setEnabled(isAvailable);
    });
    // The initial picture goes straight to the view, neither scaled nor reported; only later
    // choices pass through the result handler.
    cell->avatarView()->setImage(std::move(image));
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void AvatarCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // Choices made after this still change the picture shown, but are no longer reported.
    m_resultHandler = nullptr;
}

// Answers the photo picker for the cell while the cell lives; otherwise only closes it.
class AvatarCell::PhotoPickerAnswer final : public platform::PhotoPickerDelegate {
public:
    explicit PhotoPickerAnswer(std::weak_ptr<platform::Responder> cell)
        : m_cell(std::move(cell))
    {
    }

    void pickerDidFinishPicking(
        platform::PhotoPickerViewController& picker, const std::vector<platform::PickerResult>& results) override
    {
        // The lock keeps the cell alive for the length of the call. If the cell is gone, the
        // picker still has to be closed here, since didFinishPicking would have done it.
        if (auto cell = std::static_pointer_cast<AvatarCell>(m_cell.lock()))
            cell->didFinishPicking(picker, results);
        else
            picker.dismiss(true);
    }

private:
    std::weak_ptr<platform::Responder> m_cell;
};

void AvatarCell::presentPhotoLibrary()
{
    auto* presenter = presenterOf(*this);
    if (!presenter)
        return;
    // One delegate object serves every picker this cell opens; it has no state besides the weak
    // pointer to the cell.
    if (!m_photoPickerAnswer)
        m_photoPickerAnswer = std::make_shared<PhotoPickerAnswer>(weak_from_this());
    auto picker = std::make_shared<platform::PhotoPickerViewController>(1);
    picker->setDelegate(m_photoPickerAnswer);
    presenter->present(std::move(picker), true);
}

void AvatarCell::presentCamera()
{
    auto* presenter = presenterOf(*this);
    if (!presenter)
        return;
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    auto camera = std::make_shared<CameraPictureViewController>([weakCell](std::shared_ptr<platform::Image> picture) {
        // A cancelled camera screen hands over a null picture, which must not reach useImage: that
        // would clear the avatar and report the change.
        auto cell = std::static_pointer_cast<AvatarCell>(weakCell.lock());
        if (cell && picture)
            cell->useImage(std::move(picture));
    });
    presenter->present(std::make_shared<platform::NavigationController>(std::move(camera)), true);
}

void AvatarCell::didFinishPicking(
    platform::PhotoPickerViewController& picker, const std::vector<platform::PickerResult>& results)
{
    if (!results.empty()) {
        // The load may report on any thread; the cell is kept until the picture is shown.
        auto cell = std::static_pointer_cast<AvatarCell>(shared_from_this());
        // Only the first result is used. A failed load, or data that is no readable image, leaves
        // the current picture as it is and reports nothing.
        results.front().itemProvider->loadDataRepresentation(platform::kTypeImage, [cell](platform::Expected<platform::Data> data) {
            if (!data)
                return;
            // Views are changed on the main loop only, so the bytes are moved there and decoded
            // there. The lambda is mutable because it moves them on into the image.
            platform::RunLoop::main().post([cell, data = std::move(*data)]() mutable {
                if (auto image = platform::Image::fromData(std::move(data)))
                    cell->useImage(*image);
            });
        });
    }
    // The picker closes without waiting for the load, and also when nothing was picked.
    picker.dismiss(true);
}

void AvatarCell::presentIconSelection(platform::Button& sender)
{
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    std::vector<std::string> icons;
    if (auto list = PropertyList::load("AvatarImages", "plist"); list && list->array()) {
        // A single entry that is no string discards the whole list, including names already read,
        // and the selection opens with no icons from it.
        for (auto& name : *list->array()) {
            if (!name.isString()) {
                icons.clear();
                break;
            }
            icons.push_back(*name.string());
        }
    }
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    IconSelectionViewController::present(*presenter, sender, std::move(icons), m_defaultImageName, 5,
        [weakCell](const std::string& name) {
            if (auto cell = std::static_pointer_cast<AvatarCell>(weakCell.lock()))
                cell->useIconName(name);
        });
}

// Shows and reports the same image, scaled only if it exceeds the avatar size. A null image clears
// the view and is reported as null with no name.
void AvatarCell::useImage(std::shared_ptr<platform::Image> image)
{
    if (image) {
        if (auto size = avatarFitSize(image->size()))
            image = scaledImage(image, *size, std::nullopt, true, true);
    }
    avatarView()->setImage(image);
    if (m_resultHandler)
        m_resultHandler(std::move(image), std::nullopt);
}

void AvatarCell::useIconName(const std::string& name)
{
    std::shared_ptr<platform::Image> image;
    // A system image wins over an image of the same name in the app's own set. An empty name, or
    // one found in neither, clears the view, yet the name is still stored and reported.
    if (!name.empty()) {
        image = platform::Image::systemImage(name);
        if (!image)
            image = platform::Image::named(name);
    }
    avatarView()->setImage(std::move(image));
    // The next icon selection is opened with this name instead of the one passed to create.
    m_defaultImageName = name;
    if (m_resultHandler)
        m_resultHandler(nullptr, name);
}

} // namespace vu
