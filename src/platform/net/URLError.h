#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace platform {

// The domain of load failures, with the system's numbering so that stored and compared
// codes keep their meaning.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

enum class URLErrorCode : int {
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    UnsupportedURL = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    HTTPTooManyRedirects = -1007,
    ResourceUnavailable = -1008,
    BadServerResponse = -1011,
    UserCancelledAuthentication = -1012,
    CannotDecodeContentData = -1016,
    CannotParseResponse = -1017,
    FileDoesNotExist = -1100,
    NoPermissionsToReadFile = -1102,
    DataLengthExceedsMaximum = -1103,
    SecureConnectionFailed = -1200,
    ServerCertificateHasBadDate = -1201,
    ServerCertificateUntrusted = -1202,
    ServerCertificateHasUnknownRoot = -1203,
    ClientCertificateRejected = -1205,
    ClientCertificateRequired = -1206,
    CannotCreateFile = -3000,
    CannotOpenFile = -3001,
    CannotWriteToFile = -3003,
    CannotMoveFile = -3005,
};

// An error of kURLErrorDomain with the standard description of the code, followed by the
// detail when one is given.
Error makeURLError(URLErrorCode, std::string detail = {});
bool isURLError(const Error&, URLErrorCode);

} // namespace platform
