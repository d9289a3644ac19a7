#include "platform/ui/SymbolTable.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

// Symbol name to icon-theme name, read once from the resources.
const Dictionary& symbolTable()
{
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

} // namespace platform
