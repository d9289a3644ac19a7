#pragma once

#include "extensions/shared/AppIntents.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vu::widgets {

// The widgets' buttons carry the app's two intents, under the app's own names, titles and
// parameters; the app performs them. Here an intent is only a value to hand over.
// Run here, either only makes sure the reader exists: the app does the work.
struct BookmarkAppIntent {
    static constexpr const AppIntentDescription& kDescription = vu::BookmarkAppIntent::kDescription;
    std::optional<std::string> bookmark;
    void perform() const;
    bool operator==(const BookmarkAppIntent&) const = default;
};

struct ShortcutAppIntent {
    static constexpr const AppIntentDescription& kDescription = vu::ShortcutAppIntent::kDescription;
    std::optional<std::string> shortcut;
    void perform() const;
    bool operator==(const ShortcutAppIntent&) const = default;
};

using WidgetIntent = std::variant<BookmarkAppIntent, ShortcutAppIntent>;

// The app's action that performs the intent, and its text parameter (empty when none is set).
std::string actionName(const WidgetIntent&);
std::string actionParameter(const WidgetIntent&);

// What a tap on a widget's button does with its intent: the host sends it to the app.
using IntentHandler = std::function<void(const WidgetIntent&)>;

} // namespace vu::widgets
