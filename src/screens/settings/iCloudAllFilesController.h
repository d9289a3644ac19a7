#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <string>
#include <string_view>

namespace vu {

// Every document the browser keeps in its iCloud Drive container, as the user's iCloud manager
// last listed them: grouped by profile (the administrator's first), then the devices' shared
// tabs, then files no current version writes; each with a readable name and its modification
// date. A row can be deleted; no file is ever opened.
class iCloudAllFilesController : public TableViewController {
public:
    // Where a file goes: its group's title and the record {"name", "file", "date", "prio"}.
    struct Classification {
        std::string groupTitle;
        platform::Dictionary record;
    };

    static constexpr int kLegacyPrio = 300;

    explicit iCloudAllFilesController(User*);

    // Groups {"type", "prio", "childs"} in the order shown.
    const platform::Array& fileGroups() const { return m_fileGroups; }

    // Reads the manager's list again into the groups.
    virtual void loadFiles();
    static Classification classifyFile(std::string_view fileName, double modificationTime);
    void deleteFile(const std::string& fileName);

protected:
    void buildSections() override;

private:
    platform::Array m_fileGroups;
};

} // namespace vu
