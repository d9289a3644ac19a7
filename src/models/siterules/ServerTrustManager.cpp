/*
 * Keeps one trust rule per host and answers from it when a certificate does not pass. Both
 * setTrust() forms end in the one that takes a fingerprint, which replaces the host's rule or
 * appends one. trustForDomain() reads through storedTrust() and turns to the user's setting only
 * when that finds no rule. Decisions read from a record pass through storedDecision(), so a row
 * shows the same decision that a lookup gives.
 */
#include "models/siterules/ServerTrustManager.h"

#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    // The rule's decision: 1 and 2 as they are, anything else (missing, another kind, 7) asks.
    TrustDecision storedDecision(const platform::Dictionary& rule)
    {
        auto* trust = platform::find(rule, "trust");
        if (!trust || !trust->isInteger())
            return TrustDecision::ask;
        auto value = trust->integerValue();
        return value == 1 ? TrustDecision::block : value == 2 ? TrustDecision::allow : TrustDecision::ask;
    }

} // namespace

ServerTrustManager::ServerTrustManager(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

void ServerTrustManager::setTrust(int trust, std::string_view host)
{
    // Clamping keeps the cast within the three decisions, so -1 becomes 0, ask. No certificate is
    // at hand here, so the rule gets no fingerprint.
    setTrust(static_cast<TrustDecision>(std::clamp(trust, 0, 2)), host, std::nullopt);
}

void ServerTrustManager::setTrust(TrustDecision decision, std::string_view host, std::optional<std::string> fingerprint)
{
    // The rule is built anew instead of edited, so a fingerprint from an earlier allow does not
    // survive a change to block or ask.
    platform::Dictionary rule { { "domain", host }, { "trust", static_cast<int>(decision) } };
    if (decision == TrustDecision::allow && fingerprint)
        rule.emplace("fingerprint", std::move(*fingerprint));
    auto index = indexOfItem(platform::Value(host), "domain");
    if (!index) {
        appendItem(rule);
        return;
    }
    replaceItem(*index, rule, true, true);
}

std::optional<StoredTrust> ServerTrustManager::storedTrust(std::string_view host) const
{
    auto index = indexOfItem(platform::Value(host), "domain");
    auto rule = index ? item(*index) : std::nullopt;
    // No rule must stay distinct from a rule that asks, as only the former lets the setting
    // decide.
    if (!rule)
        return std::nullopt;
    StoredTrust stored { storedDecision(*rule), std::nullopt };
    if (auto* fingerprint = platform::find(*rule, "fingerprint"); fingerprint && fingerprint->isString())
        stored.certificateFingerprint = *fingerprint->string();
    return stored;
}

int ServerTrustManager::trustForDomain(std::string_view host) const
{
    // A stored ask still wins: with a rule of 0 and a setting of 2 the answer is 0.
    if (auto stored = storedTrust(host))
        return static_cast<int>(stored->decision);
    return user() ? user()->settings().untrustedCertificateAction() : 0;
}

std::optional<std::string> ServerTrustManager::title() const { return localizedString("WebSites"); }

std::optional<std::string> ServerTrustManager::itemsDescription() const
{
    return localizedString("ServerTrustDescription");
}

std::shared_ptr<CollectionCell> ServerTrustManager::makeCell(const platform::Dictionary& rule, int)
{
    auto* domain = platform::find(rule, "domain");
    // The row needs a host text to show; without one an empty cell keeps the row in place.
    if (!domain || !domain->isString())
        return std::make_shared<CollectionCell>();
    auto decision = storedDecision(rule);
    auto detail = decision == TrustDecision::block ? "Block" : decision == TrustDecision::allow ? "Allow" : "Ask";
    return LabelDetailCell::make(*domain->string(), localizedString(detail), nullptr);
}

std::vector<platform::Dictionary> ServerTrustManager::addActions(std::optional<std::string_view>, std::optional<int>) const
{
    return { { { "title", localizedString("AddServerTrust") } } };
}

void ServerTrustManager::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    // A new rule asks until the person chooses: allowing a typed host without its certificate
    // would accept whatever certificate that host presents.
    appendItem({ { "domain", localizedString("ServerTrustPlaceholderDomain") }, { "trust", 0 } });
    // The position counts on the new rule being last: with three rules before, it is 3.
    if (completion)
        completion(count() - 1);
}

} // namespace vu
