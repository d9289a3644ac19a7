/*
 * Logs requests, updates and ends in a list for each kind, and keeps a separate list of running
 * activities that a successful request extends and an end or a dismissal shortens. Authorization
 * completions are only stored here, not called.
 */
#include "platform/services/LiveActivityRecorder.h"

#include <algorithm>
#include <string>

namespace platform {

LiveActivityRecorder::LiveActivityRecorder() { LiveActivityCenter::setShared(this); }

LiveActivityRecorder::~LiveActivityRecorder() { LiveActivityCenter::setShared(nullptr); }

void LiveActivityRecorder::requestNotificationAuthorization(std::uint32_t options, AuthorizationCompletion completion)
{
    m_authorizationRequests.push_back({ options, std::move(completion) });
}

Expected<std::string> LiveActivityRecorder::requestActivity(const std::string& name, const ContentState& state)
{
    // Recorded before the error check, so a refused request is listed too, yet uses up no number:
    // one refused, then one accepted, gives "activity-1".
    m_requested.emplace_back(name, state);
    if (m_requestError)
        return std::unexpected(*m_requestError);
    auto identifier = "activity-" + std::to_string(m_nextIdentifier++);
    m_running.push_back(identifier);
    return identifier;
}

void LiveActivityRecorder::updateActivity(const std::string& identifier, const ContentState& state)
{
    m_updates.emplace_back(identifier, state);
}

void LiveActivityRecorder::endActivity(const std::string& identifier)
{
    m_ended.push_back(identifier);
    // An unknown identifier still counts as ended above; the erase then removes nothing.
    std::erase(m_running, identifier);
}

std::vector<std::string> LiveActivityRecorder::activityIdentifiers() const { return m_running; }

void LiveActivityRecorder::dismissActivity(const std::string& identifier) { std::erase(m_running, identifier); }

} // namespace platform
