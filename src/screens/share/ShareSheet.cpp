/*
 * Turns a list of shared items into menu choices and carries out the chosen one. The item kinds
 * decide which actions are offered, the menu row indexes that same list of choices, and the row
 * picked goes to perform, which copies, mails or stores. The helpers above the class each reduce
 * the items to what one action needs: a text, a subject, a picture or clipboard entries. Errors
 * travel back as optional texts, where nothing means success, and the menu shows them in an alert.
 * The completion given to present is separate from this and tells only that the menu is gone.
 */
#include "screens/share/ShareSheet.h"

#include "screens/share/MailSMSShareController.h"
#include "models/downloads/PageSaving.h"
#include "models/downloads/WindowFileServices.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/URLCharacterSet.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"

namespace vu {

namespace {

// Shared images carry no file name, so each one is handed to the downloads under this name. The
// extension has to match the "png" encoding used in perform.
constexpr std::string_view kSharedImageFileName = "Image.png";

bool isText(const ShareSheetItem& item)
{
    // A link counts by its placeholder, which is there even before the sheet asks for the address.
    return std::holds_alternative<std::string>(item) || std::holds_alternative<WebActivityItemSource>(item);
}

// The texts and links as the lines of one text.
std::string joinedText(const std::vector<ShareSheetItem>& items)
{
    // Files, images and links whose address is not there yet add no line: "a", such a link and "b"
    // give "a\nb".
    std::string text;
    for (auto& item : items) {
        std::string line;
        if (auto* string = std::get_if<std::string>(&item))
            line = *string;
        else if (auto* link = std::get_if<WebActivityItemSource>(&item); link && link->item())
            line = link->item()->absoluteString();
        else
            continue;
        // The line break goes in front of a line and only once there is text, so the result has no
        // trailing break from joining.
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

// The subject of a mail: the shared page's, named by its title or address.
std::optional<std::string> mailSubject(const std::vector<ShareSheetItem>& items)
{
    // The first link decides, even when it has no subject; later links are not asked. Without a
    // link the mail has no subject.
    for (auto& item : items) {
        if (auto* link = std::get_if<WebActivityItemSource>(&item))
            return link->subject();
    }
    return std::nullopt;
}

// Null images are passed over, so a later usable picture is still found; null when there is none.
SharedImage firstImage(const std::vector<ShareSheetItem>& items)
{
    for (auto& item : items) {
        if (auto* image = std::get_if<SharedImage>(&item); image && *image)
            return *image;
    }
    return nullptr;
}

// The result is a key for localizedString, not a text to show. An action added to the enum needs
// its key here, otherwise its menu row gets an empty one.
std::string_view actionTitleKey(ShareSheet::Action action)
{
    switch (action) {
    case ShareSheet::Action::copy:
        return "Copy";
    case ShareSheet::Action::mail:
        return "ShareByMail";
    case ShareSheet::Action::saveToDownloads:
        return "SaveInDownloads";
    }
    return "";
}

// Builds one clipboard entry per item, with several representations for a link so that each
// receiving program can take the one it understands. The clipboard is written once, after the
// loop: if an image cannot be encoded, the error text is returned and the previous clipboard
// content stays.
std::optional<std::string> copyItems(const std::vector<ShareSheetItem>& items)
{
    std::vector<platform::Pasteboard::Item> board;
    for (auto& item : items) {
        platform::Pasteboard::Item entry;
        if (auto* text = std::get_if<std::string>(&item)) {
            entry.emplace(platform::kTypePlainText, platform::Data(text->begin(), text->end()));
        } else if (auto* link = std::get_if<WebActivityItemSource>(&item)) {
            auto shared = link->item();
            if (!shared)
                continue;
            // A file address goes as a file, so that a program pasting it takes the file; it is
            // still an address and a text to everything else.
            platform::Data address(shared->absoluteString().begin(), shared->absoluteString().end());
            entry.emplace(link->dataTypeIdentifier(), address);
            entry.emplace(platform::kTypeURL, address);
            entry.emplace(platform::kTypePlainText, std::move(address));
        } else if (auto* file = std::get_if<SharedFile>(&item)) {
            entry.emplace(platform::kTypeData, file->data);
        } else if (auto& image = std::get<SharedImage>(item)) {
            auto png = encodeImage(*image, "png");
            if (!png)
                return png.error().message;
            entry.emplace(platform::kTypePNG, std::move(*png));
        }
        // A null image leaves its entry empty, and such an entry is not put on the clipboard.
        if (!entry.empty())
            board.push_back(std::move(entry));
    }
    platform::Pasteboard::general().setItems(std::move(board));
    return std::nullopt;
}

// Stores the files and images one after the other; the first error ends the walk.
void saveItems(std::shared_ptr<std::vector<SharedFile>> files, std::size_t index, User& user,
    std::function<void(std::optional<std::string>)> completion)
{
    if (index >= files->size()) {
        completion(std::nullopt);
        return;
    }
    // The reference stays valid during the import because the callback below holds its own share
    // of the vector.
    auto& file = (*files)[index];
    // The next import starts only from the callback of the previous one. With three files and an
    // error at index 1, the first stays stored, the third is never tried and the completion gets
    // the error once. The user is captured by reference and has to outlive the whole chain.
    WindowFileServices::current().importFile(user, file.data, std::nullopt, file.fileName,
        [files, index, &user, completion = std::move(completion)](std::optional<std::string> error) mutable {
            if (error)
                return completion(std::move(error));
            saveItems(std::move(files), index + 1, user, std::move(completion));
        });
}

} // namespace

std::vector<ShareSheet::Action> ShareSheet::actions(const std::vector<ShareSheetItem>& items)
{
    bool hasText = false;
    bool hasFiles = false;
    for (auto& item : items) {
        if (isText(item))
            hasText = true;
        else
            hasFiles = true;
    }
    // The order of these checks is the menu order. A link and an image give copy, mail and
    // saveToDownloads; an image alone gives copy and saveToDownloads; no items give an empty list.
    std::vector<Action> result;
    if (hasText || hasFiles)
        result.push_back(Action::copy);
    if (hasText)
        result.push_back(Action::mail);
    if (hasFiles)
        result.push_back(Action::saveToDownloads);
    return result;
}

void ShareSheet::present(std::vector<ShareSheetItem> items, platform::View* source, platform::ViewController& presenter,
    User* user, std::function<void()> completion)
{
    auto choices = actions(items);
    if (!source || !user || choices.empty()) {
        if (completion)
            completion();
        return;
    }
    std::vector<PopupItem> menu;
    // One row per choice in the same order, since the handler below uses the row number as an
    // index into choices.
    for (auto action : choices) {
        PopupItem item;
        item.title = localizedString(actionTitleKey(action));
        menu.push_back(std::move(item));
    }
    // The items and the completion move into shared storage because the menu's handlers run after
    // this function has returned.
    auto shared = std::make_shared<std::vector<ShareSheetItem>>(std::move(items));
    auto finish = std::make_shared<std::function<void()>>(std::move(completion));
    auto menuController = PopupMenuController::present(std::move(menu), std::nullopt, std::nullopt, std::nullopt,
        source->sharedView(), std::nullopt, presenter, -1,
        [choices, shared, user, finish, weakPresenter = std::weak_ptr(presenter.sharedController())](int row, std::optional<int>) {
            // A row outside the list, such as a negative one, performs nothing.
            if (row < 0 || row >= static_cast<int>(choices.size()))
                return;
            perform(choices[row], *shared, user, [weakPresenter](std::optional<std::string> error) {
                if (!error)
                    return;
                // The presenter is held weakly, as an action can end long after the choice; if it
                // is gone, the alert gets a null presenter.
                auto presenter = weakPresenter.lock();
                AlertController::showMessage(localizedString("Error"), *error, presenter.get());
            });
        });
    // Without a menu no dismissal will follow, so the completion has to run here.
    if (!menuController) {
        if (*finish)
            (*finish)();
        return;
    }
    menuController->setDismissedHandler([finish] {
        if (*finish)
            (*finish)();
    });
}

// The completion is called without a check, so it must not be empty.
void ShareSheet::perform(Action action, const std::vector<ShareSheetItem>& items, User* user,
    std::function<void(std::optional<std::string>)> completion)
{
    switch (action) {
    case Action::copy:
        completion(copyItems(items));
        return;
    case Action::mail:
        // Only this way can a picture go along. The controller reports nothing back, so success is
        // reported as soon as the mail is handed over.
        if (user && platform::MailComposer::canSendMail()) {
            MailSMSShareController::shared().mailPage(*user, mailSubject(items), joinedText(items), firstImage(items));
            completion(std::nullopt);
            return;
        }
        // A missing user also ends up here. The address carries just subject and text, and the
        // only error known is that no program opened it.
        platform::Application::shared().openURL(mailtoAddress(mailSubject(items), joinedText(items)),
            [completion = std::move(completion)](bool opened) {
                completion(opened ? std::nullopt : std::optional(localizedString("NoMailProgram")));
            });
        return;
    case Action::saveToDownloads: {
        if (!user)
            return completion(localizedString("FileCouldNotBeSaved"));
        // All images are encoded before the first import, so an encoding error leaves nothing
        // stored. Texts, links and null images are skipped, and an empty list counts as success.
        auto files = std::make_shared<std::vector<SharedFile>>();
        for (auto& item : items) {
            if (auto* file = std::get_if<SharedFile>(&item)) {
                files->push_back(*file);
            } else if (auto* image = std::get_if<SharedImage>(&item); image && *image) {
                auto png = encodeImage(**image, "png");
                if (!png)
                    return completion(png.error().message);
                files->push_back({ std::string(kSharedImageFileName), std::move(*png) });
            }
        }
        saveItems(std::move(files), 0, *user, std::move(completion));
        return;
    }
    }
}

std::string ShareSheet::mailtoAddress(const std::optional<std::string>& subject, const std::string& body)
{
    // Every reserved character of a query value is encoded, so a text never adds a field.
    auto allowed = platform::URLCharacterSet::urlQueryAllowed().removing("!$&'()*+,/:;=?@");
    // Subject "A&B" and body "x=1" give "mailto:?subject=A%26B&body=x%3D1"; without a subject the
    // address starts with "mailto:?body=".
    std::string address = "mailto:?";
    if (subject)
        address += "subject=" + platform::percentEncode(*subject, allowed) + "&";
    return address + "body=" + platform::percentEncode(body, allowed);
}

SharePresenting& ShareSheet::presenting()
{
    // A stateless adapter that lets code knowing only the SharePresenting interface reach the
    // static present. The one instance is created on first use and lives until the program ends.
    struct Presenting final : SharePresenting {
        void presentShareSheet(std::vector<ShareSheetItem> items, platform::View* source, platform::ViewController& presenter,
            User* user, std::function<void()> completion) override
        {
            ShareSheet::present(std::move(items), source, presenter, user, std::move(completion));
        }
    };
    static Presenting presenting;
    return presenting;
}

} // namespace vu
