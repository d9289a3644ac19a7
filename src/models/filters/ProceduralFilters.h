#pragma once

#include "models/filters/FilterRule.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// Whether an element-hiding selector uses one of the procedural pseudo-classes (":has(",
// ":has-text(", ":upward(", ...) that the engine's rules cannot express; such rules run through
// the page script's applyFilter instead.
bool isProceduralSelector(std::string_view selector);

// The procedural selectors of the subscribed lists by host name, kept in the user's
// "procedual_filters.plist" (a dictionary of host to selectors, plus the key "valid" that marks a
// table built from the current lists). Built lazily from the lists' rules and emptied whenever
// the lists change.
class ProceduralFilterTable {
public:
    static constexpr std::string_view kFileName = "procedual_filters.plist";
    static constexpr std::string_view kValidKey = "valid";

    using Table = std::map<std::string, std::vector<std::string>, std::less<>>;

    // A missing, unreadable or differently shaped file gives an empty table.
    void load(const std::filesystem::path&);
    // A table read from an earlier layout's file ("WKFilters.plistproc"); nothing when it has another shape.
    static std::optional<Table> read(const std::filesystem::path&);
    void setTable(Table table, bool isBuilt);
    // Writes the table, "valid" included when it is built; a failed write is ignored.
    void write(const std::filesystem::path&) const;

    bool isEmpty() const { return m_table.empty() && !m_isBuilt; }
    bool isBuilt() const { return m_isBuilt; }
    const Table& table() const { return m_table; }
    void clear();

    // Marks the table built; then the lists' rules are added.
    void beginBuild();
    // Takes every enabled hiding rule with a procedural selector and domains, unless it applies
    // everywhere but on them, under each of its domains in lower case.
    void addRules(std::span<const FilterRule>);

    // The selectors for a host: those of the host itself, else of the nearest domain it lies in,
    // compared by whole labels ("a.example" covers "shop.a.example", not "xa.example" nor
    // "a.example.org"). Nothing when no entry covers it.
    const std::vector<std::string>* selectorsForHost(std::string_view host) const;

private:
    Table m_table;
    bool m_isBuilt { false };
};

} // namespace vu
