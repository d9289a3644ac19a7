/*
 * Keeps element-hiding selectors by domain and finds the ones for a host. A build runs beginBuild
 * and then addRules, while load fills the same table from a property list such as write produces.
 * Whether the table was built is held apart from the selectors in memory but as the key "valid" in
 * the file, so a table built without finding a selector still differs from one not built yet.
 * selectorsForHost only reads the table, whichever way it was filled.
 */
#include "models/filters/ProceduralFilters.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UnicodeText.h"

#include <array>

namespace vu {

namespace {

    // Each entry ends with its parenthesis, so ":has(" does not also stand for ":has-text(", nor
    // ":if(" for ":if-not(".
    constexpr std::array<std::string_view, 14> kProceduralOpenings { ":has(", ":has-text(", ":if(", ":if-not(",
        ":matches-css(", ":matches-css-before(", ":matches-css-after(", ":matches-path(", ":min-text-length(",
        ":nth-ancestor(", ":upward(", ":watch-attr(", ":watch-attrs(", ":xpath(" };

    constexpr std::int32_t kUnlessOnTopURLDomains = 3;

} // namespace

bool isProceduralSelector(std::string_view selector)
{
    for (auto opening : kProceduralOpenings) {
        if (selector.find(opening) != std::string_view::npos)
            return true;
    }
    return false;
}

std::optional<ProceduralFilterTable::Table> ProceduralFilterTable::read(const std::filesystem::path& file)
{
    auto value = PropertyList::read(file);
    auto* dictionary = value ? value->dictionary() : nullptr;
    if (!dictionary)
        return std::nullopt;
    Table table;
    for (auto& [key, entry] : *dictionary) {
        auto* selectors = entry.array();
        // One entry of another shape discards the whole table, so a caller does not get half of a
        // file.
        if (!selectors)
            return std::nullopt;
        // Creates the entry even for an empty list; "valid" is stored that way, and load looks for
        // it afterwards.
        auto& texts = table[key];
        for (auto& selector : *selectors) {
            if (!selector.string())
                return std::nullopt;
            texts.push_back(*selector.string());
        }
    }
    return table;
}

void ProceduralFilterTable::load(const std::filesystem::path& file)
{
    auto table = read(file).value_or(Table {});
    bool isBuilt = table.erase(std::string(kValidKey)) > 0;
    setTable(std::move(table), isBuilt);
}

void ProceduralFilterTable::setTable(Table table, bool isBuilt)
{
    m_table = std::move(table);
    m_isBuilt = isBuilt;
}

void ProceduralFilterTable::write(const std::filesystem::path& file) const
{
    platform::Dictionary dictionary;
    for (auto& [host, selectors] : m_table) {
        platform::Array texts(selectors.begin(), selectors.end());
        dictionary.emplace(host, std::move(texts));
    }
    if (m_isBuilt)
        dictionary.emplace(std::string(kValidKey), platform::Array {});
    if (auto data = PropertyList::data(dictionary))
        (void)platform::writeFileAtomically(file, *data);
}

void ProceduralFilterTable::clear()
{
    m_table.clear();
    m_isBuilt = false;
}

void ProceduralFilterTable::beginBuild()
{
    m_table.clear();
    m_isBuilt = true;
}

void ProceduralFilterTable::addRules(std::span<const FilterRule> rules)
{
    for (auto& rule : rules) {
        if (!rule.isEnabled() || rule.action != static_cast<std::int32_t>(FilterAction::hidePageElement))
            continue;
        if (rule.domainType == kUnlessOnTopURLDomains || !rule.domains || rule.domains->empty())
            continue;
        if (!rule.cssSelector || !isProceduralSelector(*rule.cssSelector))
            continue;
        for (auto& domain : *rule.domains) {
            if (!domain.empty() && domain != kValidKey)
                m_table[platform::lowercased(domain)].push_back(*rule.cssSelector);
        }
    }
}

// For "shop.a.example" the keys tried are "shop.a.example", "a.example" and "example"; the first
// one found ends the search, and selectors of wider domains are not added to it. The pointer leads
// into the table, so it must not be kept past clear, beginBuild or setTable.
const std::vector<std::string>* ProceduralFilterTable::selectorsForHost(std::string_view host) const
{
    auto name = platform::asciiLowercased(host);
    std::string_view remaining = name;
    while (!remaining.empty()) {
        if (remaining != kValidKey) {
            if (auto found = m_table.find(remaining); found != m_table.end())
                return &found->second;
        }
        auto dot = remaining.find('.');
        if (dot == std::string_view::npos)
            break;
        remaining.remove_prefix(dot + 1);
    }
    return nullptr;
}

} // namespace vu
