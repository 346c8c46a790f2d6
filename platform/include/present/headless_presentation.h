// The headless presentation: input from an action script, the cells the core sends kept so that
// they can be compared with the core's screen. See docs/headless.md.
#ifndef TTFREFIT_PLATFORM_INCLUDE_PRESENT_HEADLESS_PRESENTATION_H_
#define TTFREFIT_PLATFORM_INCLUDE_PRESENT_HEADLESS_PRESENTATION_H_

#include <memory>
#include <string>

#include "presentation.h"

namespace refit::platform {

// The headless presentation over an action script given as text (tests) or read from a file.
// `screen` 0 x 0 is the default size, 100 x 32 cells.
std::unique_ptr<Presentation> MakeHeadlessPresentation(std::string script_text,
                                                       std::string script_name,
                                                       std::string script_dir,
                                                       GridSize screen = {});

// The headless presentation as a program starts it: over the script file options.script_path
// (TTFREFIT_SCRIPT), or over no input when it is empty. Null with `error` set when the script
// cannot be read.
std::unique_ptr<Presentation> StartHeadlessPresentation(const PresentationOptions& options,
                                                        std::string* error);

// The cells a headless presentation was sent, as it keeps them for the tests; null for another
// presentation.
const CellGrid* HeadlessShown(const Presentation* presentation);

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_PRESENT_HEADLESS_PRESENTATION_H_
