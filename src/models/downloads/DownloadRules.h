#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// What the user's download rules plan for one finished download, after the labels and backup
// flags they set at once: moves into folders of the downloads root, copies into folders outside
// the app, uploads to a service ("album", "dropbox", "webdav"), a new name to ask for, and the
// deletion of the file at the end. Each list keeps the order of the rules and of their actions.
struct RuleActionState {
    struct Move {
        bool needsConfirmation { false };
        std::string folderName;
        bool operator==(const Move&) const = default;
    };
    struct Export {
        bool needsConfirmation { false };
        std::filesystem::path folderURL;
        bool operator==(const Export&) const = default;
    };
    struct Service {
        bool needsConfirmation { false };
        std::string key;
        bool operator==(const Service&) const = default;
    };

    std::vector<Move> moves;
    std::vector<Export> exports;
    std::vector<Service> services;
    // Some matching rule asks for a new file name.
    bool rename { false };
    // Some planned upload or export asks that the file goes once it is done.
    bool deleteWhenFinished { false };
    // Something could not be done: the file must then stay, whatever else asked.
    bool keepFile { false };

    bool operator==(const RuleActionState&) const = default;
};

// The text operators of a condition: "=", "prefix" and "suffix" compare exactly, "match" is a
// wildcard pattern of the whole subject and "contains" a part of it, both ignoring the case of
// letters; each has its negation with a leading "!". Any other operator never holds.
bool compareRuleText(std::string_view subject, std::string_view value, std::string_view ruleOperator);
// The number operators of the "size" (bytes) and "date" (seconds since 2001) conditions: "=",
// "!=", "<", ">", "sinceDate" and "lastXDays" (both at or after), "beforeDate". Any other
// operator never holds.
bool compareRuleNumber(std::int64_t subject, std::int64_t value, std::string_view ruleOperator);
// A condition's value as a number: an optional sign and decimal digits, else 0.
std::int64_t ruleNumberValue(std::string_view);

} // namespace vu
