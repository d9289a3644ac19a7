#include "screens/commands/toolbar/AddressDisplay.h"

#include "screens/commands/CommandsTestSupport.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Color.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using platform::Color;

// One letter per byte: the colour that byte is drawn in ("." for the field's own colour).
std::string colourMap(const platform::AttributedText& text, bool isDark = false)
{
    std::string map;
    for (std::size_t i = 0; i < text.string.size(); ++i) {
        auto* color = text.colorAt(i);
        if (!color)
            map += '.';
        else if (*color == Color::systemGray())
            map += 'g';
        else if (*color == Color::systemRed())
            map += 'r';
        else if (*color == Color::label())
            map += 'l';
        else if (*color == Color::systemPurple())
            map += 'q';
        else if (*color == Color::systemGreen())
            map += 'f';
        else if (*color == (isDark ? Color::systemCyan() : Color::systemBlue()))
            map += 'p';
        else
            map += '?';
    }
    return map;
}

TEST(AddressColouring, EachPartOfAnAddressHasItsColour)
{
    struct Case {
        std::string text, map;
    };
    for (auto& [text, map] : std::vector<Case> {
             // scheme, user, host, port, path, query, fragment
             { "https://ann:pw@example.org:8443/a/b?x=1#top", "ggggggggrrrrrr.lllllllllllgggggppppqqqqffff" },
             { "http://example.org/", "ggggggglllllllllllp" },
             { "http://example.org/index.html?q", "ggggggglllllllllllpppppppppppqq" },
             { "https://example.org/#frag", "gggggggglllllllllllpfffff" },
             // A bare host is host and port to the end.
             { "https://example.org", "gggggggglllllllllll" },
             { "http://example.org:8080", "ggggggglllllllllllggggg" },
             { "https://", "gggggggg" },
             // No "://": no colour at all.
             { "about:blank", "..........." },
             { "mailto:ann@example.org", "......................" },
             // A file inside the container.
             { "file:///Documents/a.pdf", "gggggggpppppppppppppppp" },
         }) {
        auto coloured = attributedAddress(text, false);
        EXPECT_EQ(coloured.string, text);
        EXPECT_EQ(colourMap(coloured), map) << text;
    }
    // Dark backgrounds draw the path in cyan.
    EXPECT_EQ(colourMap(attributedAddress("http://a.b/c", true), true), "ggggggglllpp");
}

TEST(AddressColouring, HostAndPathAreMeasuredInTheirOwnText)
{
    auto coloured = attributedHostAndPath("münchen.de", "/karte", false);
    EXPECT_EQ(coloured.string, "münchen.de/karte");
    // "ü" takes two bytes.
    EXPECT_EQ(colourMap(coloured), "lllllllllllpppppp");
}

class AddressFieldText : public test::CommandsTest { };

TEST_F(AddressFieldText, FollowsTheDisplayModes)
{
    auto url = *platform::URL::create("https://www.example.org/news/today?id=4#top");
    struct Case {
        int fullURL;
        std::string text, map;
    };
    for (auto& [fullURL, text, map] : std::vector<Case> {
             { 0, "https://www.example.org/news/today?id=4#top", "gggggggglllllllllllllllpppppppppppqqqqqffff" },
             { 1, "www.example.org/news/today?id=4#top", "lllllllllllllllpppppppppppqqqqqffff" },
             { 2, "www.example.org/news/today", "lllllllllllllllppppppppppp" },
             { 3, "www.example.org", "..............." },
         }) {
        settings().setValue(fullURL, "displayFullURL");
        auto shown = addressFieldText(url, &user(), false);
        EXPECT_EQ(shown.string, text) << fullURL;
        EXPECT_EQ(colourMap(shown), map) << fullURL;
    }
    // Host only without a user, and a host-only address without a host shows nothing.
    EXPECT_EQ(addressFieldText(url, nullptr, false).string, "www.example.org");
    settings().setValue(2, "displayFullURL");
    EXPECT_EQ(addressFieldText(*platform::URL::create("http://example.org"), &user(), false).string, "example.org");
}

TEST_F(AddressFieldText, DecodesInternationalHostsUnlessALetterCanPassForAnother)
{
    settings().setValue(3, "displayFullURL");
    struct Case {
        std::string address;
        int idn;
        std::string shown;
    };
    for (auto& [address, idn, shown] : std::vector<Case> {
             { "https://xn--mnchen-3ya.de/", 0, "xn--mnchen-3ya.de" },
             { "https://xn--mnchen-3ya.de/", 1, "münchen.de" },
             { "https://xn--mnchen-3ya.de/", 2, "münchen.de" },
             // A Cyrillic "а" in place of the Latin "a".
             { "https://xn--pple-43d.com/", 1, "аpple.com" },
             { "https://xn--pple-43d.com/", 2, "xn--pple-43d.com" },
             // Greek and Cyrillic names decode in mode 1; Cyrillic letters pass for Latin ones.
             { "https://xn--hxajbheg2az3al.gr/", 1, "παράδειγμα.gr" },
             { "https://xn--d1acpjx3f.ru/", 1, "яндекс.ru" },
             { "https://xn--d1acpjx3f.ru/", 2, "xn--d1acpjx3f.ru" },
             // Larger stored values read as the last mode.
             { "https://xn--pple-43d.com/", 7, "xn--pple-43d.com" },
         }) {
        settings().setValue(idn, "displayIDN2");
        EXPECT_EQ(addressFieldText(*platform::URL::create(address), &user(), false).string, shown) << address << idn;
    }
}

TEST_F(AddressFieldText, FilesAndWrappedAddressesAlwaysShowTheFullColouredAddress)
{
    settings().setValue(3, "displayFullURL");
    auto inside = platform::URL::fileURLWithPath((m_root.path() / "Documents" / "report.pdf").string());
    auto shown = addressFieldText(inside, &user(), false);
    EXPECT_EQ(shown.string.substr(0, 8), "file:///");
    EXPECT_EQ(colourMap(shown).substr(0, 8), "gggggggp");
    auto outside = *platform::URL::create("file:///etc/hosts");
    EXPECT_EQ(addressFieldText(outside, &user(), false).string, "file:///etc/hosts");
    // The app's wrapper scheme shows the web address it carries, in full.
    settings().setValue(0, "displayFullURL");
    auto wrapped = addressFieldText(*platform::URL::create("vureduvaraz://example.org/a"), &user(), false);
    EXPECT_EQ(wrapped.string, "http://example.org/a");
}

} // namespace
} // namespace vu
