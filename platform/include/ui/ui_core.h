// The core's own side of the presentation seam: the presentations it knows by name, installing
// one, bringing the screen up to date, the transcript and the end of a scripted run.
#ifndef TTFREFIT_PLATFORM_INCLUDE_UI_UI_CORE_H_
#define TTFREFIT_PLATFORM_INCLUDE_UI_UI_CORE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cell_grid.h"
#include "presentation.h"

namespace refit::platform {

// Presentations by name ("headless", "terminal"); the program entry registers them.
void RegisterPresentation(std::string_view name, PresentationFactory factory);
PresentationFactory FindPresentation(std::string_view name);

// Installs the presentation the core draws to and reads input from (replacing the previous
// one, which is destroyed); null leaves the core without a screen, when nothing is drawn and
// waiting for input ends the program as a script end would.
void InstallPresentation(std::unique_ptr<Presentation> presentation);
Presentation* CurrentPresentation();

// The screen as the core last composed it: what the presentation shows.
const CellGrid& ScreenGrid();
// Paints what is pending, composes the screen and flushes it to the presentation.
void UpdateScreen();
// Composes and sends every cell again (after the presentation lost its screen, on resize).
void RedrawScreen();
// Text snapshot of the screen: ToText(), a line "----", AttributesText().
std::string ScreenSnapshot();
// The smallest screen on which every shown window fits.
GridSize RequiredScreenSize();

// ---- The transcript ----

// Lines of tab-separated UTF-8 fields, one per event (dialog opened, message box shown, ...);
// see docs/headless.md. The core converts ANSI texts before writing. Tabs, newlines and
// backslashes inside a field are written as \t, \n and \\.
class TranscriptSink {
 public:
  virtual ~TranscriptSink() = default;
  virtual void WriteLine(const std::vector<std::string>& fields) = 0;
};
// A sink that appends to a file, flushing each line; null when the file cannot be opened.
std::unique_ptr<TranscriptSink> MakeFileTranscript(const std::string& path, std::string* error);
void InstallTranscript(std::unique_ptr<TranscriptSink> sink);
void WriteTranscript(const std::vector<std::string>& fields);
std::string EscapeTranscriptField(std::string_view field);

// ---- Ending a scripted run ----

// Writes "<script>:<line>: <message>" to standard error, gives the screen back and ends the
// process with exit status 3: an action could not be carried out, or input ended while a
// window still waited for it.
[[noreturn]] void FailScript(int line, std::string_view message);
// The script's name used in those lines (set by the headless presentation).
void SetScriptName(std::string name);

// Exit status of a run whose script failed.
inline constexpr int kScriptFailureStatus = 3;

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_UI_UI_CORE_H_
