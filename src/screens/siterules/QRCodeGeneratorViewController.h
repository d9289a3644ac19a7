#pragma once

#include "commands/ToolbarItemType.h"
#include "ui/controls/KeyCommandViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class BarButtonItem;
class Bitmap;
class Image;
class ImageView;
class Label;
}

namespace vu {

class User;

// A QR code of a text (error correction level M) with the text under it, and a save menu of the
// commands the user can use (share sheet, photo album, clipboard, downloads, Dropbox, WebDAV) that
// hands the picture and the chosen command to the opener's save handler.
class QRCodeGeneratorViewController : public KeyCommandViewController {
public:
    using SaveHandler = std::function<void(std::shared_ptr<platform::Image>, ToolbarItemType)>;

    static constexpr int kModuleScale = 8;
    static constexpr double kMargin = 12;

    QRCodeGeneratorViewController(User&, std::string text, SaveHandler);

    // The code's picture: every module 8 points square, inside a white margin of 12 points;
    // nothing when the text does not fit in a QR code.
    static std::shared_ptr<platform::Image> codeImage(std::string_view text);
    // The save commands offered to the user, in menu order.
    static CommandList saveCommands(User&);

    platform::ImageView* imageView() const { return m_imageView.lock().get(); }
    platform::Label* textLabel() const { return m_textLabel.lock().get(); }
    const std::string& text() const { return m_text; }

    // Opens the save menu at the bar button (nothing without a picture or a user).
    void saveAction(const std::shared_ptr<platform::BarButtonItem>& sender);
    void save(ToolbarItemType command);

    void loadView() override;
    void viewDidLoad() override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

private:
    std::weak_ptr<platform::ImageView> m_imageView;
    std::weak_ptr<platform::Label> m_textLabel;
    SaveHandler m_saveHandler;
    std::weak_ptr<User*> m_user;
    std::string m_text;
};

} // namespace vu
