#include "platform/web/webkitgtk/WebKitGTKSessionState.h"

#include "platform/web/BackForwardList.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <fmt/core.h>
#include <webkit/webkit.h>

#include <atomic>
#include <memory>
#include <vector>

namespace platform {

namespace {

    // The engine's session state: a version, the list's items and the index of the current one.
    // Each item is its title, the state of its main frame and whether it may open other apps;
    // the frame state holds the addresses, referrer, target, form state, history state object,
    // document and item sequence numbers, scroll position, zoom, form body and child frames.
    constexpr guint16 kSessionStateVersion = 2;
    constexpr const char* kSessionStateType = "(qa(s(ssssasmayxx(ii)dm(sa(uaysxmxmds))av)u)mu)";
    constexpr const char* kItemType = "(s(ssssasmayxx(ii)dm(sa(uaysxmxmds))av)u)";
    constexpr const char* kHTTPBodyType = "(sa(uaysxmxmds))";
    // The same types as g_variant_new() formats, with the empty parts passed in whole.
    constexpr const char* kSessionStateFormat = "(q@a(s(ssssasmayxx(ii)dm(sa(uaysxmxmds))av)u)mu)";
    constexpr const char* kItemFormat = "(s@(ssssasmayxx(ii)dm(sa(uaysxmxmds))av)u)";
    constexpr const char* kFrameStateFormat = "(ssss@as@mayxx(ii)d@m(sa(uaysxmxmds))@av)";
    // Opening links of other apps from a restored page is not allowed.
    constexpr guint32 kShouldNotOpenExternalURLs = 0;

    struct SessionStateDeleter {
        void operator()(WebKitWebViewSessionState* state) const { webkit_web_view_session_state_unref(state); }
    };
    using SessionStatePtr = std::unique_ptr<WebKitWebViewSessionState, SessionStateDeleter>;

    GVariantPtr sunk(GVariant* variant) { return GVariantPtr(g_variant_ref_sink(variant)); }

    // The engine's own state of the view read back in the format built here: it must be that
    // format's normal form and carry its version.
    bool engineWritesThisFormat(WebKitWebView* view)
    {
        SessionStatePtr state(webkit_web_view_get_session_state(view));
        if (!state)
            return false;
        GBytesPtr bytes(webkit_web_view_session_state_serialize(state.get()));
        if (!bytes)
            return false;
        auto variant = sunk(g_variant_new_from_bytes(G_VARIANT_TYPE(kSessionStateType), bytes.get(), FALSE));
        if (!g_variant_is_normal_form(variant.get()))
            return false;
        guint16 version = 0;
        g_variant_get_child(variant.get(), 0, "q", &version);
        return version == kSessionStateVersion;
    }

    // Sequence numbers tell the engine which items show the same document; every restored item
    // is a document of its own.
    gint64 nextSequenceNumber()
    {
        static std::atomic<gint64> s_next { 1 };
        return s_next++;
    }

    GVariant* itemVariant(const BackForwardListItem& item)
    {
        auto url = item.url().absoluteString();
        auto originalURL = item.initialURL().absoluteString();
        const auto& title = item.title();
        auto documentSequenceNumber = nextSequenceNumber();
        auto itemSequenceNumber = nextSequenceNumber();
        auto* frame = g_variant_new(kFrameStateFormat, url.c_str(), originalURL.c_str(), "", "",
            g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
            g_variant_new_maybe(G_VARIANT_TYPE_BYTESTRING, nullptr), documentSequenceNumber, itemSequenceNumber, 0, 0,
            1.0, g_variant_new_maybe(G_VARIANT_TYPE(kHTTPBodyType), nullptr),
            g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
        return g_variant_new(kItemFormat, title.c_str(), frame, kShouldNotOpenExternalURLs);
    }

    GVariantPtr sessionStateVariant(const BackForwardList& list)
    {
        std::vector<std::shared_ptr<BackForwardListItem>> items = list.backList();
        auto currentIndex = static_cast<guint32>(items.size());
        items.push_back(list.currentItem());
        for (auto& item : list.forwardList())
            items.push_back(std::move(item));
        std::vector<GVariant*> children;
        for (const auto& item : items)
            children.push_back(itemVariant(*item));
        auto* array = g_variant_new_array(G_VARIANT_TYPE(kItemType), children.data(), children.size());
        return sunk(g_variant_new(kSessionStateFormat, kSessionStateVersion, array, TRUE, currentIndex));
    }

} // namespace

bool restoreEngineSessionState(WebKitWebView* view, const BackForwardList& list)
{
    auto current = list.currentItem();
    if (!current)
        return false;
    if (!engineWritesThisFormat(view)) {
        fmt::print(stderr,
            "webkitgtk: the engine's session state is not in the format this build writes; restoring the current page "
            "only\n");
        return false;
    }
    auto variant = sessionStateVariant(list);
    GBytesPtr bytes(g_variant_get_data_as_bytes(variant.get()));
    SessionStatePtr state(webkit_web_view_session_state_new(bytes.get()));
    if (!state) {
        fmt::print(stderr, "webkitgtk: the engine did not take the session state; restoring the current page only\n");
        return false;
    }
    webkit_web_view_restore_session_state(view, state.get());
    auto* engineList = webkit_web_view_get_back_forward_list(view);
    auto expectedLength = list.backList().size() + 1 + list.forwardList().size();
    if (webkit_back_forward_list_get_length(engineList) != expectedLength
        || !webkit_back_forward_list_get_current_item(engineList)) {
        fmt::print(stderr,
            "webkitgtk: the engine restored a different list from the session state; restoring the current page "
            "only\n");
        return false;
    }
    return true;
}

} // namespace platform
