#pragma once

#include <QString>

// Where the program's own files lie: beside the program (the build folder, a copied program
// folder) or, for an installed program, in the share folders next to its bin folder.
namespace RVPaths {

/// True for a program installed as bin/rolvane beside share/rolvane: its folder is the
/// system's, so config.ini belongs in the user's config folder.
bool isInstalled();

/// The first existing folder of the program's files of that kind ("i18n", "doc",
/// "examples"), or the folder beside the program when none exists.
QString dataFolder(const QString &name);

} // namespace RVPaths
