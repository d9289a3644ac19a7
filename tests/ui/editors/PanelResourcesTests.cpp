// The panel descriptions among the app's resources: every row is of a kind the editors build,
// names a key where its kind needs one, and the edit panels of the rule lists name only keys
// their records hold.

#include "platform/foundation/PropertyList.h"
#include "support/SourcePaths.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vu::test {

namespace {

// 16: the command rows of the command list editor; from 7 on, the rows of the settings panels.
const std::set<std::int64_t> kRowKinds { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    52, 99, 101, 102, 103, 104, 105, 106, 107, 203, 204, 205, 206, 207 };
// Rows of these kinds must name a key; rows of the other kinds may do without.
const std::set<std::int64_t> kValueKinds { 1, 2, 3, 9, 21, 22, 52 };

// Maps each panel's file name, without its extension, to its sections. The iterator does not
// descend into subfolders, so the localized folders are left out.
std::map<std::string, platform::Array> panels()
{
    std::map<std::string, platform::Array> result;
    for (auto& entry : std::filesystem::directory_iterator(sourceDirectory() / "resources")) {
        if (entry.path().extension() != ".plist")
            continue;
        auto value = platform::readPropertyListFile(entry.path());
        auto* sections = value ? value->array() : nullptr;
        // A property list counts as a panel if it is a non-empty array whose first element is a
        // dictionary with "items". Other files are passed over without a failure, so the tests
        // check separately that enough panels, or the named ones, were found.
        if (!sections || sections->empty() || !(*sections)[0].dictionary() || !(*sections)[0].dictionary()->contains("items"))
            continue;
        result.emplace(entry.path().stem().string(), *sections);
    }
    return result;
}

TEST(PanelResources, EveryRowIsOfAKindTheEditorsBuild)
{
    auto texts = platform::readPropertyListFile(sourceDirectory() / "resources/en.lproj/Localizable.strings");
    ASSERT_TRUE(texts && texts->dictionary());
    auto all = panels();
    // Without a lower bound, an empty map would let the loop below pass with nothing checked.
    ASSERT_GE(all.size(), 7u);
    for (auto& [name, sections] : all) {
        SCOPED_TRACE(name);
        // The panel's own name serves as the text key here, so a panel ending in "EditSettings"
        // needs an entry of that name among the texts.
        if (name.ends_with("EditSettings")) {
            EXPECT_TRUE(texts->dictionary()->contains(name)) << "the item editor's title";
        }
        for (auto& section : sections) {
            ASSERT_TRUE(section.dictionary());
            for (auto key : { "header", "footer" }) {
                // Headers and footers are optional; one that is present as a string must be a key
                // in the texts.
                if (auto* text = section[key].string())
                    EXPECT_TRUE(texts->dictionary()->contains(*text)) << *text;
            }
            auto* rows = section["items"].array();
            ASSERT_TRUE(rows);
            for (auto& row : *rows) {
                ASSERT_TRUE(row.dictionary());
                // A row that names a controller needs no type, and its key, title and values are
                // not checked either.
                if (row.dictionary()->contains("controller"))
                    continue;
                // A type that is not an integer ends the whole test, while an unknown number is
                // reported and the loop goes on.
                ASSERT_TRUE(row["type"].isInteger());
                auto type = row["type"].integerValue();
                EXPECT_TRUE(kRowKinds.contains(type)) << type;
                // A row of type 9 without a string key fails here, whereas one of type 4 passes.
                if (kValueKinds.contains(type)) {
                    EXPECT_TRUE(row["key"].isString()) << type;
                }
                if (auto* title = row["title"].string()) {
                    EXPECT_TRUE(texts->dictionary()->contains(*title)) << *title;
                }
                if (auto* values = row["values"].array()) {
                    // The string test comes first because the lookup dereferences the pointer.
                    for (auto& value : *values)
                        EXPECT_TRUE(value.string() && texts->dictionary()->contains(*value.string()));
                }
            }
        }
    }
}

TEST(PanelResources, EditPanelsNameOnlyKeysOfTheirRecords)
{
    // The check runs one way: a panel may leave out keys listed here, but may not name others. A
    // row with the key "css" passes in "CustomScriptEditSettings" and would fail in
    // "TextSizeEditSettings". A new key in one of these panels has to be added here too.
    const std::map<std::string, std::set<std::string>> recordKeys {
        { "CustomBrowserIdEditSettings", { "title", "userAgent" } },
        { "MotionPermissionEditSettings", { "domain", "permission" } },
        { "MediaCapturePermissionEditSettings", { "domain", "permission", "type" } },
        { "TextSizeEditSettings", { "filter", "value" } },
        { "ProxyExceptionEditSettings", { "item" } },
        { "DownloadFileTypeEditSettings", { "state", "value" } },
        { "KeyboardShortcutEditSettings", { "key", "modifiers", "type", "typeApp", "typeModule", "typeURL" } },
        { "SearchEngineEditSettings", { "title", "url", "shortcut" } },
        { "UniversalLinkEditSettings", { "filter", "value" } },
        { "CertificateEditSettings", { "name", "domain" } },
        { "FormEditSettings", { "filter", "title", "name", "password" } },
        { "ServerTrustEditSettings", { "domain", "trust" } },
        { "CustomScriptEditSettings", { "filter", "title", "enabled", "type", "script", "css", "importCustomScript", "importCustomCSS" } },
        { "DarkModeEditSettings", { "filter", "mode" } },
        { "DownloadFileExtensionEditSettings", { "state", "value" } },
    };
    auto all = panels();
    for (auto& [name, keys] : recordKeys) {
        SCOPED_TRACE(name);
        // Comes before the at call below, so a panel that is absent is reported under its name
        // from the trace.
        ASSERT_TRUE(all.contains(name));
        for (auto& section : all.at(name)) {
            for (auto& row : *section["items"].array()) {
                // Rows without a string key name no part of a record and are passed over.
                if (auto* key = row["key"].string())
                    EXPECT_TRUE(keys.contains(*key)) << *key;
            }
        }
    }
}

} // namespace

} // namespace vu::test
