// The evaluation of the user's download rules for one finished download.

#include "models/downloads/DownloadManager.h"

#include "commands/DropboxAuthorization.h"
#include "models/downloads/Download.h"
#include "users/WebDAVAccount.h"
#include "platform/foundation/FileSystem.h"
#include "foundation/storage/FileHelpers.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    // The dictionaries of a list entry; none unless every element is one.
    std::vector<const platform::Dictionary*> ruleRecords(const platform::Dictionary& rule, std::string_view key)
    {
        // The pointers lead into the rule's own values, so they may be used only while that rule
        // lives unchanged; the callers walk them at once and keep none.
        std::vector<const platform::Dictionary*> records;
        const auto* list = platform::find(rule, key);
        if (!list || !list->array())
            return records;
        for (const auto& element : *list->array()) {
            if (!element.dictionary())
                return {};
            records.push_back(element.dictionary());
        }
        return records;
    }

    // What "url" and "extension" test: the address, else the URL of the stored file.
    platform::URL ruleSubjectURL(const Download& entry)
    {
        // An entry without an address still has an extension to test: one stored at "/d/a.pdf"
        // gives "pdf", and one without a path is judged by its name.
        if (entry.url())
            return *entry.url();
        auto path = entry.filePath();
        return platform::URL::fileURLWithPath(path ? path->string() : entry.name());
    }

    // Tests one condition by its key, passing the stored operator on as text. A missing field
    // reads as empty text, and no text or number comparison holds for an empty operator.
    bool conditionHolds(const platform::Dictionary& condition, Download& entry)
    {
        auto key = stringValueForKey("key", condition, "");
        auto ruleOperator = stringValueForKey("operator", condition, "");
        auto value = stringValueForKey("value", condition, "");
        if (key == "url")
            return compareRuleText(ruleSubjectURL(entry).absoluteString(), value, ruleOperator);
        if (key == "extension")
            return compareRuleText(ruleSubjectURL(entry).pathExtension(), value, ruleOperator);
        if (key == "name")
            return compareRuleText(entry.name(), value, ruleOperator);
        // A download without a MIME type is tested as "-", so a rule can look for exactly that.
        if (key == "mime")
            return compareRuleText(entry.mime().value_or("-"), value, ruleOperator);
        if (key == "size")
            return compareRuleNumber(entry.fileAttributes().size, ruleNumberValue(value), ruleOperator);
        // The cast drops the fraction of a second, so a file changed at 100.9 is compared as 100
        // and "=" can hold for a whole number of seconds.
        if (key == "date") {
            auto seconds = static_cast<std::int64_t>(entry.fileAttributes().modified.timeIntervalSinceReferenceDate());
            return compareRuleNumber(seconds, ruleNumberValue(value), ruleOperator);
        }
        // Tests only whether the server suggested a name, not what it was: "=" holds when there is
        // one, any other operator when there is none. The condition's value is not read.
        if (key == "serverFileName")
            return entry.serverSuggestedFilename().has_value() == (ruleOperator == "=");
        // A condition with an unknown key fails, so a rule that needs all its conditions does not
        // match because of it.
        return false;
    }

    bool ruleMatches(const platform::Dictionary& rule, Download& entry)
    {
        auto conditions = ruleRecords(rule, "rules");
        // A rule without conditions applies to every finished download.
        if (conditions.empty())
            return true;
        bool matchOne = boolValueForKey("matchOne", rule, false);
        // Counts the conditions that hold when all are needed: with two of three holding, 2 is not
        // 3 and the rule fails. With "matchOne" the first that holds settles it, so the end of the
        // loop is reached only when none did.
        std::size_t holding = 0;
        for (const auto* condition : conditions) {
            if (!conditionHolds(*condition, entry))
                continue;
            if (matchOne)
                return true;
            ++holding;
        }
        return !matchOne && holding == conditions.size();
    }

    bool isDropboxReady(User& user)
    {
        auto* dropbox = DropboxAuthorization::current();
        return dropbox && dropbox->isAuthorized(user);
    }

    // Plans the actions of a matching rule, and applies those that take effect at once.
    void addRuleActions(const platform::Dictionary& rule, Download& entry, User& user, RuleActionState& plan)
    {
        // Actions are taken in their stored order, and each one only adds to the plan: no action
        // clears a flag that an earlier action or rule has set. An unknown key is passed over.
        for (const auto* action : ruleRecords(rule, "actions")) {
            auto key = stringValueForKey("key", *action, "");
            bool confirmation = boolValueForKey("confirmation", *action, false);
            bool deleteWhenFinished = boolValueForKey("deleteWhenFinished", *action, false);
            // Shared by the three services. One that is not ready adds no upload and sets
            // "keepFile" instead, and its wish to delete the file is dropped with it, so a file is
            // not removed for an upload that was not planned.
            auto planService = [&](bool isReady) {
                if (!isReady) {
                    plan.keepFile = true;
                    return;
                }
                plan.services.push_back({ confirmation, key });
                plan.deleteWhenFinished |= deleteWhenFinished;
            };
            // A move needs a folder name in text. It does not read "deleteWhenFinished", which
            // counts only for services and exports.
            if (key == "move") {
                const auto* destination = platform::find(*action, "destination");
                if (destination && destination->string())
                    plan.moves.push_back({ confirmation, *destination->string() });
                else
                    plan.keepFile = true;
            } else if (key == "album") {
                planService(true);
            } else if (key == "dropbox") {
                planService(isDropboxReady(user));
            } else if (key == "webdav") {
                planService(user.webdavAccount().isConfigured());
            } else if (key == "export") {
                // The folder is stored as bookmark data, which may no longer resolve. Only a
                // resolved folder is planned and may ask for deletion; otherwise the file has to
                // stay.
                const auto* bookmark = platform::find(*action, "destinationData");
                auto folder
                    = bookmark && bookmark->data() ? platform::resolveBookmarkData(*bookmark->data()) : std::nullopt;
                if (folder) {
                    plan.exports.push_back({ confirmation, *folder });
                    plan.deleteWhenFinished |= deleteWhenFinished;
                } else {
                    plan.keepFile = true;
                }
            } else if (key == "filename") {
                plan.rename = true;
            } else if (key == "backup") {
                // Takes effect here and not through the plan, so it stays done whatever becomes of
                // the planned actions. An entry without a file path is skipped, and a missing
                // "value" counts as false.
                if (auto path = entry.filePath())
                    setExcludedFromBackup(*path, boolValueForKey("value", *action, false));
            } else if (key == "label") {
                // Also applied at once, so the last matching label action wins. A colour that is
                // missing or no number sets label 0.
                entry.setLabel(ruleNumberValue(stringValueForKey("color", *action, "")));
            }
        }
    }

} // namespace

// Returns nothing when the user may not use rules, which differs from an empty plan: that one
// means rules were allowed but asked for nothing later. Calling this is not free of effects, since
// labels and backup flags are set on the way.
std::optional<RuleActionState> DownloadManager::evaluateDownloadRules(Download& entry)
{
    if (!m_user.canUseDownloadRules())
        return std::nullopt;
    RuleActionState plan;
    // Matching does not stop at the first rule: all matching rules add to one plan, so the order
    // of the rules is the order of the work.
    for (const auto& rule : m_user.settings().downloadsSmartFolderRules()) {
        if (ruleMatches(rule, entry))
            addRuleActions(rule, entry, m_user, plan);
    }
    return plan;
}

void DownloadManager::applyDownloadRules(Download& entry)
{
    // The plan moves into shared ownership, and the entry is passed as a shared pointer to itself,
    // so the entry must already be owned by one when this is called.
    if (auto plan = evaluateDownloadRules(entry))
        runRuleActions(std::make_shared<RuleActionState>(std::move(*plan)), entry.shared_from_this());
}

} // namespace vu
