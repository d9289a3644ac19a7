#pragma once

#include "models/bookmarks/BookmarksTestSupport.h"
#include "models/bookmarks/ReadingList.h"
#include "foundation/net/support/CannedHTTPServer.h"
#include "support/RunUntil.h"
#include "users/Settings.h"
#include "users/User.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace vu::test {

// A read-later service on loopback: each request path answers with the reply set for it (404 when
// none), and every request is recorded.
class FakeReadLaterService {
public:
    FakeReadLaterService()
        : m_server([this](const ReceivedRequest& request) -> std::optional<std::string> {
            {
                // The server answers one request at a time, so this one is the last recorded.
                std::unique_lock held(m_holdLock);
                auto index = m_server.requests().size() - 1;
                m_released.wait(held, [&] { return !m_isHolding || index < m_holdFrom; });
            }
            std::lock_guard lock(m_lock);
            auto path = request.target.substr(0, request.target.find('?'));
            auto answer = m_answers.find(path);
            if (answer != m_answers.end())
                return answer->second(request);
            return CannedHTTPServer::response(404, "");
        })
    {
    }

    ~FakeReadLaterService() { release(); }

    // Replies to the requests that come from now on wait (recorded, unanswered) until released, so a
    // test can move the clock first. A request recorded before still gets its reply: holding it would
    // stall the server behind it.
    void hold()
    {
        std::lock_guard lock(m_holdLock);
        m_isHolding = true;
        m_holdFrom = m_server.requests().size();
    }
    void release()
    {
        {
            std::lock_guard lock(m_holdLock);
            m_isHolding = false;
        }
        m_released.notify_all();
    }

    std::string origin() const { return m_server.url(""); }
    void answer(std::string path, int status, std::string body, std::string contentType = "application/json")
    {
        answer(std::move(path), [=](const ReceivedRequest&) {
            return CannedHTTPServer::response(status, body, { { "Content-Type", contentType } });
        });
    }
    void answer(std::string path, std::function<std::string(const ReceivedRequest&)> responder)
    {
        std::lock_guard lock(m_lock);
        m_answers.insert_or_assign(std::move(path), std::move(responder));
    }
    std::vector<ReceivedRequest> requests() const { return m_server.requests(); }
    // The requests of that path, in order.
    std::vector<ReceivedRequest> requests(std::string_view path) const
    {
        std::vector<ReceivedRequest> matching;
        for (auto& request : m_server.requests()) {
            if (request.target.substr(0, request.target.find('?')) == path)
                matching.push_back(std::move(request));
        }
        return matching;
    }
    bool waitForRequests(std::size_t count) const
    {
        return runUntil([&] { return m_server.requests().size() >= count; });
    }

private:
    std::mutex m_holdLock;
    std::condition_variable m_released;
    bool m_isHolding { false };
    std::size_t m_holdFrom { 0 };
    mutable std::mutex m_lock;
    std::map<std::string, std::function<std::string(const ReceivedRequest&)>, std::less<>> m_answers;
    CannedHTTPServer m_server;
};

// A user (the administrator unless asked otherwise) with a reading list and a fake service.
class ReadLaterTest : public BookmarksTest {
protected:
    User& admin()
    {
        if (!m_admin)
            m_admin = std::make_unique<User>("admin", true, UserType::admin, "Admin");
        return *m_admin;
    }
    ReadingList& list() { return admin().readingList(); }
    void addEntry(platform::Dictionary record, ReadingList::Folder folder)
    {
        list().insertItem(std::move(record), folder, 0, true);
    }
    // {"url", "id", "title"} and "service" when given.
    static platform::Dictionary entry(
        std::string id, std::string url, std::optional<std::string> service = std::nullopt)
    {
        platform::Dictionary record { { "id", platform::Value(std::move(id)) },
            { "url", platform::Value(std::move(url)) }, { "title", platform::Value("Local") } };
        if (service)
            record.emplace("service", platform::Value(*service));
        return record;
    }
    std::optional<platform::Dictionary> find(std::string_view url)
    {
        auto position = list().findItem(std::string(url), std::nullopt);
        if (!position)
            return std::nullopt;
        return list().itemAt(position->index, position->folder);
    }
    std::optional<ReadingList::Folder> folderOf(std::string_view url)
    {
        auto position = list().findItem(std::string(url), std::nullopt);
        return position ? std::optional(position->folder) : std::nullopt;
    }
    // Both folders' entries as "url" lists.
    std::pair<std::vector<std::string>, std::vector<std::string>> urls()
    {
        std::pair<std::vector<std::string>, std::vector<std::string>> both;
        for (int index = 0; index < list().itemCount(ReadingList::Folder::unread); ++index)
            both.first.emplace_back((*list().itemAt(index, ReadingList::Folder::unread))["url"].stringValue());
        for (int index = 0; index < list().itemCount(ReadingList::Folder::read); ++index)
            both.second.emplace_back((*list().itemAt(index, ReadingList::Folder::read))["url"].stringValue());
        return both;
    }
    double storedDate(std::string_view key) { return admin().settings().valueForKey(key).realValue(); }

    ~ReadLaterTest() override { m_admin.reset(); }

    FakeReadLaterService m_service;
    std::unique_ptr<User> m_admin;
};

// The JSON of a request's body.
inline nlohmann::json jsonBody(const ReceivedRequest& request)
{
    return nlohmann::json::parse(request.body, nullptr, false);
}

// The form fields of a request's body, decoded.
inline std::map<std::string, std::string> sentFields(std::string_view body)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        auto end = body.find('&', start);
        auto piece = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto equals = piece.find('=');
        if (equals != std::string_view::npos)
            fields[std::string(piece.substr(0, equals))]
                = platform::percentDecode(piece.substr(equals + 1)).value_or("?");
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

} // namespace vu::test
