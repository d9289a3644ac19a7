/*
 * Converts window sessions to property-list records and back. save writes a dictionary whose
 * "sessions" array holds a record for each session, with "id" and, where present, "activity" and
 * "window". load reads the same shape but checks the type of each value, because the file may be
 * damaged: a bad part is dropped while the rest of its session is kept, and a record without a
 * usable id is skipped.
 */
#include "app/SceneSessionStore.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>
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
    // The type is the one part an activity cannot do without. A title or userInfo of the wrong
    // type is left out below and the activity still counts.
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

platform::Dictionary placementRecord(const platform::WindowPlacement& placement)
{
    platform::Dictionary record { { "width", placement.size.width }, { "height", placement.size.height },
        { "maximized", placement.isMaximized } };
    // A placement without an origin writes neither key, and placementFromRecord reads their
    // absence as no origin.
    if (placement.origin) {
        record["x"] = placement.origin->x;
        record["y"] = placement.origin->y;
    }
    return record;
}

std::optional<double> numberIn(const platform::Value& record, std::string_view key)
{
    auto& value = record[key];
    return value.isNumber() ? std::optional(value.realValue()) : std::nullopt;
}

// A window of no size, or of a size no screen has, is shown at its default size instead.
std::optional<platform::WindowPlacement> placementFromRecord(const platform::Value& value)
{
    constexpr double kLargestSide = 100000;
    auto width = numberIn(value, "width");
    auto height = numberIn(value, "height");
    // Written as a negated range so that NaN is refused too, as comparisons with it are false. A
    // width of 0.5 is refused; 1 and 100000 pass.
    if (!width || !height || !(*width >= 1 && *width <= kLargestSide) || !(*height >= 1 && *height <= kLargestSide))
        return std::nullopt;
    platform::WindowPlacement placement { { *width, *height }, std::nullopt, false };
    auto x = numberIn(value, "x");
    auto y = numberIn(value, "y");
    // The origin counts as a pair: with x alone, or y at 200000, the size is kept without a
    // position. Negative values pass, as a screen left of the main one has them.
    if (x && y && std::abs(*x) <= kLargestSide && std::abs(*y) <= kLargestSide)
        placement.origin = platform::Point { *x, *y };
    placement.isMaximized = value["maximized"].isBoolean() && value["maximized"].boolValue();
    return placement;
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
    // The overload with an error code does not throw. A path that cannot be examined reads like a
    // missing file, as at the first launch.
    if (!std::filesystem::exists(m_file, error))
        return {};
    auto value = platform::readPropertyListFile(m_file);
    const platform::Value* sessions = value && value->dictionary() ? platform::find(*value->dictionary(), "sessions") : nullptr;
    if (!sessions || !sessions->array()) {
        // value.error() may be read only when reading failed. A file that was read but has another
        // shape therefore gets a message of its own.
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
        // An unusable activity or placement becomes nothing here, and the session itself is still
        // restored under its identifier.
        if (auto* activity = platform::find(*record, "activity"))
            session->setStateRestorationActivity(activityFromRecord(*activity));
        if (auto* placement = platform::find(*record, "window"))
            session->setWindowPlacement(placementFromRecord(*placement));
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
        if (auto& placement = session->windowPlacement())
            record["window"] = placementRecord(*placement);
        records.emplace_back(std::move(record));
    }
    return platform::writePropertyListFile(m_file, platform::Dictionary { { "sessions", std::move(records) } });
}

} // namespace vu
