/*
 * Checks which language the extension texts are taken from: the LANGUAGE variable decides until
 * setLanguage() overrides it. The helper class changes the variable for one scope and then puts it
 * back.
 */
#include "extensions/shared/ExtensionStrings.h"

#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace vu::extensions {
namespace {

// The person's languages for the length of a test.
class ExtensionStringsLanguage {
public:
    explicit ExtensionStringsLanguage(const char* languages)
    {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (auto* previous = std::getenv("LANGUAGE"))
            m_previous = previous;
        ::setenv("LANGUAGE", languages, 1);
    }
    ~ExtensionStringsLanguage()
    {
        // A variable that was not set is removed again, since an empty value is not the same as
        // none.
        if (m_previous)
            ::setenv("LANGUAGE", m_previous->c_str(), 1);
        else
            ::unsetenv("LANGUAGE");
    }

private:
    std::optional<std::string> m_previous;
};

constexpr std::string_view kEnglishNothingToOpen = "nothing to open: give a web address, a file or --text";
constexpr std::string_view kGermanNothingToOpen = "nichts zu öffnen: eine Webadresse, eine Datei oder --text angeben";

TEST(ExtensionStrings, SpeakThePersonsLanguageOrTheChosenOneAndShowAKeyWithoutText)
{
    const platform::Bundle resources(platform::Bundle::main().resourcePath() / "open");
    // Set before the strings are created, so the choice of language already sees it; German comes
    // first in the list and wins over "en".
    ExtensionStringsLanguage german("de_DE:en");
    ExtensionStrings strings(resources);
    EXPECT_EQ(strings.text("NothingToOpen"), kGermanNothingToOpen);
    strings.setLanguage("en");
    EXPECT_EQ(strings.text("NothingToOpen"), kEnglishNothingToOpen);
    strings.setLanguage("de");
    EXPECT_EQ(strings.text("NothingToOpen"), kGermanNothingToOpen);
    // An unknown key comes back as its own text, so a gap is visible and not blank.
    EXPECT_EQ(strings.text("NoSuchKey"), "NoSuchKey");
}

} // namespace
} // namespace vu::extensions
