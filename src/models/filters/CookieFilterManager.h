#pragma once

#include "models/filters/CookieDomainIndex.h"
#include "models/filters/CookieRuleSource.h"
#include "foundation/collections/iCloudSyncProtocol.h"
#include "models/loading/CookieFilters.h"
#include "platform/foundation/Value.h"
#include "users/UserOwnedStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Timer;
}

namespace vu {

class User;

// The user's cookie filters: groups ("collections") of per-domain rules in "cookieFilters.plist",
// and the decisions made from them and the setting "cookieAccept": which cookies the cleaner of
// the website data deletes, which survive a deletion of all cookies, and the collection of rules
// the web engine enforces while pages load. Every change is written at once and renews the
// filters' change stamp; the iCloud copy follows 4 s after the first change of a burst.
class CookieFilterManager final : public UserOwnedStore,
                                  public CookieRuleSource,
                                  public CookieFilters,
                                  public iCloudSyncProtocol {
public:
    static constexpr std::string_view kFileName = "cookieFilters.plist";
    static constexpr std::string_view kICloudFileName = "CookieFilters.plist";
    static constexpr std::string_view kDefaultsResourceName = "CookieFilters";
    static constexpr double kICloudExportDelay = 4.0;

    // The general policy of "cookieAccept".
    enum class Policy { acceptAll = 0, blockAll = 1, blockThirdParty = 2 };
    // What a rule's "type" does.
    enum class RuleType { off = 0, block = 1, accept = 2, acceptKeep = 3 };

    // Loads at once; without a folder the filters live in memory only.
    CookieFilterManager(User&, std::optional<std::filesystem::path> userFolder);
    ~CookieFilterManager() override;
    CookieFilterManager(const CookieFilterManager&) = delete;
    CookieFilterManager& operator=(const CookieFilterManager&) = delete;

    // Makes the user's cookie filters the answer of the filter engine and of the website data.
    static void install();

    const platform::Array& cookieCollections() const { return m_cookieCollections; }
    // Whole collections are removed and moved by the collection view, which saves afterwards.
    platform::Array& mutableCookieCollections() { return m_cookieCollections; }
    Policy policy() const;

    // Files.
    std::optional<std::filesystem::path> fileURL() const;
    std::optional<std::filesystem::path> defaultsFileURL() const;
    void restoreDefaults();
    void saveDefaults();
    void loadCollections();
    void saveCollections();
    void writeModificationDate();

    // Collections and rules. Indexes out of range are ignored; a change saves.
    int cookieRuleCount() const override;
    std::optional<platform::Dictionary> cookieFilterGroup(int index) const;
    void replaceCookieFilterGroup(int index, platform::Dictionary collection);
    void setCookieFilterGroupEnabled(int index, bool all, bool on);
    void addCookieFilterGroup(std::string title);
    void addCookieFilter(std::string domain, int collection);
    void appendCookieFilter(platform::Dictionary rule, int collection);
    int cookieFilterCount(int collection) const;
    void removeCookieFilter(int index, int collection);
    void moveCookieFilter(int collection, int from, int to);
    std::optional<platform::Dictionary> cookieFilter(int index, int collection) const;
    void replaceCookieFilter(platform::Dictionary rule, int index, int collection);
    void setCookieFilterEnabled(int index, bool all, int collection, bool on);

    // Decisions.
    bool blocksCookiesForDomain(std::string_view domain) const override;
    std::optional<std::vector<std::string>> keptCookieDomains() const override;
    std::optional<platform::Dictionary> cookieRuleCollection() override;
    std::string ruleListHash() override;
    // New stamp, the engine's cookie rule list compiled again, the cleaner started or stopped.
    void markChanged();

    // Import of collections in the current or the older format; false (and nothing changed) for
    // data that is no array of collections.
    bool importCookieFilters(const platform::Data*, bool merge);

    // The user's store.
    void flushStore() override { }
    iCloudSyncProtocol* syncedStore() override { return this; }

    // iCloud.
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }
    std::optional<platform::Data> exportData() const override;
    void importFromICloud(const platform::Data&, double modificationTime, bool merge) override;
    double lastModification() const override { return m_lastModification; }
    void setLastModification(double) override;
    std::optional<std::vector<std::string>> iCloudFilesToImport(const std::vector<std::string>&) override
    {
        return std::nullopt;
    }
    void importICloudFile(std::string_view, const platform::Data&) override { }
    void exportToICloud();
    bool hasPendingExport() const { return m_saveCloudTimer != nullptr; }

    // The engine's form of a rule's domain pattern for "if-domain": "*.a.example" becomes
    // "*a.example" (the engine reads a leading "*" as the domain and its sub-domains), a plain
    // host stays; nothing for a pattern the engine cannot express.
    static std::optional<std::string> engineDomain(std::string_view pattern);

private:
    platform::Array* rulesOf(int collection);
    const platform::Array* rulesOf(int collection) const;
    void rulesDidChange();
    const CookieDomainIndex& domainIndex() const;

    User& m_user;
    std::optional<std::filesystem::path> m_userFolder;
    double m_lastModification { 1.0 };
    platform::Array m_cookieCollections;
    std::string m_hashValue;
    bool m_iCloudExportLock { false };
    std::unique_ptr<platform::Timer> m_saveCloudTimer;
    platform::Dictionary m_blockAllCookiesCollection;
    platform::Dictionary m_block3rdCookiesCollection;
    platform::Dictionary m_customCookiesCollection;
    // The counting rules of the cleaner's policy, by domain suffix; rebuilt after a change.
    mutable std::optional<CookieDomainIndex> m_domainIndex;
    mutable bool m_indexBlocksAll { false };
    std::shared_ptr<CookieFilterManager*> m_anchor;
};

// The interface text of a rule's type.
std::string cookieFilterTypeTitle(const platform::Dictionary& rule);

} // namespace vu
