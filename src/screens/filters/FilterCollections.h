#pragma once

namespace vu {

// Registers the collection editor's identifiers of content filtering: the filter groups and
// exception groups with the rules of each, the subscribed lists, the URL rewrite rule sets with
// the rules of each, and the cookie filter collections with the rules of each.
void registerFilterCollections();

} // namespace vu
