#pragma once

#include "platform/ui/Geometry.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class Image;
class ImageView;
class PhotoPickerViewController;
struct PickerResult;
}

namespace vu {

// The size an avatar picture is redrawn at to fit 100 by 100 points, keeping its proportions;
// nothing when it fits as it is. No side is ever below 1 point.
std::optional<platform::Size> avatarFitSize(platform::Size);

// Chooses a user's picture: a photo taken with the desktop's camera, a photo from the user's
// files or an icon of the app's set. It shows the current picture and reports each choice:
// (picture, nothing) for a photo, (nothing, name) for an icon. Without a camera that button is
// disabled.
class AvatarCell : public TableViewCell {
public:
    using ResultHandler = std::function<void(std::shared_ptr<platform::Image>, std::optional<std::string>)>;

    // A plain table cell when the description yields no avatar cell.
    static std::shared_ptr<TableViewCell> create(
        std::shared_ptr<platform::Image>, std::optional<std::string> defaultImageName, ResultHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::Button* cameraButton() const { return m_cameraButton.lock().get(); }
    platform::Button* albumButton() const { return m_albumButton.lock().get(); }
    platform::Button* iconsButton() const { return m_iconsButton.lock().get(); }
    platform::ImageView* avatarView() const { return m_avatarView.lock().get(); }
    const std::optional<std::string>& defaultImageName() const { return m_defaultImageName; }

    void releaseHandlers() override;
    virtual void presentIconSelection(platform::Button& sender);
    virtual void useImage(std::shared_ptr<platform::Image>);
    virtual void useIconName(const std::string&);
    void presentPhotoLibrary();
    void presentCamera();

private:
    class PhotoPickerAnswer;
    void didFinishPicking(platform::PhotoPickerViewController&, const std::vector<platform::PickerResult>&);

    std::weak_ptr<platform::Button> m_cameraButton;
    std::weak_ptr<platform::Button> m_albumButton;
    std::weak_ptr<platform::Button> m_iconsButton;
    std::weak_ptr<platform::ImageView> m_avatarView;
    ResultHandler m_resultHandler;
    // The photo picker holds its delegate weakly; the cell keeps it while it may be asked.
    std::shared_ptr<PhotoPickerAnswer> m_photoPickerAnswer;
    std::optional<std::string> m_defaultImageName;
};

} // namespace vu
