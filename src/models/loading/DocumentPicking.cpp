/*
 * Holds the process-wide picker pointer, null until set and replaced without deleting the old one.
 */
#include "models/loading/DocumentPicking.h"

namespace vu {

namespace {
DocumentPicking* s_shared = nullptr;
}

DocumentPicking* DocumentPicking::shared() { return s_shared; }

void DocumentPicking::setShared(DocumentPicking* picker) { s_shared = picker; }

} // namespace vu
