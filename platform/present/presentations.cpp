/*
 * Hands over the addresses of the two creating functions under fixed names, without calling either
 * one here.
 */
#include "presentations.h"

#include "headless_presentation.h"
#include "presentation.h"
#include "terminal_presentation.h"
#include "ui_core.h"

namespace refit::platform {

void RegisterPresentations() {
  RegisterPresentation("headless", &StartHeadlessPresentation);
  RegisterPresentation("terminal", &MakeTerminalPresentation);
}

}  // namespace refit::platform
