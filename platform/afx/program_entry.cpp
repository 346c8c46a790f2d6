// The entry point of a dialog program, as the class library's own entry code provides it: the
// program's one application object is run by RunProgram (see afx_win.h).
#include "afx_win.h"

int main(int argc, char** argv) {
  return refit::afx::RunProgram(argc, argv);
}
