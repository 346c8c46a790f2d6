// The POSIX types that the engine's commit and record headers name (a file's owner, a set of
// signals, an errno value). Windows has neither: there they are stand-ins of the same width that
// its file layer (engine/win32/) leaves unused.
#ifndef TTFREFIT_ENGINE_HOST_TYPES_H_
#define TTFREFIT_ENGINE_HOST_TYPES_H_

#include <errno.h>
#include <signal.h>
#include <sys/types.h>

#ifdef _WIN32
typedef unsigned uid_t;
typedef _sigset_t sigset_t;
// The error a folder's entry that changed after its listing fails with; MinGW's errno.h lacks
// it, and no Win32 call sets it.
#ifndef ESTALE
#define ESTALE 116
#endif
#endif

#endif  // TTFREFIT_ENGINE_HOST_TYPES_H_
