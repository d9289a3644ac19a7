#include "app/SceneSessionStore.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <system_error>

namespace vu {

namespace {

platform::Dictionary activityRecord(const platform::UserActivity& activity)
{
    platform::Dictionary record { { "type", activity.activityType }, { "userInfo", activity.userInfo } };
    if (activity.title)
        record["title"] = *activity.title;
    return record;
}

std::optional<platform::UserActivity> activityFromRecord(const platform::Value& value)
{
    auto* record = value.dictionary();
    if (!record)
        return std::nullopt;
    auto* type = platform::find(*record, "type");
    if (!type || !type->string())
        return std::nullopt;
    platform::UserActivity activity { *type->string(), std::nullopt, {} };
    if (auto* title = platform::find(*record, "title"); title && title->string())
        activity.title = *title->string();
    if (auto* info = platform::find(*record, "userInfo"); info && info->dictionary())
        activity.userInfo = *info->dictionary();
    return activity;
}

} // namespace

SceneSessionStore::SceneSessionStore(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::vector<std::shared_ptr<platform::SceneSession>> SceneSessionStore::load() const
{
    // What saves killed in the middle left behind.
    platform::removeStaleTemporaryFiles(m_file.parent_path());
    std::error_code error;
    if (!std::filesystem::exists(m_file, error))
        return {};
    auto value = platform::readPropertyListFile(m_file);
    const platform::Value* sessions = value && value->dictionary() ? platform::find(*value->dictionary(), "sessions") : nullptr;
    if (!sessions || !sessions->array()) {
        keepUnreadableFileAside(m_file, "Window sessions", value ? "it holds no list of sessions" : value.error().message);
        return {};
    }
    std::vector<std::shared_ptr<platform::SceneSession>> result;
    for (auto& entry : *sessions->array()) {
        auto* record = entry.dictionary();
        auto* identifier = record ? platform::find(*record, "id") : nullptr;
        if (!identifier || !identifier->string() || identifier->string()->empty())
            continue;
        auto session = std::make_shared<platform::SceneSession>(*identifier->string());
        if (auto* activity = platform::find(*record, "activity"))
            session->setStateRestorationActivity(activityFromRecord(*activity));
        result.push_back(std::move(session));
    }
    return result;
}

platform::Expected<void> SceneSessionStore::save(const std::vector<std::shared_ptr<platform::SceneSession>>& sessions) const
{
    platform::Array records;
    for (auto& session : sessions) {
        platform::Dictionary record { { "id", session->persistentIdentifier() } };
        if (auto& activity = session->stateRestorationActivity())
            record["activity"] = activityRecord(*activity);
        records.emplace_back(std::move(record));
    }
    return platform::writePropertyListFile(m_file, platform::Dictionary { { "sessions", std::move(records) } });
}

} // namespace vu
