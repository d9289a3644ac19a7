// The module file format: the header grammar, the setting declarations, the fixtures of every
// rule, and the writer whose files read back as the same module.
#include "models/siterules/ModuleFile.h"

#include "SiteRulesTestSupport.h"

#include "platform/ui/Image.h"
#include "foundation/rules/ModuleTypes.h"

namespace vu::test {

namespace {

// Finds one declared setting and returns a copy. A missing setting is reported by its name and
// gives an empty dictionary, so the caller's comparisons fail without a null pointer being
// followed.
platform::Dictionary setting(const platform::Dictionary& record, const std::string& name)
{
    auto* settings = platform::find(record, "settings");
    auto* entry = settings && settings->dictionary() ? platform::find(*settings->dictionary(), name) : nullptr;
    EXPECT_TRUE(entry && entry->dictionary()) << name;
    return entry && entry->dictionary() ? *entry->dictionary() : platform::Dictionary {};
}

} // namespace

TEST(ModuleFile, FixturesFollowTheHeaderRules)
{
    struct Case {
        const char* file;
        std::optional<std::string> id;
        std::optional<std::string> title;
        std::optional<std::string> code;
    };
    // No id means that the file must not give a record at all, while an empty id means a record
    // that has no id. The code starts with the line break that ends the //endconfig line, in the
    // file's own style, so the CRLF file gives \r\n. A //startconfig after the header belongs to
    // the code. The Latin-1 title is expected in UTF-8, where é is the two bytes c3 a9.
    const Case cases[] {
        { "no-start.vantumodule", std::nullopt, std::nullopt, std::nullopt },
        { "garbage.vantumodule", std::nullopt, std::nullopt, std::nullopt },
        { "crlf.vantumodule", "test.crlf", "Windows Lines", "\r\nalert(1);\r\n" },
        { "marker-order.vantumodule", "test.order", "Before Start", "\nvar x = 1;\n//startconfig\n" },
        { "latin1.vantumodule", "test.latin1", "Caf\xc3\xa9 Cr\xc3\xa8me", "\n" },
        { "no-id.vantumodule", "", "Nameless", "\ncode();\n" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.file);
        auto record = ModuleFile::read(moduleFixture(testCase.file));
        ASSERT_EQ(record.has_value(), testCase.id.has_value());
        if (!record)
            continue;
        auto* id = platform::find(*record, "id");
        EXPECT_EQ(id ? std::string(id->stringValue()) : std::string(), *testCase.id);
        EXPECT_EQ((*record)["title"], platform::Value(*testCase.title));
        EXPECT_EQ((*record)["code"], platform::Value(*testCase.code));
        EXPECT_EQ((*record)["enabled"], platform::Value(true));
        EXPECT_TRUE((*record)["settings"].isDictionary()) << "always present";
        EXPECT_FALSE(platform::find(*record, "file"));
    }
    // The file key comes from the second argument; the reads above pass the path alone and get no
    // such key.
    auto crlf = ModuleFile::read(moduleFixture("crlf.vantumodule"), "crlf.vantumodule");
    ASSERT_TRUE(crlf);
    EXPECT_EQ((*crlf)["file"], platform::Value("crlf.vantumodule")) << "built-in modules record their file";
    EXPECT_EQ((*crlf)["category"], platform::Value(2));
}

TEST(ModuleFile, AnIconIsBase64AndAnInvalidOneOrVersionIsDropped)
{
    // The record holds the decoded bytes of the icon, not the base64 text, so they can be handed
    // to the image as they are.
    auto withIcon = ModuleFile::read(moduleFixture("icon.vantumodule"));
    ASSERT_TRUE(withIcon && (*withIcon)["icon"].data());
    auto image = platform::Image::fromData(*(*withIcon)["icon"].data());
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->size(), (platform::Size { 30, 25 }));

    auto broken = ModuleFile::read(moduleFixture("bad-base64.vantumodule"));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(platform::find(*broken, "icon")) << "a later invalid icon2x removes the icon";
    // A version that cannot be read leaves the key out, so it cannot be mistaken for a real
    // number.
    EXPECT_FALSE(platform::find(*broken, "version"));
}

TEST(ModuleFile, HeaderKeysAndSettingsOfEveryKind)
{
    auto record = ModuleFile::read(moduleFixture("settings.vantumodule"));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["id"], platform::Value("test.settings")) << "trimmed; ID in capitals is no id";
    EXPECT_EQ((*record)["category"], platform::Value(static_cast<int>(ModuleCategory::webServices)));
    EXPECT_EQ((*record)["version"], platform::Value(7));
    // The list of domains is split but its parts are not trimmed: the space before other.example
    // stays, unlike those around the id.
    EXPECT_EQ((*record)["domains"], platform::Value(platform::Array { "*.example.com", " other.example" }));
    // The language keeps its capitals here, while the language of a setting's title is
    // lower-cased, as the flag setting shows further down.
    EXPECT_EQ((*record)["titleLocalized"], platform::Value(platform::Dictionary { { "DE", "Einstellungen" } }));
    EXPECT_EQ((*record)["titleShort"], platform::Value("Short"));
    EXPECT_EQ((*record)["descriptionLocalized"], platform::Value(platform::Dictionary { { "fr", "Tous les réglages" } }));
    EXPECT_EQ((*record)["code"], platform::Value("\nvar code = 1;\n"));

    struct Case {
        const char* name;
        ModuleSettingType type;
        platform::Value defaultValue;
    };
    // An empty value stands for a setting without a default. The setting "bad" still has one: its
    // default falls back to 0, so the key is present.
    const Case cases[] {
        { "text", ModuleSettingType::string, "hello" },
        { "flag", ModuleSettingType::boolean, true },
        { "flagOne", ModuleSettingType::boolean, false },
        { "count", ModuleSettingType::integer, 12 },
        { "bad", ModuleSettingType::integer, 0 },
        { "choice", ModuleSettingType::select, "b" },
        { "lang", ModuleSettingType::language, platform::Value() },
        { "ask", ModuleSettingType::confirmation, true },
        { "secret", ModuleSettingType::password, platform::Value() },
        { "auto", ModuleSettingType::autorun, true },
        { "term", ModuleSettingType::lastSearchTerm, platform::Value() },
        { "device", ModuleSettingType::device, platform::Value() },
        { "plain", ModuleSettingType::string, platform::Value() },
        { "later", ModuleSettingType::string, "second" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto declared = setting(*record, testCase.name);
        // The type is stored as the plain number of the enumeration, so changing the order of its
        // values would change the meaning of records already stored.
        EXPECT_EQ(declared["type"], platform::Value(static_cast<int>(testCase.type)));
        auto* defaultValue = platform::find(declared, "defaultValue");
        EXPECT_EQ(defaultValue ? *defaultValue : platform::Value(), testCase.defaultValue);
    }
    EXPECT_FALSE((*record)["settings"].dictionary()->contains("lonely")) << "a var line without \";\" declares nothing";
    auto flag = setting(*record, "flag");
    EXPECT_EQ(flag["title"], platform::Value(platform::Dictionary { { "de", "Schalter" } })) << "Title.DE is lower-cased";
    auto choice = setting(*record, "choice");
    // Titles are kept by language, with an empty key for those that name none. Each list follows
    // the order of the values: "a" is shown as A, or as Ä in German, and "b" as B in both.
    EXPECT_EQ(choice["values"], platform::Value(platform::Array { "a", "b" }));
    EXPECT_EQ(choice["valueTitles"],
        platform::Value(platform::Dictionary { { "", platform::Array { "A", "B" } }, { "de", platform::Array { "Ä", "B" } } }));
}

TEST(ModuleFile, CategoryAndSettingTypeNamesAreReadByTheirFirstLetters)
{
    // Three letters decide, whatever their case: "app" is enough for apps, while "ap" gives none.
    // The match starts at the beginning of the text, so "Web services" is not taken for services.
    const std::pair<const char*, ModuleCategory> categories[] {
        { "Web services", ModuleCategory::webServices }, { "service", ModuleCategory::services },
        { "xy", ModuleCategory::none }, { "app", ModuleCategory::apps }, { "ap", ModuleCategory::none },
        { "CONVERT", ModuleCategory::converters },
    };
    for (auto [text, category] : categories)
        EXPECT_EQ(moduleCategoryFromText(text), category) << text;
    // The same holds for types, but a text that is too short or empty falls back to string, so a
    // setting stays usable. Longer forms such as "selection" and "devices" match by how they
    // begin.
    const std::pair<const char*, ModuleSettingType> types[] {
        { "int", ModuleSettingType::integer }, { "inte", ModuleSettingType::integer }, { "in", ModuleSettingType::string },
        { "Boolean", ModuleSettingType::boolean }, { "selection", ModuleSettingType::select },
        { "LastSearchTerm", ModuleSettingType::lastSearchTerm }, { "devices", ModuleSettingType::device },
        { "", ModuleSettingType::string },
    };
    for (auto [text, type] : types)
        EXPECT_EQ(moduleSettingTypeFromText(text), type) << text;
    // Numbers outside the enumeration, above or below, become string as well, so a stored number
    // never turns into a type that does not exist.
    EXPECT_EQ(moduleSettingTypeFromRawValue(12), ModuleSettingType::string);
    EXPECT_EQ(moduleSettingTypeFromRawValue(-1), ModuleSettingType::string);
}

TEST(ModuleFile, AWrittenModuleReadsBackAsTheSameModule)
{
    // Between them these fixtures cover settings of many kinds, an icon that has to go back to
    // base64, and code with Windows line ends.
    for (auto name : { "settings.vantumodule", "icon.vantumodule", "crlf.vantumodule" }) {
        SCOPED_TRACE(name);
        auto record = ModuleFile::read(moduleFixture(name));
        ASSERT_TRUE(record);
        // Header keys of their own kind ("titleShort") are not written.
        record->erase("titleShort");
        auto text = ModuleFile::text(*record);
        EXPECT_TRUE(text.starts_with("//startconfig\n"));
        auto again = ModuleFile::parse(text);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *record) << text;
        // The code already contains the line break after //endconfig. A writer that added one of
        // its own would make the code longer with each export, and this second trip would show it.
        EXPECT_EQ(ModuleFile::parse(ModuleFile::text(*again)), again) << "no round trip adds anything to the code";
    }
}

TEST(ModuleFile, AModuleWithoutFileExportsUnderTheDefaultName)
{
    EXPECT_EQ(ModuleFile::fileName({ { "id", "x" } }), "Module.vantumodule");
    EXPECT_EQ(ModuleFile::fileName({ { "file", "Mine.vantumodule" } }), "Mine.vantumodule");
    // The category is written under the key type. That line stays even when there is no name for
    // it, while keys the record does not have, such as the title, get no line. The code follows
    // //endconfig directly, because its own first character is the line break.
    auto text = ModuleFile::text({ { "id", "x" }, { "category", 42 }, { "code", "\nrun();" } });
    EXPECT_EQ(text, "//startconfig\n//id=x\n//type=\n//endconfig\nrun();") << "a category outside the table writes no name";
}

} // namespace vu::test
