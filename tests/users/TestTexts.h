#pragma once

#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/SystemVersion.h"
#include "platform/foundation/PropertyList.h"
#include "support/Settle.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace vu::test {

// The interface language for one test: an English text table in which each given key reads
// "[key]" and every other key reads as itself, so that a test sees which texts went through
// the lookup and never depends on the app's own tables. Leaves the app's own
// instance behind.
class BracketedTexts {
public:
    BracketedTexts(const std::filesystem::path& resources, std::initializer_list<std::string_view> keys)
    {
        platform::Dictionary table;
        for (auto key : keys)
            table.insert_or_assign(std::string(key), fmt::format("[{}]", key));
        std::filesystem::create_directories(resources / "en.lproj");
        EXPECT_TRUE(platform::writePropertyListFile(
            resources / "en.lproj" / "Localizable.strings", table, platform::PropertyListFormat::XML));
        LocaleManager::resetShared(std::make_unique<LocaleManager>(platform::Bundle(resources), std::vector<std::string> { "en" }));
        settle();
    }
    ~BracketedTexts()
    {
        // An older system makes no translation scan that would outlive the test's folders.
        setSystemVersionOverride(OperatingSystemVersion { 17, 0, 0 });
        LocaleManager::resetShared(nullptr);
        settle();
        setSystemVersionOverride(std::nullopt);
    }
    BracketedTexts(const BracketedTexts&) = delete;
    BracketedTexts& operator=(const BracketedTexts&) = delete;
};

} // namespace vu::test
