/*
 * Holds the process-wide pointers through which two services are reached, and the transfer
 * behaviour a Dropbox account has unless it overrides it. Both pointers are null until set, so
 * callers of current() must check.
 */
#include "commands/DropboxAuthorization.h"
#include "commands/HiddenPageElements.h"

namespace vu {

namespace {

const HiddenPageElements* s_hiddenPageElements = nullptr;
// Borrowed, not owned: the installed object must outlive its use here or be replaced through
// setCurrent first.
DropboxAuthorization* s_dropboxAuthorization = nullptr;

} // namespace

const HiddenPageElements* HiddenPageElements::current() { return s_hiddenPageElements; }
void HiddenPageElements::setCurrent(const HiddenPageElements* answer) { s_hiddenPageElements = answer; }

DropboxAuthorization* DropboxAuthorization::current() { return s_dropboxAuthorization; }
void DropboxAuthorization::setCurrent(DropboxAuthorization* answer) { s_dropboxAuthorization = answer; }

// An account without a signed-in client sends and fetches nothing.
void DropboxAuthorization::uploadFile(User&, const std::filesystem::path&, UploadCompletion completion)
{
    // The completion runs inside this call, before it returns, and must hold a callable.
    completion(false, std::string(kNotSignedInErrorText));
}

void DropboxAuthorization::exportData(User&, platform::Data, const std::string&, UploadCompletion completion)
{
    completion(false, std::string(kNotSignedInErrorText));
}

void DropboxAuthorization::importData(User&, const std::string&, ImportCompletion completion)
{
    completion(std::nullopt, std::string(kNotSignedInErrorText));
}

} // namespace vu
