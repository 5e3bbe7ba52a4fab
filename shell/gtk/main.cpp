// The desktop shell's entry point: starts the shell and runs its window until the user quits.
#include "gtk/shell_app.h"

int main(int argc, char** argv) {
    return korvel::shell::runShell(argc, argv);
}
