#pragma once

#include "models/loading/WebStorage.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace vu {

// The website data of one kind ("Cookies", "WebCaches", or local storage for any other key) that
// the user's store holds: a small settings panel above, one row per record below. Single
// records, the records a search finds, or all of them are deleted (all spares the cookies of
// kept domains); a cookie's row turns its domain into a cookie filter rule.
class WebStorageViewController final : public TableViewController {
public:
    using FinishedHandler = std::function<void()>;
    // What a row shows of a record: title, detail, expiry and whether it is a cookie.
    struct RecordDescription {
        std::string title;
        std::string detail;
        std::optional<platform::Date> date;
        bool isCookie { false };
    };

    static std::shared_ptr<WebStorageViewController> make(User*, std::optional<std::string> sessionId,
        std::optional<std::string> key, std::optional<std::string> panelId, FinishedHandler);
    // Lets settings rows open the screen by the name "WebStorageViewController".
    static void registerScreen();

    WebStorageViewController();

    const std::optional<std::string>& key() const { return m_key; }
    const WebStorage::DataRecords& records() const { return m_records; }
    std::size_t recordCount() const { return m_records.cookies.size() + m_records.records.size(); }

    void loadRecords();
    void deleteRecord(std::size_t position);
    void deleteAll();
    RecordDescription describeRecord(std::size_t position) const;
    // The cookie at the position becomes a blocking rule of the first collection, opened for editing.
    void filterCookie(std::size_t position);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

protected:
    void buildSections() override;
    bool matchesSearch(std::string_view text, IndexPath stored, TableViewCell*) override;

private:
    bool showsCookies() const { return m_key && *m_key == WebStorage::kCookiesKind; }
    WebStorage* storage() const;
    void removeRecords(WebStorage::DataRecords, bool explicitly);
    void addPanelRow(const platform::Dictionary& item, int section);
    void addRecordRows();
    void deleteAllConfirmed();

    FinishedHandler m_finishedHandler;
    std::optional<std::string> m_panelId;
    std::optional<std::string> m_key;
    std::optional<std::string> m_sessionId;
    platform::Array m_sections;
    WebStorage::DataRecords m_records;
};

} // namespace vu
