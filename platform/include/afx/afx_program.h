// How a dialog program's engine reaches the fonts the user names: the opener it is given and
// whether each repair is flushed to the disk before it is reported. On the stand-in system the
// opener maps Windows paths onto host files and gives the host path it opened in `host_path`
// (and the setting is the stand-in's); on Windows it is null, the engine's own Win32 files,
// which take the ANSI paths as they are.
#ifndef TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_PROGRAM_H_
#define TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_PROGRAM_H_

#include <cstdio>
#include <string>

namespace refit::afx {

using FileOpener = std::FILE* (*)(const char* path, const char* mode, std::string& host_path);

FileOpener ProgramFileOpener();
bool ProgramRepairsDurable();

}  // namespace refit::afx

#endif  // TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_PROGRAM_H_
