/*
 * Checks that text markers are kept as one record per page, whatever the scheme, query or trailing
 * slash of its address, and that they come back as a script call. The fixture's two helpers parse
 * an address and pass it to the manager by pointer, since a null page is a valid argument. Each
 * test starts with the fixture's own list.
 */
#include "RulesTestSupport.h"
#include "models/siterules/TextMarkerManager.h"

#include <nlohmann/json.hpp>

namespace vu::test {

namespace {

class TextMarkers : public RulesTest {
protected:
    void store(std::string_view markers, std::string_view address)
    {
        auto page = url(address);
        m_markers->setMarkers(markers, &page);
    }
    std::optional<std::string> markersFor(std::string_view address) const
    {
        auto page = url(address);
        return m_markers->markers(&page);
    }

    std::unique_ptr<TextMarkerManager> m_markers { makeList<TextMarkerManager>() };
};

TEST_F(TextMarkers, OneRecordServesEveryVariantOfAPage)
{
    store("[1]", "https://read.example/story/?part=1");

    // The filter drops the scheme, the trailing slash and the query, while url keeps the full
    // address of the last store.
    EXPECT_EQ(m_markers->items(),
        records({ { { "filter", platform::Value("*://read.example/story") }, { "value", platform::Value("[1]") },
            { "url", platform::Value("https://read.example/story/?part=1") } } }));
    for (auto address : { "http://read.example/story", "https://read.example/story?part=2#top" })
        EXPECT_EQ(markersFor(address), "[1]") << address;
    EXPECT_EQ(markersFor("https://read.example/"), std::nullopt);
    EXPECT_EQ(markersFor("https://read.example/story/more"), std::nullopt);

    store("[2]", "http://read.example/story");
    EXPECT_EQ(m_markers->count(), 1);
    EXPECT_EQ(m_markers->item(0)->at("url"), platform::Value("http://read.example/story"));
    saveNow();
    EXPECT_EQ(storedItems(file("textmarkers.plist")), m_markers->items());
}

TEST_F(TextMarkers, NoMarkersRemoveTheRecordAndAreNeverStored)
{
    store("[]", "https://read.example/");
    store("", "https://read.example/");
    EXPECT_EQ(m_markers->count(), 0);

    store("[1]", "https://read.example/");
    store("[1]", "https://read.example/a");
    // An empty marker array removes the record of exactly this page; the one for "/a" stays
    // although its address starts the same way.
    store("[]", "https://read.example/");
    EXPECT_EQ(markersFor("https://read.example/"), std::nullopt);
    EXPECT_EQ(markersFor("https://read.example/a"), "[1]");

    m_markers->setMarkers("[9]", nullptr);
    EXPECT_EQ(m_markers->markers(nullptr), std::nullopt);
    EXPECT_EQ(m_markers->count(), 1);
}

TEST_F(TextMarkers, RestoreScriptCarriesAnyMarkerTextAsOneString)
{
    const std::string markers[] = {
        R"([{"text":"it's"}])",
        "line\nbreak\\ and ' and \" and </script>",
        "separators \xE2\x80\xA8 and \xE2\x80\xA9",
        "');alert(1);('",
    };
    for (const auto& text : markers) {
        SCOPED_TRACE(text);
        auto script = TextMarkerManager::restoreScript(text);
        ASSERT_TRUE(script.starts_with("restoreTextMarkers(\"") && script.ends_with("\")"));
        // "restoreTextMarkers(" has 19 characters and the closing bracket one, so this leaves the
        // argument with its quotes.
        auto argument = script.substr(19, script.size() - 20);
        EXPECT_EQ(argument.find_first_of("\n\r"), std::string::npos);
        // U+2028 and U+2029 are allowed raw in JSON but ended a line in older JavaScript strings,
        // so they must be escaped.
        EXPECT_EQ(argument.find("\xE2\x80\xA8"), std::string::npos);
        EXPECT_EQ(argument.find("\xE2\x80\xA9"), std::string::npos);
        // With exceptions off, bad JSON gives a discarded value, which fails the string check.
        auto decoded = nlohmann::json::parse(argument, nullptr, false);
        ASSERT_TRUE(decoded.is_string());
        EXPECT_EQ(decoded.get<std::string>(), text);
    }
}

} // namespace

} // namespace vu::test
