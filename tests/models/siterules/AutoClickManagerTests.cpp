/*
 * Checks how AutoClickManager groups element paths into rules by address filter and finds them
 * again for a page. The fixture turns address text into URLs, so add() writes a path and
 * elements() reads back the paths that apply. Tests either build rules through add() and compare
 * items(), or load records with setItems() and look at what a page gets.
 */
#include "models/siterules/AutoClickManager.h"
#include "RulesTestSupport.h"

namespace vu::test {

namespace {

using Paths = std::vector<std::string>;

platform::Dictionary clickRule(std::string_view filter, std::initializer_list<const char*> paths)
{
    platform::Array array;
    for (auto* path : paths)
        array.emplace_back(path);
    return { { "filter", platform::Value(filter) }, { "value", platform::Value(std::move(array)) } };
}

class AutoClickRules : public RulesTest {
protected:
    void add(std::string_view address, std::string_view path, bool siteWide)
    {
        auto page = url(address);
        m_rules->addElement(&page, path, siteWide);
    }
    std::optional<Paths> elements(std::string_view address) const
    {
        auto page = url(address);
        return m_rules->elements(&page);
    }

    std::unique_ptr<AutoClickManager> m_rules { makeList<AutoClickManager>() };
};

TEST_F(AutoClickRules, MarkingButtonsBuildsSiteAndPageRules)
{
    // The first three calls are site-wide, so scheme, path and query drop out and they share one
    // filter. Close comes in by http and by https but is listed once. For page rules the slash
    // that ends /news/ goes, while a bare / stays.
    add("https://shop.example/cart?x=1", "BODY§§§A§§§Accept", true);
    add("http://shop.example/other/", "BODY§§§B§§§Close", true);
    add("https://shop.example/other/", "BODY§§§B§§§Close", true);
    add("https://shop.example/news/", "DIV§§§Later", false);
    add("https://shop.example/", "DIV§§§Root", false);

    EXPECT_EQ(m_rules->items(),
        records({ clickRule("*://shop.example/*", { "BODY§§§A§§§Accept", "BODY§§§B§§§Close" }),
            clickRule("*://shop.example/news", { "DIV§§§Later" }), clickRule("*://shop.example/", { "DIV§§§Root" }) }));
    saveNow();
    EXPECT_EQ(storedItems(file("autoclickelements.plist")), m_rules->items());
}

// A site on a port (a local server) keeps one site rule, found again on any port of the host.
TEST_F(AutoClickRules, ASiteRuleOfAHostOnAPortIsFoundAgain)
{
    add("http://localhost:8080/a", "BODY§§§A§§§Accept", true);
    add("http://localhost:8080/b", "BODY§§§B§§§Close", true);
    EXPECT_EQ(m_rules->items(), records({ clickRule("*://localhost/*", { "BODY§§§A§§§Accept", "BODY§§§B§§§Close" }) }));
    EXPECT_EQ(elements("http://localhost:8080/c"), (Paths { "BODY§§§A§§§Accept", "BODY§§§B§§§Close" }));
    EXPECT_EQ(elements("http://localhost:9090/"), (Paths { "BODY§§§A§§§Accept", "BODY§§§B§§§Close" }));
}

TEST_F(AutoClickRules, PagesGetTheFirstSiteRuleAndTheirOwnRuleSortedOnce)
{
    m_rules->setItems(records({ { { "value", platform::Value(platform::Array { platform::Value("Z") }) } },
        clickRule("*://shop.example/*", { "C", "A" }), clickRule("*.example/*", { "Second" }),
        clickRule("*://shop.example/news", { "A", "B" }), clickRule("*://other.example/*", {}) }));

    struct Case {
        const char* address;
        std::optional<Paths> expected;
    };
    const Case cases[] = {
        { "https://shop.example/news/?page=2", Paths { "A", "B", "C" } },
        { "https://shop.example/", Paths { "A", "C" } },
        { "https://www.shop.example/news", Paths { "Second" } },
        { "https://evil.test/?u=https://shop.example", std::nullopt },
        { "https://other.example/", Paths { "Second" } },
        { "https://unknown.test/", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        EXPECT_EQ(elements(testCase.address), testCase.expected);
    }
    EXPECT_EQ(m_rules->elements(nullptr), std::nullopt);
}

TEST_F(AutoClickRules, AValueOfAnotherShapeIsReplacedByTheNewPath)
{
    m_rules->setItems(
        records({ { { "filter", platform::Value("*://shop.example/a") }, { "value", platform::Value("A") } } }));
    add("https://shop.example/a", "B", false);
    // A missing page and a missing path must both leave the list alone, so the rule still holds
    // just B.
    m_rules->addElement(nullptr, "C", false);
    auto page = url("https://shop.example/a");
    m_rules->addElement(&page, std::nullopt, false);

    EXPECT_EQ(m_rules->items(), records({ clickRule("*://shop.example/a", { "B" }) }));
}

} // namespace

} // namespace vu::test
