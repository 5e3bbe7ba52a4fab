#pragma once
// The desktop program: one window holding a web view that shows the page from the asset table.

namespace korvel::shell {

// Runs until the user quits; returns the process's exit status. The files named on the command line are
// opened in the window. A second start while the window is open brings that window forward instead of
// opening another on the same data, and the files it names are opened there.
int runShell(int argc, char** argv);

}  // namespace korvel::shell
