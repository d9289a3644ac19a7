/*
 * Works out a file's content type, lists the programs registered for that type and starts one of
 * them with the file, all through GIO. The identifiers that applicationsForFile() returns are what
 * openFileWithApplication() expects. The latter searches all installed programs afresh, so one
 * removed in between gives false.
 */
#include "platform/services/FileApplications.h"

#include "platform/foundation/backend/GLibPointers.h"

#include <gio/gio.h>

#include <algorithm>

namespace platform {

namespace {

// The type GIO opens the file as: from its name and, where the name says too little, its first bytes.
std::string contentTypeOf(const std::filesystem::path& file)
{
    auto location = GObjectPtr<GFile>::adopt(g_file_new_for_path(file.c_str()));
    auto info = GObjectPtr<GFileInfo>::adopt(g_file_query_info(
        location.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info && g_file_info_get_content_type(info.get()))
        return g_file_info_get_content_type(info.get());
    // Reached when the file cannot be queried, for instance because it does not exist; the name
    // alone then decides.
    gchar* guessed = g_content_type_guess(file.filename().c_str(), nullptr, 0, nullptr);
    std::string type = guessed ? guessed : "";
    g_free(guessed);
    return type;
}

FileApplication applicationOf(GAppInfo* info, bool isDefault)
{
    const char* identifier = g_app_info_get_id(info);
    const char* name = g_app_info_get_display_name(info);
    return { identifier ? identifier : "", name ? name : "", isDefault };
}

} // namespace

std::vector<FileApplication> applicationsForFile(const std::filesystem::path& file)
{
    auto type = contentTypeOf(file);
    if (type.empty())
        return {};
    std::vector<FileApplication> applications;
    // FALSE also admits a default program that takes only local paths and no URIs.
    if (auto preferred = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE)))
        applications.push_back(applicationOf(preferred.get(), true));
    GList* all = g_app_info_get_all_for_type(type.c_str());
    for (GList* item = all; item; item = item->next) {
        auto application = applicationOf(G_APP_INFO(item->data), false);
        // The default usually appears in the full list again and is skipped there: with a.desktop
        // as default and b, a, c registered, the result is a, b, c. An entry without an identifier
        // is left out because it could not be found again for opening.
        if (application.identifier.empty()
            || std::ranges::find(applications, application.identifier, &FileApplication::identifier) != applications.end())
            continue;
        applications.push_back(std::move(application));
    }
    g_list_free_full(all, g_object_unref);
    return applications;
}

bool openFileWithApplication(const std::filesystem::path& file, std::string_view identifier)
{
    GObjectPtr<GAppInfo> application;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item && !application; item = item->next) {
        const char* id = g_app_info_get_id(G_APP_INFO(item->data));
        // Takes a reference of its own, as freeing the list releases the list's.
        if (id && identifier == id)
            application = GObjectPtr<GAppInfo>::retain(G_APP_INFO(item->data));
    }
    g_list_free_full(all, g_object_unref);
    if (!application)
        return false;
    auto location = GObjectPtr<GFile>::adopt(g_file_new_for_path(file.c_str()));
    // A list of one element on the stack, which only lends the file to the launch and must not be
    // freed as a GList.
    GList files { location.get(), nullptr, nullptr };
    GError* error = nullptr;
    bool started = g_app_info_launch(application.get(), &files, nullptr, &error);
    g_clear_error(&error);
    return started;
}

} // namespace platform
