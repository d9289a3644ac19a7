#pragma once

#include "platform/foundation/backend/GLibPointers.h"

#include <webkit/webkit.h>

#include <memory>

namespace platform {

class WebsiteDataStore;

// The engine's network session of a website data store: one per store, so the views of a
// store share cookies and caches, and an ephemeral store keeps nothing on disk.
GObjectPtr<WebKitNetworkSession> networkSession(const std::shared_ptr<WebsiteDataStore>&);

} // namespace platform
