// Program entry: read the command line, start the application, create the main window, run the loop.
#include "ui/Unit1.h"

namespace {

// The program's name, as its package and manual page give it.
const std::string ProgramName = MIRDONY_NAME;

const TCommandLine CommandLine = {
    ProgramName,
    "Usage: " + ProgramName + " [OPTION]...\n"
    "A sliding-tile puzzle: fifteen numbered tiles and a hole on a 4 x 4 board,\n"
    "played with the mouse or the keyboard. The game takes no other arguments.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the name and version and exit\n"
    "\n"
    "Qt's standard options work as in any Qt program, among them -platform NAME,\n"
    "-display DISPLAY, -style STYLE and -qwindowgeometry GEOMETRY.\n"
    "\n"
    "The manual: " + ProgramName + "(6), shown by 'man 6 " + ProgramName + "'.\n",
};

}  // namespace

int main(int argc, char** argv)
{
    Application->ReadCommandLine(argc, argv, CommandLine);
    try {
        InitializeApplication();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(error);
        // A start that failed must not look like a clean exit.
        return 1;
    }
    return 0;
}
