#include "foundation/url/AppSchemes.h"

#include <gtest/gtest.h>

namespace {

platform::URL url(std::string_view text)
{
    auto result = platform::URL::create(text);
    EXPECT_TRUE(result) << text;
    return result.value_or(*platform::URL::create("about:blank"));
}

TEST(AppSchemes, UnwrapsTheAppsAddressForms)
{
    struct Case {
        const char* wrapped;
        const char* unwrapped;
        bool isWrapped; // what the page-load decision unwraps
    };
    const Case cases[] = {
        { "vureduvaraz://example.com/a?b", "http://example.com/a?b", true },
        { "vureduvarazs://example.com/a", "https://example.com/a", true },
        { "x-vureduvaraz://example.com/", "http://example.com/", false },
        { "web://example.com/", "http://example.com/", true },
        { "webs://example.com/", "https://example.com/", true },
        { "qses://example.com/", "https://example.com/", true },
        { "vantufilters://example.com/list.txt", "https://example.com/list.txt", true },
        { "vantumodule://example.com/m.vantumodule", "http://example.com/m.vantumodule", false },
        { "feeds://example.com/rss", "https://example.com/rss", false },
        { "xfile:///tmp/a.pdf", "file:///tmp/a.pdf", true },
        { "nofilters-https://example.com/", "https://example.com/", true },
        { "error:status=404&msg=x&url=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1", "https://example.com/a?b=1", false },
        { "error:status=404", "error:", false },
        // Schemes that merely begin with a wrapper word are left alone.
        { "webcal://example.com/cal.ics", "webcal://example.com/cal.ics", false },
        { "feedback://example.com/", "feedback://example.com/", false },
        { "https://example.com/", "https://example.com/", false },
        // Unwrapped text that does not parse leaves the address as it was.
        { "error:url=http%3A%2F%2Fa%20b%2F", "error:url=http%3A%2F%2Fa%20b%2F", false },
    };
    for (auto entry : cases) {
        auto wrapped = url(entry.wrapped);
        EXPECT_EQ(vu::unwrapAppSchemeURL(wrapped).absoluteString(), entry.unwrapped) << entry.wrapped;
        EXPECT_EQ(vu::hasWrappedScheme(wrapped), entry.isWrapped) << entry.wrapped;
    }
}

TEST(AppSchemes, ReadsFilterSubscriptionLinks)
{
    auto link = url("abp:subscribe?location=https%3A%2F%2Fa.example%2Ffirst.txt&title=First"
                    "&location=https%3A%2F%2Fb.example%2Flist.txt&title=My%20List");
    EXPECT_TRUE(vu::isFilterSubscriptionURL(link));
    auto info = vu::filterSubscriptionInfo(link);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->listURL.absoluteString(), "https://b.example/list.txt") << "the last location counts";
    EXPECT_EQ(info->title, "My List");

    auto page = url("https://subscribe.adblockplus.org/?location=https%3A%2F%2Fc.example%2Fl.txt");
    EXPECT_TRUE(vu::isFilterSubscriptionURL(page));
    EXPECT_EQ(vu::filterSubscriptionInfo(page)->title, "");
    EXPECT_FALSE(vu::isFilterSubscriptionURL(url("https://subscribe.adblockplus.org/other")));

    EXPECT_FALSE(vu::filterSubscriptionInfo(url("abp:subscribe?title=Only%20a%20title")));
    EXPECT_FALSE(vu::filterSubscriptionInfo(url("abp:subscribe")));
    EXPECT_FALSE(vu::filterSubscriptionInfo(url("abp:subscribe?location=https%3A%2F%2Fa.example%2F&location=")))
        << "a later location that makes no address leaves none";
}

TEST(AppSchemes, TellsFilterAndModuleSchemes)
{
    EXPECT_TRUE(vu::isFilterScheme(url("vantufilter://example.com/l.txt")));
    EXPECT_TRUE(vu::isFilterScheme(url("vantufilters://example.com/l.txt")));
    EXPECT_FALSE(vu::isFilterScheme(url("vantumodule://example.com/m")));
    EXPECT_TRUE(vu::isModuleScheme(url("vantumodules://example.com/m")));
    EXPECT_FALSE(vu::isModuleScheme(url("https://example.com/m")));
}

TEST(AppSchemes, RecognisesAppStoreLinks)
{
    struct Case {
        const char* link;
        bool isAppStore;
    };
    const Case cases[] = {
        { "itms://itunes.apple.com/app/id1", true },
        { "ITMS-APPS://apps.apple.com/app/id1", true },
        { "itmss://x", true },
        { "https://appsto.re/x", true },
        { "https://www.appstore.com/app/x", true },
        { "https://appstore.com/other", false },
        { "https://apps.apple.com/de/app/name/id123", true },
        { "https://apps.apple.com/de/app/name", false },
        { "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewSoftware", false },
        { "https://itunes.apple.com/WebObjects/MZ/x", true },
        { "https://phobos.apple.com/x/id5", true },
        { "ftp://appsto.re/x", false },
        { "https://example.com/app/id1", false },
    };
    for (auto entry : cases)
        EXPECT_EQ(vu::isAppStoreURL(url(entry.link)), entry.isAppStore) << entry.link;
}

TEST(AppSchemes, ReadsQueryParameters)
{
    auto parameters = vu::urlQueryParameters(
        url("x-vureduvaraz://x-callback-url/open?url=https%3A%2F%2Fa.example%2F&flag&url2=%zz&a=1&a=2"));
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->at("url"), "https://a.example/");
    EXPECT_EQ(parameters->at("flag"), "");
    EXPECT_EQ(parameters->at("url2"), "%zz") << "the parser encodes a broken escape as \"%25\"";
    EXPECT_EQ(parameters->at("a"), "2");
    EXPECT_FALSE(vu::urlQueryParameters(url("https://example.com/")));
    auto empty = vu::urlQueryParameters(url("https://example.com/?"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 1u);
    EXPECT_TRUE(empty->contains(""));
}

} // namespace
