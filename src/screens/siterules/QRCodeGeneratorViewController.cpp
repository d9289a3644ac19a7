/*
 * Draws a text as a QR code in a popover and passes the picture to the save command the user
 * picks. loadView builds the picture view and the label, and viewDidLoad fills them and then
 * measures the popover. The bar button and Command-S both lead to saveAction, whose menu returns
 * the chosen command through save to the handler given at construction. The view tree owns the
 * picture view and the label while the controller holds them weakly, so their accessors give null
 * before loadView has run.
 */
#include "screens/siterules/QRCodeGeneratorViewController.h"

#include "screens/commands/menus/MenuController.h"
#include "models/commands/CommandState.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/graphics/QRCode.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StackView.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"

namespace vu {

QRCodeGeneratorViewController::QRCodeGeneratorViewController(User& user, std::string text, SaveHandler saveHandler)
    : m_saveHandler(std::move(saveHandler))
    , m_user(user.weakUser())
    , m_text(std::move(text))
{
    navigationItem().setTitle(localizedString("QRCode"));
}

std::shared_ptr<platform::Image> QRCodeGeneratorViewController::codeImage(std::string_view text)
{
    // A text that does not fit gives no bitmap, and the null returned here later stops saveAction.
    // Otherwise the frame adds the margin on both sides: a code 168 wide (21 modules of 8) ends up
    // in a bitmap 168 + 2 * 12 = 192 wide.
    auto code = platform::qrCodeBitmap(text, kModuleScale);
    if (!code)
        return nullptr;
    auto size = (*code)->size();
    auto framed = platform::Bitmap::create({ size.width + 2 * kMargin, size.height + 2 * kMargin }, 1, true);
    if (!framed)
        return nullptr;
    platform::GraphicsContext context(**framed);
    // Smoothing is off so that module edges stay hard black and white, which scanners depend on.
    context.setSmoothing(false);
    // The white fill has to come before the code is drawn. It covers the whole frame, and what the
    // code leaves uncovered is the margin.
    context.setFillColor(platform::Color::whiteColor());
    context.fillRect({ {}, (*framed)->size() });
    context.drawBitmap(**code, { { kMargin, kMargin }, size });
    return platform::imageFromBitmap(std::shared_ptr<const platform::Bitmap>(std::move(*framed)));
}

CommandList QRCodeGeneratorViewController::saveCommands(User& user)
{
    using T = ToolbarItemType;
    // The order of this list is the order of the menu; filtering only takes entries out.
    CommandList commands { T::sharesheet, T::savePhotoAlbum, T::savePhotoClipboard, T::savePhotoDownloads,
        T::savePhotoDropbox, T::savePhotoWebDAV };
    // The picture belongs to no page, so availability is judged with a null tab.
    TabCommandAvailability withoutTab(nullptr);
    return CommandLists(user.settings()).removeUnavailableItems(commands, withoutTab);
}

void QRCodeGeneratorViewController::loadView()
{
    auto root = std::make_shared<platform::View>();
    root->setBackgroundColor(platform::Color::systemBackground());
    auto image = std::make_shared<platform::ImageView>();
    image->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    auto label = std::make_shared<platform::Label>();
    label->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Callout));
    label->setTextColor(platform::Color::secondaryLabel());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setNumberOfLines(0);
    // The members are weak, so the local pointers keep both views alive until the stack, and
    // through it the root, holds them.
    m_imageView = image;
    m_textLabel = label;
    auto stack = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { image, label });
    stack->setAxis(platform::LayoutAxis::Vertical);
    stack->setSpacing(0);
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(stack);
    for (auto [attribute, inset] : { std::pair { platform::LayoutAttribute::Top, 8.0 }, { platform::LayoutAttribute::Left, 8.0 },
             { platform::LayoutAttribute::Bottom, -8.0 }, { platform::LayoutAttribute::Right, -8.0 } }) {
        // Each edge of the stack equals the same edge of the root plus the inset. Bottom and right
        // therefore need negative values: -8 puts the stack's bottom 8 above the root's.
        platform::LayoutConstraint::make(*stack, attribute, platform::LayoutRelation::Equal, root.get(), attribute, 1, inset)
            ->setActive(true);
    }
    // Height equal to width keeps the picture view square like the code, so aspect fit leaves no
    // empty bands beside it.
    platform::LayoutConstraint::make(*image, platform::LayoutAttribute::Height, platform::LayoutRelation::Equal, image.get(),
        platform::LayoutAttribute::Width, 1, 0)
        ->setActive(true);
    setView(root);
}

void QRCodeGeneratorViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    // The navigation item holds the button and the button holds its action, so a strong reference
    // to the controller here would form a cycle.
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::make(std::nullopt,
        platform::Image::systemImage("square.and.arrow.down"), platform::BarButtonItem::Style::Plain, "saveAction:",
        [weak](platform::BarButtonItem& sender) {
            auto self = std::static_pointer_cast<QRCodeGeneratorViewController>(weak.lock());
            if (!self)
                return;
            // The action receives a plain reference, but saveAction needs the shared pointer, so
            // the button is looked up by address among the items.
            for (auto& item : self->navigationItem().rightBarButtonItems()) {
                if (item.get() == &sender)
                    self->saveAction(item);
            }
        }));
    imageView()->setImage(codeImage(m_text));
    textLabel()->setText(m_text);
    // Measuring has to follow setting the picture and the text, since both decide the size. The
    // width of 300 is required, while the height of 300 has only priority 250 and can give way to
    // a long text.
    auto fitting = view().systemLayoutSizeFitting({ 300, 300 }, platform::kLayoutPriorityRequired, 250);
    setPreferredContentSize(fitting);
}

std::vector<std::shared_ptr<platform::KeyCommand>> QRCodeGeneratorViewController::keyCommands()
{
    auto commands = KeyCommandViewController::keyCommands();
    commands.push_back(makeCommand("s", platform::kKeyModifierCommand, localizedString("SharesheetPhoto"),
        "keySaveAction:", [this](platform::KeyCommand&) {
            // The shortcut uses the same bar button as anchor, so the menu opens in the same place
            // as after a tap.
            auto& items = navigationItem().rightBarButtonItems();
            if (!items.empty())
                saveAction(items.front());
        }));
    return commands;
}

void QRCodeGeneratorViewController::saveAction(const std::shared_ptr<platform::BarButtonItem>& sender)
{
    auto anchor = m_user.lock();
    if (!anchor || !imageView() || !imageView()->image())
        return;
    auto& user = **anchor;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // The menu asks for its commands through the first callback, which locks the user again and
    // offers an empty list once the user is gone. The second callback holds the controller weakly,
    // so a choice made after the screen has closed does nothing.
    auto menu = std::make_shared<MenuController>(std::nullopt, nullptr, user, ToolbarItemType::photoMenu, true,
        [weakUser = m_user](ToolbarItemType) {
            auto owner = weakUser.lock();
            return owner ? saveCommands(**owner) : CommandList {};
        },
        [weak](ToolbarItemType command) {
            if (auto self = std::static_pointer_cast<QRCodeGeneratorViewController>(weak.lock()))
                self->save(command);
        },
        nullptr);
    presentAsPopover(*menu, sender, *this);
}

void QRCodeGeneratorViewController::save(ToolbarItemType command)
{
    // saveAction has checked for a picture before the menu opens; this check covers an empty
    // handler and a view that is not loaded.
    if (m_saveHandler && imageView())
        m_saveHandler(imageView()->image(), command);
}

} // namespace vu
