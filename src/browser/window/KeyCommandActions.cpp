/*
 * Turns a key command's property list into a typed action by testing its kind: integer first, then
 * text, then dictionary.
 */
#include "browser/window/KeyCommandActions.h"

namespace vu {

std::optional<KeyCommandAction> keyCommandAction(const platform::Value& propertyList)
{
    if (propertyList.isInteger()) {
        if (auto command = ToolbarItemType::fromRawValue(propertyList.integerValue()))
            return CommandKey { *command };
        return std::nullopt;
    }
    if (auto* key = propertyList.string())
        return AccessKey { *key };
    // Both fields are checked for their kind before they are read, so a dictionary with a textual
    // "type" or a numeric "param" yields nothing.
    if (!propertyList.isDictionary() || !propertyList["type"].isInteger() || !propertyList["param"].isString())
        return std::nullopt;
    auto command = ToolbarItemType::fromRawValue(propertyList["type"].integerValue());
    if (!command)
        return std::nullopt;
    // Only a mark for whoever runs the action; the parameter itself is stored unexpanded.
    bool expands = *command == ToolbarItemType::openWebSite || *command == ToolbarItemType::openModule
        || *command == ToolbarItemType::openInApp;
    return CommandWithParameterKey { *command, std::string(propertyList["param"].stringValue()), expands };
}

} // namespace vu
