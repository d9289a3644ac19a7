#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The keys and addresses of the online services the accounts talk to, kept in one place as
// settings of the standard defaults. No key is built in: the values are the installer's own
// registration with each service, and without one the account cannot sign in. The addresses
// are the services' own unless a setting points an account elsewhere (a test server).
struct ServiceSetting {
    std::string_view key;
    std::string_view defaultValue;
};

namespace ServiceSettings {

// Dropbox: the application key (its sign-in redirect scheme is "db-" followed by it), the
// addresses of the sign-in page, of the API calls and of file contents.
inline constexpr ServiceSetting kDropboxAppKey { "dropboxAppKey", "" };
inline constexpr ServiceSetting kDropboxAuthorizationHost { "dropboxAuthorizationHost", "https://www.dropbox.com" };
inline constexpr ServiceSetting kDropboxAPIHost { "dropboxAPIHost", "https://api.dropboxapi.com" };
inline constexpr ServiceSetting kDropboxContentHost { "dropboxContentHost", "https://content.dropboxapi.com" };

// Pocket: one consumer key per kind of device, and the address of its API and sign-in page.
inline constexpr ServiceSetting kPocketConsumerKeyMac { "pocketConsumerKeyMac", "" };
inline constexpr ServiceSetting kPocketConsumerKeyPad { "pocketConsumerKeyPad", "" };
inline constexpr ServiceSetting kPocketConsumerKeyPhone { "pocketConsumerKeyPhone", "" };
inline constexpr ServiceSetting kPocketAPIHost { "pocketAPIHost", "https://getpocket.com" };

// Instapaper: the OAuth consumer key and secret, and the address of its API.
inline constexpr ServiceSetting kInstapaperConsumerKey { "instapaperConsumerKey", "" };
inline constexpr ServiceSetting kInstapaperConsumerSecret { "instapaperConsumerSecret", "" };
inline constexpr ServiceSetting kInstapaperAPIHost { "instapaperAPIHost", "https://www.instapaper.com" };

// The stored text of the setting, else its default.
std::string value(const ServiceSetting&);
// The value when it is not empty: a key that is configured.
std::optional<std::string> configuredValue(const ServiceSetting&);
// Points the setting at another value; nothing restores the default.
void setValue(const ServiceSetting&, std::optional<std::string_view>);

} // namespace ServiceSettings

} // namespace vu
