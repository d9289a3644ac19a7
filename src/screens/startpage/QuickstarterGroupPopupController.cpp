/*
 * Builds a table that edits the record stored under "filters" in one group of the user's start
 * page. The rows are made from the stored group. A change in a row runs a handler that reads the
 * group again, alters a copy and hands it to save, which replaces the whole group in the store;
 * the add menu and the map take the same path from their own callbacks. The group index and a
 * rule's place in the "rules" array tie these steps together, so both are checked again at the
 * time of the change.
 */
#include "screens/startpage/QuickstarterGroupPopupController.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "platform/services/LocationProvider.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "models/startpage/Quickstarter.h"
#include "screens/startpage/QuickstarterGroupMenu.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/MapViewController.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/FilterDateSpanCell.h"
#include "ui/tables/MultiPopupFlagsCell.h"
#include "ui/tables/PopupCell.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/User.h"

#include <fmt/format.h>

#include <cmath>

namespace vu {

namespace {

    // Seven days in seconds, 7 * 86400: the span a new date rule covers.
    constexpr std::int64_t kWeek = 604800;
    constexpr double kDefaultLatitude = 37.33555556;
    constexpr double kDefaultLongitude = -122.00916667;

    // Seven names to go with the seven bits that makeRule sets for a new weekday rule.
    const std::vector<std::string> kWeekdayKeys { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" };
    const std::vector<std::string> kMonthKeys { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    // The row picked in the add menu is handed to makeRule as the kind, so the order here must
    // match its cases: row 2, "Weekdays", gives type 2.
    const std::vector<std::string> kRuleKeys { "Date", "Time", "Weekdays", "Months", "Location" };

    // A missing key and a value that is not an integer both give 0, so a real number stored under
    // the key reads as 0 as well.
    std::int64_t integerOf(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isInteger() ? value->integerValue() : 0;
    }

    double numberOf(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isNumber() ? value->realValue() : 0;
    }

    // A missing flag counts as false. A group without filters therefore shows as active and as
    // matching one rule.
    bool boolOf(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->isBoolean() && value->boolValue();
    }

    // Returns a copy that callers may edit freely; nothing reaches the store before save. A
    // missing entry gives an empty record, which is how the first rule can be added to a group
    // that has no filters yet.
    platform::Dictionary dictionaryOf(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        auto* dictionary = value ? value->dictionary() : nullptr;
        return dictionary ? *dictionary : platform::Dictionary {};
    }

    platform::Array arrayOf(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        auto* array = value ? value->array() : nullptr;
        return array ? *array : platform::Array {};
    }

} // namespace

// The controller keeps the index and not the group, so it edits whatever group stands at that
// index when a handler runs.
QuickstarterGroupPopupController::QuickstarterGroupPopupController(User& user, int groupIndex)
    : TableViewController(platform::TableViewStyle::InsetGrouped)
    , m_groupIdx(groupIndex)
{
    setUser(&user);
    setStandardNavigationBarAppearance(true);
}

// Builds a record with the "type" number and the fields that the row of that type reads back. A
// kind outside 0 to 3 gives a location rule. The store serves just to reach its location provider.
platform::Dictionary QuickstarterGroupPopupController::makeRule(int kind, const Quickstarter& store)
{
    auto now = platform::Date::now();
    switch (kind) {
    case 0: {
        // The fraction of a second is cut off because integerOf, which reads the value back for
        // the row, accepts nothing but integers.
        auto from = static_cast<std::int64_t>(std::trunc(now.timeIntervalSinceReferenceDate()));
        return { { "type", platform::Value(0) }, { "from", platform::Value(from) }, { "to", platform::Value(from + kWeek) } };
    }
    case 1: {
        // The bounds are kept in GMT seconds, so local midnight is 0 minus the zone's offset. Two
        // hours east of GMT the offset is 7200 and the rule runs from -7200 to 79199, which is
        // 00:00:00 to 23:59:59 local time. Negative values are normal here, and west of GMT the
        // end goes beyond 86399.
        auto offset = static_cast<std::int64_t>(platform::TimeZone::current().secondsFromGMT(now));
        return { { "type", platform::Value(1) }, { "from", platform::Value(-offset) }, { "to", platform::Value(86399 - offset) } };
    }
    case 2:
        // 127 has the lowest seven bits set, one for each weekday, so a new rule starts with the
        // whole week chosen.
        return { { "type", platform::Value(2) }, { "value", platform::Value(127) } };
    case 3:
        // 4095 has the lowest twelve bits set, one for each month.
        return { { "type", platform::Value(3) }, { "value", platform::Value(4095) } };
    default: {
        // A null provider and a provider without a location end in the same empty optional, so the
        // rule is made in both cases, then with the default coordinates.
        auto* provider = store.locationManager();
        auto location = provider ? provider->location() : std::nullopt;
        auto place = location.value_or(platform::LocationCoordinate { kDefaultLatitude, kDefaultLongitude });
        return { { "type", platform::Value(4) }, { "latitude", platform::Value(place.latitude) },
            { "longitude", platform::Value(place.longitude) }, { "radius", platform::Value(250) }, { "inside", platform::Value(true) } };
    }
    }
}

std::string QuickstarterGroupPopupController::locationDetail(const platform::Dictionary& rule)
{
    // The sign "<" stands for inside the radius and ">" for outside. Missing fields print as zero:
    // an empty record gives "0.000,0.000 (> 0)".
    return fmt::format("{:.3f},{:.3f} ({} {})", numberOf(rule, "latitude"), numberOf(rule, "longitude"),
        boolOf(rule, "inside") ? "<" : ">", static_cast<std::int64_t>(numberOf(rule, "radius")));
}

// Reads the group once more and replaces its "filters" entry, so the group's other keys survive.
// When the user or the group is gone, the change is dropped.
void QuickstarterGroupPopupController::save(platform::Dictionary filters, std::optional<platform::Array> rules)
{
    auto* owner = user();
    auto group = owner ? owner->quickstarter().groupAt(m_groupIdx) : std::nullopt;
    if (!group)
        return;
    // Without rules, the "rules" entry already inside filters stays as it is. The switch and the
    // matching row rely on this, as they pass on the full record they were given.
    if (rules)
        filters.insert_or_assign("rules", platform::Value(std::move(*rules)));
    group->insert_or_assign("filters", platform::Value(std::move(filters)));
    owner->quickstarter().replaceGroup(std::move(*group), m_groupIdx, true);
}

void QuickstarterGroupPopupController::configure() { setOptimalPreferredWidth(kPreferredWidth); }

// Makes the rows from the group as it is stored now; without a user or a group it adds no section.
void QuickstarterGroupPopupController::buildSections()
{
    auto* owner = user();
    auto group = owner ? owner->quickstarter().groupAt(m_groupIdx) : std::nullopt;
    if (!group)
        return;
    // The handlers are kept by the cells of this controller's own table, so a strong reference in
    // them would tie the controller to itself.
    auto weakSelf = std::weak_ptr<platform::Responder>(weak_from_this());
    // Every handler reads the group afresh, so that two changes in a row both stay.
    auto withSelf = [weakSelf](auto action) {
        // The wrapper puts the controller and a fresh copy of the filters in front of the cell's
        // own arguments: a switch that reports (on) reaches its action as (self, filters, on). If
        // the controller, its user or the group is gone, the call ends without effect.
        return [weakSelf, action = std::move(action)](auto&&... arguments) {
            auto self = std::dynamic_pointer_cast<QuickstarterGroupPopupController>(weakSelf.lock());
            if (!self || !self->user())
                return;
            auto group = self->user()->quickstarter().groupAt(self->m_groupIdx);
            if (!group)
                return;
            action(*self, dictionaryOf(*group, "filters"), std::forward<decltype(arguments)>(arguments)...);
        };
    };
    auto filters = dictionaryOf(*group, "filters");
    auto rules = arrayOf(filters, "rules");

    auto first = addSection();
    // The stored flag is the reverse of the switch: "ignore" set to true shows the switch as off.
    addCell(SwitchCell::make(localizedString("FilterActive"), !boolOf(filters, "ignore"),
                withSelf([](QuickstarterGroupPopupController& self, platform::Dictionary filters, bool on) {
                    filters.insert_or_assign("ignore", platform::Value(!on));
                    self.save(std::move(filters), std::nullopt);
                })),
        first);

    auto matching = addSection(localizedString("Rules"));
    addCell(PopupCell::make(localizedString("MatchingRules"), { localizedString("MatchAll"), localizedString("MatchOne") },
                std::nullopt, boolOf(filters, "all") ? 0 : 1, false,
                withSelf([](QuickstarterGroupPopupController& self, platform::Dictionary filters, int index) {
                    filters.insert_or_assign("all", platform::Value(index == 0));
                    self.save(std::move(filters), std::nullopt);
                })),
        matching);

    auto ruleSection = addSection(std::nullopt, nullptr, std::nullopt, 8);
    // Each row reaches its rule through a position that follows deletions of the rows before
    // it, as the table removes a deleted row without building the others again.
    auto positions = std::make_shared<std::vector<std::shared_ptr<int>>>();
    // The index counts places in the stored array, including entries that get no row, because the
    // handlers look up the array and not the table.
    for (int index = 0; index < std::ssize(rules); ++index) {
        auto* rule = rules[static_cast<std::size_t>(index)].dictionary();
        if (!rule)
            continue;
        auto* typeValue = platform::find(*rule, "type");
        // A record without an integer type is treated as type 0 and gets a date row.
        auto type = typeValue && typeValue->isInteger() ? typeValue->integerValue() : 0;
        // The row's change handler and its delete handler share this number, so a shift made by
        // another row's deletion reaches both.
        auto position = std::make_shared<int>(index);
        // Writes one changed rule back into the stored rules.
        auto updateRule = [position](QuickstarterGroupPopupController& self, platform::Dictionary filters,
                              const std::function<void(platform::Dictionary&)>& change) {
            // These are the rules as stored at the time of the change. The outer rules, read when
            // the table was built, may be out of date by then.
            auto rules = arrayOf(filters, "rules");
            int index = *position;
            // A deleted row has position -1, so a late change from it stops here and does not land
            // in another rule.
            if (index < 0 || index >= std::ssize(rules) || !rules[static_cast<std::size_t>(index)].dictionary())
                return;
            change(*rules[static_cast<std::size_t>(index)].dictionary());
            self.save(std::move(filters), std::move(rules));
        };
        std::shared_ptr<TableViewCell> cell;
        if (type == 2 || type == 3) {
            auto& names = type == 2 ? kWeekdayKeys : kMonthKeys;
            cell = MultiPopupFlagsCell::make(localizedString(type == 2 ? "Weekdays" : "Months"), names,
                static_cast<std::uint64_t>(integerOf(*rule, "value")), 2,
                withSelf([updateRule](QuickstarterGroupPopupController& self, platform::Dictionary filters, std::uint64_t flags) {
                    updateRule(self, std::move(filters), [flags](platform::Dictionary& rule) {
                        rule.insert_or_assign("value", platform::Value(static_cast<std::int64_t>(flags)));
                    });
                }));
        } else if (type == 4) {
            // The filters argument is ignored because showMap reads the stored rule itself.
            cell = LabelDetailCell::make(localizedString("Location"), locationDetail(*rule),
                withSelf([position](QuickstarterGroupPopupController& self, platform::Dictionary) {
                    if (*position >= 0)
                        self.showMap(*position);
                }));
        } else if (type <= 1) {
            // A negative type also comes to this branch and shows as a time span; type 0 shows as
            // a date.
            bool isTime = type == 1 || type < 0;
            cell = FilterDateSpanCell::make(localizedString(isTime ? "Time" : "Date"), isTime,
                withSelf([updateRule](QuickstarterGroupPopupController& self, platform::Dictionary filters, double from, double to) {
                    updateRule(self, std::move(filters), [from, to](platform::Dictionary& rule) {
                        // The cell reports doubles. They are stored as integers because integerOf
                        // would read a real number back as 0.
                        rule.insert_or_assign("from", platform::Value(static_cast<std::int64_t>(std::trunc(from))));
                        rule.insert_or_assign("to", platform::Value(static_cast<std::int64_t>(std::trunc(to))));
                    });
                }),
                static_cast<double>(integerOf(*rule, "from")), static_cast<double>(integerOf(*rule, "to")));
        }
        // A type above 4 gets no row. Its rule stays in the stored array and still takes up a
        // place there, which the positions of later rows allow for.
        if (!cell)
            continue;
        positions->push_back(position);
        // The list is shared and not copied, since it is still being filled while this handler is
        // made and must include the rows that follow.
        cell->setDeleteHandler(withSelf([position, positions](QuickstarterGroupPopupController& self, platform::Dictionary filters) {
            auto rules = arrayOf(filters, "rules");
            int index = *position;
            if (index < 0 || index >= std::ssize(rules))
                return;
            rules.erase(rules.begin() + index);
            // Rules behind the erased one move up by one. With rows at 0, 1 and 2, deleting the
            // middle one turns 2 into 1, leaves 0 alone and marks the deleted row with -1.
            for (auto& other : *positions) {
                if (*other > index)
                    --*other;
            }
            *position = -1;
            self.save(std::move(filters), std::move(rules));
        }));
        addCell(cell, ruleSection);
    }

    auto last = addSection(std::nullopt, nullptr, std::nullopt, 8);
    addCell(ButtonCell::make(localizedString("AddRule"), std::string("plus.circle"),
                withSelf([](QuickstarterGroupPopupController& self, platform::Dictionary, platform::Button& button) { self.showAddMenu(button); })),
        last);
}

// Offers the kinds in the order of kRuleKeys and appends a rule of the chosen kind behind the
// existing ones.
void QuickstarterGroupPopupController::showAddMenu(platform::Button& button)
{
    auto anchor = std::dynamic_pointer_cast<platform::View>(button.weak_from_this().lock());
    auto weakSelf = std::weak_ptr<platform::Responder>(weak_from_this());
    std::vector<PopupItem> items;
    for (const auto& key : kRuleKeys)
        items.push_back(PopupItem::titled(localizedString(key)));
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, anchor, std::nullopt, *this, -1,
        [weakSelf](int row, std::optional<int>) {
            auto self = std::dynamic_pointer_cast<QuickstarterGroupPopupController>(weakSelf.lock());
            auto* owner = self ? self->user() : nullptr;
            auto group = owner ? owner->quickstarter().groupAt(self->m_groupIdx) : std::nullopt;
            // The row also serves as the rule's kind. Without the range check, a value such as -1
            // would reach the default case of makeRule and add a location rule.
            if (!group || row < 0 || row >= std::ssize(kRuleKeys))
                return;
            auto filters = dictionaryOf(*group, "filters");
            auto rules = arrayOf(filters, "rules");
            rules.emplace_back(makeRule(row, owner->quickstarter()));
            self->save(std::move(filters), std::move(rules));
            // Unlike a change inside a row, a new rule has no row yet. The reload has to follow
            // the save, as the rows are made from the stored rules.
            self->reloadSections();
        });
}

// Opens a map with the rule's centre, radius and side, and writes the map's result back to the
// same place in the array. The index must not be negative; the location row checks this before it
// calls.
void QuickstarterGroupPopupController::showMap(int ruleIndex)
{
    auto* owner = user();
    auto group = owner ? owner->quickstarter().groupAt(m_groupIdx) : std::nullopt;
    auto rules = group ? arrayOf(dictionaryOf(*group, "filters"), "rules") : platform::Array {};
    auto* navigation = navigationController();
    if (ruleIndex >= std::ssize(rules) || !rules[static_cast<std::size_t>(ruleIndex)].dictionary() || !navigation)
        return;
    auto& rule = *rules[static_cast<std::size_t>(ruleIndex)].dictionary();
    auto map = std::make_shared<MapViewController>();
    map->showRegion(static_cast<int>(numberOf(rule, "radius")), boolOf(rule, "inside"),
        { numberOf(rule, "latitude"), numberOf(rule, "longitude") });
    auto weakSelf = std::weak_ptr<platform::Responder>(weak_from_this());
    // The result comes later, when the stored rules may have changed, so the group and the rule
    // are looked up again and the result is dropped if either is missing.
    map->setResultHandler([weakSelf, ruleIndex](LocationCoordinate2D centre, int radius, bool inside) {
        auto self = std::dynamic_pointer_cast<QuickstarterGroupPopupController>(weakSelf.lock());
        auto* owner = self ? self->user() : nullptr;
        auto group = owner ? owner->quickstarter().groupAt(self->m_groupIdx) : std::nullopt;
        if (!group)
            return;
        auto filters = dictionaryOf(*group, "filters");
        auto rules = arrayOf(filters, "rules");
        if (ruleIndex >= std::ssize(rules) || !rules[static_cast<std::size_t>(ruleIndex)].dictionary())
            return;
        auto& rule = *rules[static_cast<std::size_t>(ruleIndex)].dictionary();
        // These four keys are replaced inside the existing record, so its "type" stays.
        rule.insert_or_assign("latitude", platform::Value(centre.latitude));
        rule.insert_or_assign("longitude", platform::Value(centre.longitude));
        rule.insert_or_assign("radius", platform::Value(radius));
        rule.insert_or_assign("inside", platform::Value(inside));
        self->save(std::move(filters), std::move(rules));
    });
    navigation->pushViewController(map, true);
}

// The local pointer ends with this function, so the controller lives on through what the
// presentation holds.
void presentQuickstarterGroupFilters(User& user, int groupIndex, std::shared_ptr<platform::View> anchor, double x, double y,
    bool anchorAtView, platform::ViewController& presenter)
{
    auto controller = std::make_shared<QuickstarterGroupPopupController>(user, groupIndex);
    controller->setTitle(localizedString("GroupFilters"));
    addCloseButton(*controller);
    presentAsPopover(*controller, anchor, presenter, platform::Point { x, y }, anchorAtView);
}

} // namespace vu
