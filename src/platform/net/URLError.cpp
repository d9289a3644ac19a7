/*
 * Builds errors of the URL loading domain and recognises them again. A code is turned into a fixed
 * English sentence, the caller's detail is appended when there is one, and the result carries the
 * code as a plain integer next to the domain. The test function reads back that same pair of
 * domain and integer and leaves the message out of the comparison, so wording may change without
 * breaking callers that test with it.
 */
#include "platform/net/URLError.h"

namespace platform {

namespace {

// Returns string literals, which live for the whole run, so the caller never frees the pointer.
const char* descriptionFor(URLErrorCode code)
{
    switch (code) {
    case URLErrorCode::Unknown:
        return "An unknown error occurred.";
    case URLErrorCode::Cancelled:
        return "cancelled";
    // Shares its text with UnsupportedURL; only the numbers, -1000 and -1002, tell the two apart.
    case URLErrorCode::BadURL:
        return "unsupported URL";
    case URLErrorCode::TimedOut:
        return "The request timed out.";
    case URLErrorCode::UnsupportedURL:
        return "unsupported URL";
    case URLErrorCode::CannotFindHost:
        return "A server with the specified hostname could not be found.";
    case URLErrorCode::CannotConnectToHost:
        return "Could not connect to the server.";
    case URLErrorCode::NetworkConnectionLost:
        return "The network connection was lost.";
    case URLErrorCode::HTTPTooManyRedirects:
        return "too many HTTP redirects";
    case URLErrorCode::ResourceUnavailable:
        return "resource unavailable";
    case URLErrorCode::BadServerResponse:
        return "bad server response";
    case URLErrorCode::UserCancelledAuthentication:
        return "The user cancelled authentication.";
    case URLErrorCode::CannotDecodeContentData:
        return "cannot decode raw data";
    case URLErrorCode::CannotParseResponse:
        return "cannot parse response";
    case URLErrorCode::FileDoesNotExist:
        return "The requested URL was not found on this server.";
    case URLErrorCode::NoPermissionsToReadFile:
        return "The file cannot be opened because you do not have permission to view it.";
    case URLErrorCode::DataLengthExceedsMaximum:
        return "The resource exceeds the maximum size.";
    case URLErrorCode::SecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case URLErrorCode::ServerCertificateHasBadDate:
        return "The certificate for this server has expired or is not yet valid.";
    case URLErrorCode::ServerCertificateUntrusted:
        return "The certificate for this server is invalid.";
    case URLErrorCode::ServerCertificateHasUnknownRoot:
        return "The certificate for this server was signed by an unknown certifying authority.";
    case URLErrorCode::ClientCertificateRejected:
        return "The server did not accept the certificate.";
    case URLErrorCode::ClientCertificateRequired:
        return "The server requires a client certificate.";
    case URLErrorCode::CannotCreateFile:
        return "The download file could not be created.";
    case URLErrorCode::CannotOpenFile:
        return "The download file could not be opened.";
    case URLErrorCode::CannotWriteToFile:
        return "The download file could not be written.";
    case URLErrorCode::CannotMoveFile:
        return "The download file could not be moved.";
    }
    // Reached for an integer cast to the enum that matches no enumerator, such as -1006; the
    // enum's fixed int type permits such values.
    return "An unknown error occurred.";
}

} // namespace

Error makeURLError(URLErrorCode code, std::string detail)
{
    // Copied into a string so that the detail can be appended: TimedOut with "proxy" gives "The
    // request timed out. (proxy)".
    std::string message = descriptionFor(code);
    if (!detail.empty())
        message += " (" + detail + ")";
    return makeError(kURLErrorDomain, static_cast<int>(code), std::move(message));
}

// Both parts must match, since another domain may use the same number for something else.
bool isURLError(const Error& error, URLErrorCode code)
{
    return error.domain == kURLErrorDomain && error.code == static_cast<int>(code);
}

} // namespace platform
