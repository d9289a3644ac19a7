/*
 * Answers how a symbol name is to be drawn: by a theme icon looked up in a property list, as a
 * labelled square, or as a diagonal arrow. The three lookups are independent, and each returns
 * nothing for a name outside its own set.
 */
#include "platform/ui/SymbolTable.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>

namespace platform {

namespace {

// Symbol name to icon-theme name, read once from the resources.
const Dictionary& symbolTable()
{
    // The static is filled on the first call and kept. A missing or unreadable file leaves an
    // empty table, so later lookups find nothing and the file is not tried again.
    static const Dictionary table = [] {
        auto path = Bundle::main().pathForResource("SymbolIcons", "plist");
        if (!path)
            return Dictionary {};
        auto value = readPropertyListFile(*path);
        if (!value || !value->dictionary())
            return Dictionary {};
        return *value->dictionary();
    }();
    return table;
}

} // namespace

std::optional<std::string> symbolIconName(std::string_view symbolName)
{
    auto* icon = find(symbolTable(), symbolName);
    if (!icon || !icon->string())
        return std::nullopt;
    return *icon->string();
}

std::optional<std::string> squareSymbolLabel(std::string_view symbolName)
{
    // The plain name has no dot and would fail the suffix test below. Its empty label means a
    // square without text, unlike nullopt.
    if (symbolName == "square")
        return std::string();
    constexpr std::string_view suffix = ".square";
    if (!symbolName.ends_with(suffix))
        return std::nullopt;
    auto label = symbolName.substr(0, symbolName.size() - suffix.size());
    if (label == "dot")
        return std::string("•");
    // "12.square" passes and "123.square" does not. The empty test is needed because all_of is
    // true for no characters, which would let ".square" through.
    bool isCount = !label.empty() && label.size() <= 2 && std::ranges::all_of(label, [](char c) { return c >= '0' && c <= '9'; });
    bool isLetter = label.size() == 1 && label[0] >= 'a' && label[0] <= 'z';
    if (!isCount && !isLetter)
        return std::nullopt;
    return std::string(label);
}

std::optional<SymbolCorner> cornerArrowSymbol(std::string_view symbolName)
{
    if (symbolName == "arrow.up.left")
        return SymbolCorner::UpLeft;
    if (symbolName == "arrow.up.right")
        return SymbolCorner::UpRight;
    if (symbolName == "arrow.down.left")
        return SymbolCorner::DownLeft;
    if (symbolName == "arrow.down.right")
        return SymbolCorner::DownRight;
    return std::nullopt;
}

} // namespace platform
