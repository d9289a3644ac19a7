/*
 * Finds a program among the applications GIO knows and registers it as the handler of web
 * addresses and pages. Both operations go through findEntry() and give back the reference it
 * returns. shared() answers with this implementation unless setShared() has put another in its
 * place.
 */
#include "platform/services/DefaultWebBrowser.h"

#include <gio/gio.h>

#include <array>

namespace platform {

namespace {

// The desktop's entries of programs, as GIO reads them from the XDG data folders.
class DesktopDefaultWebBrowser final : public DefaultWebBrowser {
public:
    bool canBecomeDefault(std::string_view desktopEntry) override
    {
        auto* info = findEntry(desktopEntry);
        if (!info)
            return false;
        g_object_unref(info);
        return true;
    }

    bool becomeDefault(std::string_view desktopEntry) override
    {
        auto* info = findEntry(desktopEntry);
        if (!info)
            return false;
        constexpr std::array kContentTypes { "x-scheme-handler/http", "x-scheme-handler/https", "text/html" };
        bool allSet = true;
        for (auto* type : kContentTypes) {
            GError* error = nullptr;
            if (!g_app_info_set_as_default_for_type(info, type, &error)) {
                // The remaining types are still tried after a refusal, so false can also mean that
                // some of them were set.
                allSet = false;
                g_clear_error(&error);
            }
        }
        g_object_unref(info);
        return allSet;
    }

private:
    // A new reference to the entry with that identifier, or nullptr.
    static GAppInfo* findEntry(std::string_view desktopEntry)
    {
        GAppInfo* found = nullptr;
        GList* all = g_app_info_get_all();
        for (GList* item = all; item; item = item->next) {
            auto* info = G_APP_INFO(item->data);
            const char* identifier = g_app_info_get_id(info);
            // The list holds the references to its entries and is freed below, so the match needs
            // one of its own to outlive it.
            if (!found && identifier && desktopEntry == identifier)
                found = G_APP_INFO(g_object_ref(info));
        }
        g_list_free_full(all, g_object_unref);
        return found;
    }
};

DefaultWebBrowser*& installedDefaultWebBrowser()
{
    static DefaultWebBrowser* browser = nullptr;
    return browser;
}

} // namespace

DefaultWebBrowser& DefaultWebBrowser::shared()
{
    static DesktopDefaultWebBrowser desktop;
    // Decided anew at each call; a reference handed out earlier still leads to the browser it was
    // taken from.
    return installedDefaultWebBrowser() ? *installedDefaultWebBrowser() : desktop;
}

void DefaultWebBrowser::setShared(DefaultWebBrowser* browser)
{
    installedDefaultWebBrowser() = browser;
}

} // namespace platform
