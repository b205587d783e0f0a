#pragma once

#include <QString>

// Host services that the program needs from the desktop it runs on.
namespace Platform {

// The user's documents folder, without a trailing "/". The environment variable
// VEYRA_DOCUMENTS overrides it (tests point it at a temporary folder).
QString documentsFolder();

// The program's own folder below the documents folder ("<documents>/Veyra"),
// created when missing. Returns an empty string when it cannot be created.
QString programFolder();

} // namespace Platform
