/*
 * Sorts the user's iCloud files into titled groups, judging by file name alone, and shows each
 * group as a section of deletable rows. classifyFile() gives every file a group title and a prio,
 * loadFiles() gathers the records into m_fileGroups and sorts them, and buildSections() draws from
 * that array without asking the manager. Rows therefore appear only after loadFiles() has run. A
 * delete goes straight to the manager and leaves the array as it is until the next load.
 */
#include "screens/settings/iCloudAllFilesController.h"

#include "ui/editors/LabelDescriptionCell.h"
#include "users/icloud/iCloudManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/DateText.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

    constexpr std::string_view kSharedTabsSuffix = ".VuredUvarazTabs";
    constexpr std::string_view kOtherProfilePrefix = "_$_";
    // The prios form bands that set the order of the groups: the administrator's files have 1 to
    // 31, other profiles 101 to 131, shared tabs 200 and legacy files 300. A content prio of 100
    // or more would break the separation.
    constexpr int kSharedTabsPrio = 200;
    constexpr int kOtherProfilePrio = 100;

    struct FileContent {
        std::string_view marker;
        std::string_view nameKey;
        int prio;
    };

    // Tested in this order; the first marker found in the file name tells what it holds.
    constexpr std::array<FileContent, 13> kFileContents { {
        { "MainSettings", "Settings", 10 },
        { "TextSizes", "TextSizes", 11 },
        { "DarkModes", "DarkModes", 12 },
        { "SearchEngines", "SearchEngines", 30 },
        { "Bookmarks", "Bookmarks", 1 },
        { "Quickstarter", "Quickstarter", 2 },
        { "WebFilters", "Filters", 20 },
        { "CookieFilters", "CookieFilters", 21 },
        { "ReadingList", "ReadingList", 3 },
        { "Modules", "Modules", 31 },
        { "CustomScripts", "CustomScripts", 13 },
        { "URLRewrites", "URLRewrites", 14 },
        { "UniversalLinks", "UniversalLinks", 15 },
    } };

    // The profile id of another profile's file: what lies between the prefix and the name's last
    // "_", or the whole rest.
    std::string_view profileId(std::string_view fileName)
    {
        // The name must start with the prefix, which the caller checks. "_$_ab_c_Bookmarks" gives
        // "ab_c": searching from the end keeps underscores inside the id.
        auto rest = fileName.substr(kOtherProfilePrefix.size());
        auto end = rest.rfind('_');
        return end == std::string_view::npos ? rest : rest.substr(0, end);
    }

    // A missing prio, or one that is no integer, sorts as 0.
    std::int64_t prioOf(const platform::Value& entry)
    {
        const auto& prio = entry["prio"];
        return prio.isInteger() ? prio.integerValue() : 0;
    }

    void sortByPrio(platform::Array& list)
    {
        // Stable, so entries of equal prio, such as all legacy files with 300, keep the order in
        // which the manager listed them.
        std::ranges::stable_sort(list, {}, prioOf);
    }

    std::string fileRecordText(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->string() ? *value->string() : std::string();
    }

    platform::Dictionary fileRecord(std::string name, std::string_view fileName, double date, int prio)
    {
        // The prio is widened to a 64-bit integer for the record; prioOf() takes anything but an
        // integer as 0.
        return { { "name", platform::Value(std::move(name)) }, { "file", platform::Value(fileName) },
            { "date", platform::Value(date) }, { "prio", platform::Value(std::int64_t(prio)) } };
    }

} // namespace

iCloudAllFilesController::iCloudAllFilesController(User* user)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
{
    setUser(user);
    setTitle(localizedString("iCloudAllFiles"));
    setSupportsSearch(true);
}

iCloudAllFilesController::Classification iCloudAllFilesController::classifyFile(
    std::string_view fileName, double modificationTime)
{
    // The suffix is tested before the markers because the rest is a device name, which may itself
    // contain a marker: "Modules.VuredUvarazTabs" is the tab file of the device "Modules".
    if (fileName.ends_with(kSharedTabsSuffix)) {
        auto device = fileName.substr(0, fileName.size() - kSharedTabsSuffix.size());
        return { localizedString("Tabs"), fileRecord(std::string(device), fileName, modificationTime, kSharedTabsPrio) };
    }
    auto content = std::ranges::find_if(
        kFileContents, [&](const FileContent& candidate) { return fileName.find(candidate.marker) != std::string_view::npos; });
    // A name without a marker counts as legacy even if it has the profile prefix, and is shown
    // under its raw file name.
    if (content == kFileContents.end())
        return { localizedString("LegacyFile"), fileRecord(std::string(fileName), fileName, modificationTime, kLegacyPrio) };
    auto name = localizedString(content->nameKey);
    // "_$_ab_Bookmarks" lands in the group of profile "ab" with prio 100 + 1 = 101.
    if (fileName.starts_with(kOtherProfilePrefix)) {
        return { localizedString("Profile") + ": " + std::string(profileId(fileName)),
            fileRecord(std::move(name), fileName, modificationTime, kOtherProfilePrio + content->prio) };
    }
    return { localizedString("Profile") + ": " + localizedString("Admin"),
        fileRecord(std::move(name), fileName, modificationTime, content->prio) };
}

void iCloudAllFilesController::loadFiles()
{
    // Cleared before the user is tested, so a screen without a user shows no groups left from an
    // earlier load.
    m_fileGroups.clear();
    if (!user())
        return;
    for (const auto& file : iCloudManager::forUser(*user()).cloudFiles()) {
        auto [title, record] = classifyFile(file.name, file.modificationTime);
        // The localized title is the key of a group: files with equal titles share one.
        auto group = std::ranges::find_if(m_fileGroups, [&](const platform::Value& candidate) {
            return fileRecordText(*candidate.dictionary(), "type") == title;
        });
        if (group == m_fileGroups.end()) {
            // Copied out before the record is moved into the list. The group keeps the prio of its
            // first listed file: a profile first met through its Bookmarks gets 101, one met
            // through MainSettings 110, and so comes later.
            auto prio = record.at("prio");
            m_fileGroups.emplace_back(platform::Dictionary { { "type", platform::Value(std::move(title)) },
                { "prio", std::move(prio) }, { "childs", platform::Array { platform::Value(std::move(record)) } } });
            continue;
        }
        group->dictionary()->at("childs").array()->emplace_back(std::move(record));
    }
    sortByPrio(m_fileGroups);
    for (auto& group : m_fileGroups)
        sortByPrio(*group.dictionary()->at("childs").array());
}

void iCloudAllFilesController::buildSections()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    for (const auto& groupValue : m_fileGroups) {
        const auto& group = *groupValue.dictionary();
        // Only legacy files carry this prio, so it identifies their group without comparing
        // translated titles.
        auto footer = prioOf(groupValue) == kLegacyPrio ? std::optional(localizedString("LegacyFileDescription"))
                                                        : std::nullopt;
        int section = addSection(fileRecordText(group, "type"), nullptr, std::move(footer));
        for (const auto& child : *group.at("childs").array()) {
            const auto& record = *child.dictionary();
            auto* file = platform::find(record, "file");
            // The file name is what a delete needs, so a record without one gets no row.
            if (!file || !file->string())
                continue;
            auto time = child["date"].realValue(0);
            auto cell = LabelDescriptionCell::make(
                fileRecordText(record, "name"), shortDateTimeText(platform::Date::fromTimeIntervalSinceReferenceDate(time)), 1);
            cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
            // The handler holds its own copy of the name, since a later load replaces the records,
            // and a weak reference, so that the row doesn't keep its screen alive.
            cell->setDeleteHandler([weak, fileName = *file->string()] {
                if (auto* screen = dynamic_cast<iCloudAllFilesController*>(weak.lock().get()))
                    screen->deleteFile(fileName);
            });
            addCell(std::move(cell), section);
        }
    }
}

void iCloudAllFilesController::deleteFile(const std::string& fileName)
{
    if (user())
        iCloudManager::forUser(*user()).deleteFile(fileName);
}

} // namespace vu
