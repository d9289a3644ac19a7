/*
 * Holds the process-wide pointers behind current() and setCurrent() of two command services. Both
 * start as null and are not owned, so an installed object must stay alive until it is replaced,
 * and callers must check for null.
 */
#include "commands/model/DropboxAuthorization.h"
#include "commands/model/HiddenPageElements.h"

namespace vu {

namespace {

const HiddenPageElements* s_hiddenPageElements = nullptr;
const DropboxAuthorization* s_dropboxAuthorization = nullptr;

} // namespace

const HiddenPageElements* HiddenPageElements::current() { return s_hiddenPageElements; }
void HiddenPageElements::setCurrent(const HiddenPageElements* answer) { s_hiddenPageElements = answer; }

const DropboxAuthorization* DropboxAuthorization::current() { return s_dropboxAuthorization; }
void DropboxAuthorization::setCurrent(const DropboxAuthorization* answer) { s_dropboxAuthorization = answer; }

} // namespace vu
