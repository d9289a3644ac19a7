// What an extension receives from the command line: each argument as an attachment, loaded as
// the item of the kind asked for.

#include "platform/ui/ExtensionContext.h"
#include "platform/ui/TypeIdentifier.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::ExtensionItem;
using platform::ItemProvider;

// The URL the attachment loads as, or "no URL" / the error.
std::string loadedURL(const ItemProvider& provider)
{
    // The start value tells a handler that never ran apart from one that ran with an error or with
    // an item that is no URL.
    std::string result = "not loaded";
    // The handler writes to a local by reference and the result is returned right after the call,
    // so this helper relies on loadItem calling back before it returns.
    provider.loadItem(platform::kTypeURL, [&](platform::Expected<ItemProvider::Item> item) {
        if (!item)
            result = "error";
        else if (auto* url = std::get_if<platform::URL>(&*item))
            result = url->absoluteString();
        else
            result = "no URL";
    });
    return result;
}

TEST(ExtensionArguments, EachArgumentBecomesTheAttachmentOfItsURL)
{
    vu::test::TemporaryFolder folder;
    // Each stream is a temporary, closed at the end of its statement, so the text is on disk
    // before the argument is read. The decoy section comes first: a reader that took the first URL
    // key without looking at sections would give the wrong address. The right key also has blanks
    // around its equals sign.
    std::ofstream(folder / "Shortcut.URL") << "[Other]\nURL=https://wrong.example/\n[InternetShortcut]\nurl = https://right.example/x\n";
    std::ofstream(folder / "50% off.txt") << "text";
    auto textFile = platform::URL::fileURLWithPath((folder / "50% off.txt").string()).absoluteString();

    struct Case {
        std::string argument;
        std::string url;
    };
    const Case cases[] {
        { "https://host/a?b=c", "https://host/a?b=c" },
        { "ftp://host/file", "ftp://host/file" },
        // A shortcut gives its address, whatever case its extension and key are written in.
        { (folder / "Shortcut.URL").string(), "https://right.example/x" },
        // A file by path or as the desktop passes it, percent signs and blanks encoded once.
        { (folder / "50% off.txt").string(), textFile },
        { textFile, textFile },
    };
    for (auto& test : cases) {
        auto attachment = ExtensionItem::attachmentForArgument(test.argument);
        // ASSERT leaves the whole test at the first refused argument, because the next line
        // dereferences twice: once for the Expected and once for the pointer in it.
        ASSERT_TRUE(attachment) << test.argument << ": " << attachment.error().message;
        EXPECT_EQ(loadedURL(**attachment), test.url) << test.argument;
    }
    // The last two cases compare against a value made by fileURLWithPath itself, so this pins the
    // encoding on its own: "%" becomes "%25" and the blank "%20". Encoding twice would give
    // "50%2525%2520off.txt".
    EXPECT_TRUE(textFile.find("50%25%20off.txt") != std::string::npos) << textFile;
}

TEST(ExtensionArguments, AMissingFileOrAShortcutWithoutAnAddressIsNoAttachment)
{
    vu::test::TemporaryFolder folder;
    std::ofstream(folder / "empty.url") << "[InternetShortcut]\nURL=\n";
    std::ofstream(folder / "other.url") << "[Other]\nURL=https://host/\n";
    // Four ways to have nothing to attach: no such file, a key with an empty value, an address
    // only under another section, and a path that exists but is a folder.
    for (auto argument : { (folder / "missing.html").string(), (folder / "empty.url").string(),
             (folder / "other.url").string(), folder.path().string() }) {
        EXPECT_FALSE(ExtensionItem::attachmentForArgument(argument)) << argument;
    }
}

TEST(ExtensionArguments, AFileKeepsItsOwnTypeAndAnImageIsItsOwnPreview)
{
    vu::test::TemporaryFolder folder;
    // The content is no real picture, so the image type expected below has to come from the file's
    // name.
    std::ofstream(folder / "picture.png") << "png";
    std::ofstream(folder / "notes.txt") << "notes";
    auto picture = *ExtensionItem::attachmentForArgument((folder / "picture.png").string());
    auto notes = *ExtensionItem::attachmentForArgument((folder / "notes.txt").string());
    EXPECT_TRUE(picture->hasItemConformingTo(platform::kTypeImage));
    EXPECT_TRUE(picture->hasItemConformingTo(platform::kTypeFileURL));

    // Gives nullopt for an error, for an item that is not a URL and for a handler that was not
    // called. The Expected is tested first, since it is dereferenced to look at the item.
    auto preview = [](const ItemProvider& provider) {
        std::optional<std::string> shown;
        provider.loadPreviewImage([&](platform::Expected<ItemProvider::Item> item) {
            if (item && std::get_if<platform::URL>(&*item))
                shown = std::get<platform::URL>(*item).path();
        });
        return shown;
    };
    EXPECT_EQ(preview(*picture), (folder / "picture.png").string());
    EXPECT_EQ(preview(*notes), std::nullopt);
}

TEST(ExtensionContext, TheRequestEndsOnce)
{
    platform::ExtensionContext context;
    // A count, not a flag, since a flag could not tell a second call of the handler from the
    // first.
    int ends = 0;
    context.setCompletionHandler([&] { ++ends; });
    context.completeRequest();
    context.completeRequest();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(context.isCompleted());
}

} // namespace
