/*
 * Checks the small decisions behind a browser window's commands: where a save goes and under which
 * name, when a download asks first, what a key or an imported tab list means, which cookies travel
 * with a request, and where the form-fill panel sits. Most tests hand plain values to a function
 * and compare the result, often through a table of cases. The screenshot and address tests instead
 * write to the fixture's settings and call the function again, since its answer depends on what is
 * stored there at that moment.
 */
#include "browser/window/AddressActions.h"
#include "browser/window/DownloadConfirmation.h"
#include "browser/window/FormFillPanel.h"
#include "browser/window/KeyCommandActions.h"
#include "models/loading/PageCookies.h"
#include "models/downloads/PageSaving.h"
#include "browser/window/TabListImport.h"
#include "browser/window/WindowServicesTestSupport.h"

#include "foundation/text/CookieHeader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

using namespace vu;

namespace {

// Dereferences the parse result unchecked, so the text has to be a valid address.
platform::URL pageURL(std::string_view text)
{
    return *platform::URL::create(text);
}

// Turns a literal value into the bytes an importer would read, as XML unless told otherwise.
platform::Data plist(const platform::Value& value, platform::PropertyListFormat format = platform::PropertyListFormat::XML)
{
    return *platform::serializePropertyList(value, format);
}

} // namespace

TEST(SaveDestination, RoutesEachSaveCommand)
{
    // The kind of content (page, photo, PDF, screenshot) does not change the route; the
    // destination in the command does. The last row is a command that saves nothing and so has no
    // destination.
    struct Case {
        ToolbarItemType command;
        SaveDestination expected;
    } cases[] = {
        { ToolbarItemType::savePageWebDAV, SaveDestination::webDAV },
        { ToolbarItemType::savePhotoWebDAV, SaveDestination::webDAV },
        { ToolbarItemType::savePDFDropbox, SaveDestination::dropbox },
        { ToolbarItemType::saveScreenshotDropbox, SaveDestination::dropbox },
        { ToolbarItemType::savePageDownloads, SaveDestination::downloads },
        { ToolbarItemType::savePhotoDownloads, SaveDestination::downloads },
        { ToolbarItemType::sharesheet, SaveDestination::shareSheet },
        { ToolbarItemType::saveScreenshotClipboard, SaveDestination::clipboard },
        { ToolbarItemType::savePhotoAlbum, SaveDestination::album },
        { ToolbarItemType::reload, SaveDestination::none },
    };
    for (auto& test : cases)
        EXPECT_EQ(saveDestination(test.command), test.expected) << test.command.rawValue();
}

TEST(SavedFileName, TakesTheGivenNameThePagesNameOrThePhotosOwnAlwaysSafe)
{
    // A given name wins. Without one, a photo command takes the last part of the photo's address
    // when that ends in an image extension, with its case kept: "Cat.PNG". Otherwise the page
    // title and extension are joined, which is also what a page command gets even if the source is
    // a PNG.
    struct Case {
        std::optional<std::string> name;
        ToolbarItemType command;
        std::optional<std::string> source;
        std::string expected;
    } cases[] = {
        { "report.pdf", ToolbarItemType::savePDFDownloads, std::nullopt, "report.pdf" },
        { std::nullopt, ToolbarItemType::savePDFDownloads, std::nullopt, "Page Title.pdf" },
        { std::nullopt, ToolbarItemType::savePhotoDownloads, "https://a.example/img/Cat.PNG", "Cat.PNG" },
        { std::nullopt, ToolbarItemType::savePhotoWebDAV, "https://a.example/img/picture", "Page Title.pdf" },
        { std::nullopt, ToolbarItemType::savePageDownloads, "https://a.example/img/Cat.png", "Page Title.pdf" },
        { "../../etc/passwd", ToolbarItemType::savePageDownloads, std::nullopt, "_...etcpasswd" },
        { ".hidden", ToolbarItemType::savePageDownloads, std::nullopt, "_hidden" },
        { "", ToolbarItemType::savePageDownloads, std::nullopt, "file" },
    };
    for (auto& test : cases) {
        std::optional<platform::URL> source;
        if (test.source)
            source = pageURL(*test.source);
        // Given names are made fit for a single file: "../../etc/passwd" loses its slashes, giving
        // "....etcpasswd", and the leading dot becomes an underscore, giving "_...etcpasswd". An
        // empty name turns into "file" and does not fall back to the page title.
        EXPECT_EQ(savedFileName(test.name, "Page Title", "pdf", test.command, source), test.expected)
            << test.name.value_or("-");
    }
    // The extension is lower-cased, and of these cases PNG alone keeps its own; a GIF or a missing
    // address gives jpg.
    EXPECT_EQ(photoFileExtension(pageURL("https://a.example/Cat.PNG")), "png");
    EXPECT_EQ(photoFileExtension(pageURL("https://a.example/cat.gif")), "jpg");
    EXPECT_EQ(photoFileExtension(std::nullopt), "jpg");
}

TEST(SavedImage, IsPNGForPngAndJPEGOtherwise)
{
    auto bitmap = platform::Bitmap::create(8, 6);
    ASSERT_TRUE(bitmap);
    auto image = platform::imageFromBitmap(std::shared_ptr<const platform::Bitmap>(std::move(*bitmap)));
    // "gif" is in the list to show that an extension other than png ends up as JPEG.
    for (std::string_view extension : { "png", "jpg", "jpeg", "gif" }) {
        auto data = encodeImage(*image, extension);
        ASSERT_TRUE(data) << extension;
        // Looks at the encoded bytes themselves, because the extension would not reveal a wrong
        // encoder.
        EXPECT_EQ(platform::sniffImageFormat(*data),
            extension == "png" ? platform::ImageFormat::PNG : platform::ImageFormat::JPEG)
            << extension;
        // Decoding again shows that the data is a complete image and kept its width of 8, not just
        // a correct signature.
        auto decoded = platform::decodeImage(*data);
        ASSERT_TRUE(decoded);
        EXPECT_EQ((*decoded)->pixelWidth(), 8);
    }
}

using ScreenshotSettings = vu::test::WindowServicesTest;

TEST_F(ScreenshotSettings, ReadFrameResolutionAndFormat)
{
    // Before this test stores anything, the options are the visible area as jpg.
    EXPECT_EQ(screenshotOptions(settings()).frame, ScreenshotOptions::Frame::visibleArea);
    EXPECT_EQ(screenshotOptions(settings()).fileExtension, "jpg");
    // Frame 7 means the whole page and format 2 still gives jpg; below, format 1 gives png and
    // frame 3 the top square.
    settings().setValue(7, "screenshotFrame");
    settings().setValue(2, "screenshotFormat");
    settings().setValue(1, "screenshotResolution");
    EXPECT_EQ(screenshotOptions(settings()).frame, ScreenshotOptions::Frame::wholePage);
    EXPECT_EQ(screenshotOptions(settings()).fileExtension, "jpg");
    EXPECT_TRUE(screenshotOptions(settings()).fullResolution);
    settings().setValue(1, "screenshotFormat");
    settings().setValue(3, "screenshotFrame");
    EXPECT_EQ(screenshotOptions(settings()).fileExtension, "png");
    EXPECT_EQ(screenshotOptions(settings()).frame, ScreenshotOptions::Frame::topSquare);
}

TEST(DownloadConfirmation, AsksByFlagElseOnlyForTheSettingOne)
{
    // Without a flag from the caller the setting decides, and just the value 1 asks; 0 and 2 do
    // not.
    EXPECT_EQ(downloadPrompt(std::nullopt, false, 0), DownloadPrompt::none);
    EXPECT_EQ(downloadPrompt(std::nullopt, false, 1), DownloadPrompt::confirm);
    EXPECT_EQ(downloadPrompt(std::nullopt, false, 2), DownloadPrompt::none);
    // A flag that is present overrides the setting both ways: true asks although the setting is 0,
    // false stays silent although it is 1.
    EXPECT_EQ(downloadPrompt(true, false, 0), DownloadPrompt::confirm);
    EXPECT_EQ(downloadPrompt(false, false, 1), DownloadPrompt::none);
    // The second argument asks for a name even though the flag says not to confirm.
    EXPECT_EQ(downloadPrompt(false, true, 0), DownloadPrompt::askForName);
    // The shown name is the last path component without the query, unless a name was given.
    EXPECT_EQ(downloadShownName(std::nullopt, pageURL("https://a.example/files/report.pdf?x=1")), "report.pdf");
    EXPECT_EQ(downloadShownName("mine.bin", pageURL("https://a.example/files/report.pdf")), "mine.bin");
}

TEST(TabListImport, ReadsTheUsableEntries)
{
    // Two of the four entries are usable; the second has no address and the fourth has a number in
    // its place.
    auto list = plist(platform::Array {
        platform::Dictionary { { "url", "https://a.example/" }, { "title", "A" }, { "private", true } },
        platform::Dictionary { { "title", "no address" } },
        platform::Dictionary { { "url", "https://b.example/" }, { "title", 5 }, { "private", "yes" } },
        platform::Dictionary { { "url", 12 } },
    });
    auto tabs = readImportedTabList(list);
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->size(), 2u);
    EXPECT_EQ((*tabs)[0].url.absoluteString(), "https://a.example/");
    EXPECT_EQ((*tabs)[0].title, "A");
    EXPECT_TRUE((*tabs)[0].isPrivate);
    // Index 1 is the third entry, since skipped ones leave no gap. Its title 5 is not a string and
    // is dropped, and the string "yes" does not count as a true private flag, yet the entry itself
    // stays.
    EXPECT_EQ((*tabs)[1].title, std::nullopt);
    EXPECT_FALSE((*tabs)[1].isPrivate);
}

TEST(TabListImport, FailsWithoutAnyUsableEntry)
{
    // Begins with the marker of a binary property list, but what follows is not one, so parsing
    // has to fail beyond the first bytes.
    std::string garbage = "bplist00 this is not a list";
    // Besides missing and unreadable data, this covers a dictionary at the top level, an empty
    // array, entries that are bare strings, and entries whose address is absent or empty. Each
    // gives no result at all instead of an empty list.
    std::optional<platform::Data> cases[] = {
        std::nullopt,
        platform::Data(garbage.begin(), garbage.end()),
        plist(platform::Dictionary { { "url", "https://a.example/" } }),
        plist(platform::Array {}),
        plist(platform::Array { "https://a.example/" }),
        plist(platform::Array { platform::Dictionary { { "title", "T" } }, platform::Dictionary { { "url", "" } } }),
    };
    for (auto& data : cases)
        EXPECT_FALSE(readImportedTabList(data));
}

TEST(KeyCommandAction, ReadsCommandsParametersAndAccessKeys)
{
    // A bare integer is a command. std::get throws if the variant holds another alternative, so
    // these lines check the kind of action as well as its content.
    auto plain = keyCommandAction(platform::Value(ToolbarItemType(ToolbarItemType::reload).rawValue()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::get<CommandKey>(*plain).command, ToolbarItemType::reload);

    // With openWebSite the parameter is a template. It is stored as written, "%h" included; the
    // flag tells the caller to expand it.
    auto site = keyCommandAction(platform::Dictionary {
        { "type", ToolbarItemType(ToolbarItemType::openWebSite).rawValue() }, { "param", "https://x.example/%h" } });
    ASSERT_TRUE(site);
    EXPECT_TRUE(std::get<CommandWithParameterKey>(*site).expandsTemplate);
    EXPECT_EQ(std::get<CommandWithParameterKey>(*site).parameter, "https://x.example/%h");

    // The same dictionary form with another command leaves the parameter as literal text.
    auto search = keyCommandAction(platform::Dictionary {
        { "type", ToolbarItemType(ToolbarItemType::reload).rawValue() }, { "param", "text" } });
    ASSERT_TRUE(search);
    EXPECT_FALSE(std::get<CommandWithParameterKey>(*search).expandsTemplate);

    // A string stands for an access key of the page, which is what separates it from a command
    // number.
    auto access = keyCommandAction(platform::Value("k"));
    ASSERT_TRUE(access);
    EXPECT_EQ(std::get<AccessKey>(*access).key, "k");

    // Refused are an unknown command number, a boolean, a dictionary with an unknown type and one
    // that lacks its parameter.
    EXPECT_FALSE(keyCommandAction(platform::Value(5000)));
    EXPECT_FALSE(keyCommandAction(platform::Value(true)));
    EXPECT_FALSE(keyCommandAction(platform::Dictionary { { "type", 5000 }, { "param", "x" } }));
    EXPECT_FALSE(keyCommandAction(platform::Dictionary { { "type", 1 } }));
}

TEST(PageCookies, OnlyThoseARequestToTheAddressCarries)
{
    // Parses the header as if the given address had sent it, because a cookie without Domain
    // belongs to that host alone.
    auto cookie = [](std::string_view line, std::string_view from) {
        return *platform::HTTPCookie::fromSetCookieHeader(line, pageURL(from));
    };
    // Each cookie differs in one respect: site covers the subdomains, host is bound to www, other
    // comes from a foreign site, secure needs https and deep needs a path under /account.
    std::vector<platform::HTTPCookie> store {
        cookie("site=1; Domain=example.com", "https://www.example.com/"),
        cookie("host=2", "https://www.example.com/"),
        cookie("other=3", "https://other.example/"),
        cookie("secure=4; Secure", "https://www.example.com/"),
        cookie("deep=5; Path=/account", "https://www.example.com/account/"),
    };
    auto names = [](const std::vector<platform::HTTPCookie>& cookies) {
        std::vector<std::string> result;
        for (auto& cookie : cookies)
            result.push_back(cookie.name());
        return result;
    };
    EXPECT_EQ(names(cookiesForURL(store, pageURL("https://www.example.com/file.zip"))),
        (std::vector<std::string> { "site", "host", "secure" }));
    EXPECT_EQ(names(cookiesForURL(store, pageURL("http://cdn.example.com/account/x"))), (std::vector<std::string> { "site" }));
    EXPECT_EQ(names(cookiesForURL(store, pageURL("https://www.example.com/account/x"))),
        (std::vector<std::string> { "site", "host", "secure", "deep" }));

    // The header built for a request has to agree with the first list above, in the same order.
    auto header = cookieHeaderValue(pageURL("https://www.example.com/file.zip"), requestCookies(store), platform::Date::now());
    EXPECT_EQ(header, "site=1; host=2; secure=4");
}

TEST(FormFillPanelPlacement, SitsByTheKeyboardOrTheTabAreaAtEitherEdge)
{
    // Keyboard top at 600: border 556.
    EXPECT_EQ(FormFillPanel::origin(0, 556, 100, 800), (platform::Point { 800 - 140 - 3, 553 }));
    // Odd placements sit below the top of the tab area, 100 + 3 = 103, and even ones above the
    // keyboard border, 556 - 3 = 553. Placements 0 and 1 are at the right edge, x = 800 - 140 - 3
    // = 657; 2 and 3 are at the left, x = 3. Without a tab area the top counts as 0.
    EXPECT_EQ(FormFillPanel::origin(1, 556, 100, 800), (platform::Point { 657, 103 }));
    EXPECT_EQ(FormFillPanel::origin(1, 556, std::nullopt, 800), (platform::Point { 657, 3 }));
    EXPECT_EQ(FormFillPanel::origin(3, 556, 100, 800), (platform::Point { 3, 103 }));

    using FormFillPanel::Swipe;
    // A horizontal swipe switches the edge by 2 and a vertical one switches top and bottom by 1,
    // so repeating a swipe undoes it: 0, 2, 0. Other swipes change nothing.
    EXPECT_EQ(FormFillPanel::placementAfterSwipe(FormFillPanel::placementAfterSwipe(0, Swipe::horizontal), Swipe::horizontal), 0);
    EXPECT_EQ(FormFillPanel::placementAfterSwipe(0, Swipe::horizontal), 2);
    EXPECT_EQ(FormFillPanel::placementAfterSwipe(2, Swipe::vertical), 3);
    EXPECT_EQ(FormFillPanel::placementAfterSwipe(3, Swipe::other), 3);

    using FormFillPanel::KeyboardChange;
    platform::Rect keyboard { { 0, 600 }, { 800, 300 } };
    platform::Rect below { { 0, 900 }, { 800, 300 } };
    // A keyboard is visible when its frame starts above the bottom given last: 600 is above 900,
    // while 900 is below 899. Hiding is reported just when the flag says it was showing; an empty
    // frame then counts as hidden, and a missing one as no news.
    EXPECT_EQ(FormFillPanel::keyboardChange(keyboard, false, 900), KeyboardChange::shows);
    EXPECT_EQ(FormFillPanel::keyboardChange(below, false, 899), KeyboardChange::nothing);
    EXPECT_EQ(FormFillPanel::keyboardChange(below, true, 899), KeyboardChange::hides);
    EXPECT_EQ(FormFillPanel::keyboardChange(platform::Rect {}, true, 899), KeyboardChange::hides);
    EXPECT_EQ(FormFillPanel::keyboardChange(std::nullopt, true, 899), KeyboardChange::nothing);
}

using AddressActionsTest = vu::test::WindowServicesTest;

TEST_F(AddressActionsTest, OpenTheMapWebAddressAndWriteAnEscapedCard)
{
    // The address is percent-encoded and appended to the map address, so its comma and ampersand
    // cannot act as parts of the query.
    auto url = mapURLForAddress(settings(), "1 Main St, Springfield & Co");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://www.openstreetmap.org/search?query=1%20Main%20St%2C%20Springfield%20%26%20Co");
    settings().setValue(platform::Value("https://maps.example/?q="), kMapWebAddressKey);
    EXPECT_EQ(mapURLForAddress(settings(), "Elm")->absoluteString(), "https://maps.example/?q=Elm");
    // A javascript address in the setting yields no URL, so the stored text cannot make the
    // command run a script.
    settings().setValue(platform::Value("javascript:alert(1)//"), kMapWebAddressKey);
    EXPECT_FALSE(mapURLForAddress(settings(), "Elm"));
    EXPECT_FALSE(mapURLForAddress(settings(), "  "));

    // Semicolons and commas separate fields in a vCard, so those in the address are escaped and
    // its line break becomes a literal \n. The whole address fills the street component, the third
    // of ADR, and each line ends in CRLF.
    EXPECT_EQ(contactCardForAddress("1 Main St; Apt 2\nSpringfield, IL"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:1 Main St\\; Apt 2\\nSpringfield\\, IL\r\n"
        "ADR;TYPE=HOME:;;1 Main St\\; Apt 2\\nSpringfield\\, IL;;;;\r\nEND:VCARD\r\n");
}
