// Smart folders: folders whose children are collected from the rest of the tree by rules.

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/BookmarkTree.h"
#include "models/bookmarks/Bookmarks.h"
#include "foundation/rules/DictionaryValues.h"
#include "foundation/text/WildcardMatch.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UnicodeText.h"
#include "users/DictionaryReaders.h"

#include <algorithm>

namespace vu {

namespace {

    // Fills a smart folder with the nodes of the tree that satisfy its stored rules.
    // updateSmartFolder reads the rules record, turns each of its checks into a SmartFolderCheck,
    // and hands them to a SmartFolderCollector that walks the tree from the root. The collector
    // joins the checks by AND or OR and stops at the folder's maximum count. The result is
    // compared with the children already stored, and only a difference is written back, with the
    // iCloud export lock held during the write.
    constexpr double kSecondsPerDay = 86400;

    // Canonically equivalent texts compare equal once both are composed.
    std::string canonicalText(std::string_view text)
    {
        return platform::isASCII(text) ? std::string(text) : platform::normalizedNFC(text);
    }

    // One check of a rules record, read once for the whole walk.
    class SmartFolderCheck {
    public:
        // A record without a text key and operator stays invalid and passes no node. Under AND
        // that empties the whole folder; under OR the other checks still decide.
        explicit SmartFolderCheck(const platform::Dictionary& check, double now)
            : m_now(now)
        {
            auto* key = platform::find(check, "key");
            auto* op = platform::find(check, "operator");
            if (!key || !key->isString() || !op || !op->isString())
                return;
            m_key = *key->string();
            m_operator = *op->string();
            m_isValid = true;
            // An absent value is kept apart from an empty one, because passesText answers them
            // differently: "!=" without a value passes every field, while "!=" with an empty value
            // passes only non-empty fields. A value that is not a string counts as absent.
            if (auto* value = platform::find(check, "value"); value && value->isString())
                m_value = canonicalText(*value->string());
            // Both numeric readings are made up front, whatever the key is. Text that is not a
            // number gives 0, so a label check with "=" then matches the nodes whose label is 0.
            m_label = integerFromText(m_value.value_or("")).value_or(0);
            m_number = numberFromText(m_value.value_or("")).value_or(0);
        }

        bool passes(const platform::Dictionary& node) const
        {
            if (!m_isValid)
                return false;
            bool isFolder = hasChilds(node);
            // Any operator other than "=" negates, here and for labels.
            if (m_key == "folder")
                return m_operator == "=" ? isFolder : !isFolder;
            if (m_key == "label")
                return m_operator == "=" ? bookmarkLabel(node) == m_label : bookmarkLabel(node) != m_label;
            // Folders fail date checks whatever the operator, and so does the url check below. A
            // bookmark without a date counts as dated 0, older than any positive limit.
            if (m_key == "creation" || m_key == "date")
                return !isFolder && passesDate(dictionaryDouble("date", node, 0));
            if (m_key == "url")
                return !isFolder && passesText(canonicalText(nodeText(node, "url")));
            if (m_key == "title")
                return passesText(canonicalText(nodeText(node, "title")));
            return false;
        }

    private:
        // Dates and m_now are seconds on the same scale, while the day operators count m_number in
        // days. With m_now 1000000 and 7 days the limit is 1000000 - 604800 = 395200: a date of
        // exactly 395200 passes "lastXDays", and 395199 passes the fallback, which takes every
        // other operator.
        bool passesDate(double date) const
        {
            if (m_operator == "sinceDate")
                return date >= m_number;
            if (m_operator == "beforeDate")
                return date < m_number;
            if (m_operator == "lastXDays")
                return date >= m_now - m_number * kSecondsPerDay;
            return date < m_now - m_number * kSecondsPerDay;
        }

        bool passesText(const std::string& field) const
        {
            const auto& op = m_operator;
            // Without a value, these operators pass every field and the rest, "!prefix" and
            // "!suffix" included, pass none.
            if (!m_value) {
                return op == "!=" || op == "prefix" || op == "suffix" || op == "!match" || op == "!contains";
            }
            const auto& value = *m_value;
            if (op == "=")
                return field == value;
            if (op == "!=")
                return field != value;
            if (op == "prefix")
                return field.starts_with(value);
            if (op == "!prefix")
                return !field.starts_with(value);
            if (op == "suffix")
                return field.ends_with(value);
            if (op == "!suffix")
                return !field.ends_with(value);
            if (op == "match")
                return wildcardMatch(field, value);
            if (op == "!match")
                return !wildcardMatch(field, value);
            // Searching for an empty text succeeds at position 0 in every field, so the empty
            // value is ruled out here and accepted in "!contains" to keep the two exact opposites.
            if (op == "contains")
                return !value.empty() && field.find(value) != std::string::npos;
            if (op == "!contains")
                return value.empty() || field.find(value) == std::string::npos;
            return false;
        }

        double m_now { 0 };
        bool m_isValid { false };
        std::string m_key;
        std::string m_operator;
        std::optional<std::string> m_value;
        std::int64_t m_label { 0 };
        double m_number { 0 };
    };

    class SmartFolderCollector {
    public:
        // maxCount must be above 0: walk lowers it before comparing it with 0, so a start at 0
        // would go to -1 and never stop the walk.
        SmartFolderCollector(std::vector<SmartFolderCheck> checks, bool isAnd, std::int64_t maxCount)
            : m_checks(std::move(checks))
            , m_isAnd(isAnd)
            , m_remaining(maxCount)
        {
        }

        // Collects from the folder's children; false once the count is reached.
        bool walk(const platform::Dictionary& folder)
        {
            auto* childs = childsOf(folder);
            if (!childs)
                return true;
            for (const auto& element : *childs) {
                const auto& node = *element.dictionary();
                // Smart folders are skipped with all they hold. Their children are collected from
                // elsewhere and would turn up twice, and the folder being refreshed could collect
                // its own old result.
                if (isSeparator(node) || isSmartFolder(node))
                    continue;
                if (passes(node)) {
                    m_result.emplace_back(node);
                    // With a maximum of 2, the second match brings the count to 0 and ends the
                    // walk.
                    if (--m_remaining == 0)
                        return false;
                }
                // A folder that passed is still entered, so a match inside it is also listed on
                // its own, after the folder. The false is handed up through every level, ending
                // the whole walk.
                if (hasChilds(node) && !walk(node))
                    return false;
            }
            return true;
        }

        platform::Array takeResult() { return std::move(m_result); }

    private:
        bool passes(const platform::Dictionary& node) const
        {
            // With an empty list of checks, AND passes every node and OR passes none.
            if (m_isAnd)
                return std::ranges::all_of(m_checks, [&](const auto& check) { return check.passes(node); });
            return std::ranges::any_of(m_checks, [&](const auto& check) { return check.passes(node); });
        }

        std::vector<SmartFolderCheck> m_checks;
        bool m_isAnd { false };
        std::int64_t m_remaining { 0 };
        platform::Array m_result;
    };

} // namespace

// Returns false when there is no tree, no such node or no rules dictionary. Rules without a usable
// count or checks return true and leave the stored children as they are.
bool Bookmarks::updateSmartFolder(const std::optional<std::string>& id)
{
    auto* start = root();
    if (!start)
        return false;
    auto found = locateNode(*start, id ? *id : rootId());
    if (!found.node)
        return false;
    auto* rulesValue = platform::find(*found.node, "rules");
    auto* rules = rulesValue ? rulesValue->dictionary() : nullptr;
    if (!rules)
        return false;
    auto* maxCount = platform::find(*rules, "maxCount");
    if (!maxCount || !maxCount->isInteger() || maxCount->integerValue() <= 0)
        return true;
    auto* checksValue = platform::find(*rules, "checks");
    if (!checksValue || !isRecords(*checksValue))
        return true;
    // A missing or non-boolean "AND" means that one passing check is enough.
    auto* andValue = platform::find(*rules, "AND");
    bool isAnd = andValue && andValue->isBoolean() && andValue->boolValue();

    // The time is read once, so all checks measure days from the same moment.
    double now = platform::Date::now().timeIntervalSinceReferenceDate();
    std::vector<SmartFolderCheck> checks;
    for (const auto& check : *checksValue->array())
        checks.emplace_back(*check.dictionary(), now);
    SmartFolderCollector collector(std::move(checks), isAnd, maxCount->integerValue());
    collector.walk(*start);
    auto collected = collector.takeResult();

    // Opening the folder refreshes it: an unchanged result writes nothing and backs nothing up.
    auto* current = platform::find(*found.node, "childs");
    // The order counts in this comparison: the same nodes in another order are written again.
    if (current && *current == platform::Value(collected))
        return true;
    // The ids are taken before the tree is opened for writing, and the folder is then looked up
    // again by id in the writable tree.
    auto folderId = std::string(nodeText(*found.node, "id"));
    auto parentId = found.parent ? std::optional<std::string>(nodeText(*found.parent, "id")) : std::nullopt;
    // The earlier state is put back at the end, so a lock the caller already held stays held.
    bool wasLocked = iCloudExportLock();
    setICloudExportLock(true);
    if (found.parent) {
        auto* folder = mutableFolder(parentId);
        auto& childs = *mutableChildsOf(*folder);
        if (auto position = indexOfItemWithId(childs, folderId))
            childs[static_cast<std::size_t>(*position)].dictionary()->insert_or_assign(
                "childs", platform::Value(std::move(collected)));
    } else
        mutableRoot()->insert_or_assign("childs", platform::Value(std::move(collected)));
    requestSave(false);
    noteFolderChanged(std::nullopt);
    setICloudExportLock(wasLocked);
    return true;
}

} // namespace vu
