// The checks of a start: the platform's messages held back, a screen that can show the window, a font.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QApplication;
class QWidget;

// The arguments for Qt out of a command line, the program's name first and a null last. -h and
// --help print help, --version the name and the version record, each to stdout, and end the
// program with status 0; an option that is neither one of these nor Qt's ends it with one line
// on stderr and status 2. Needs no display.
std::vector<char*> QtArguments(int argc, char** argv, const std::string& name, const std::string& help);

// Starts Qt's application object on argc and argv, which Qt keeps for its life. Where the
// platform cannot start, has no screen, or a scale that leaves nothing to show, ends the program
// with one line and status 1 instead of Qt's several lines and its abort. Qt's messages are held
// until ReleaseStartupMessages, so that a start refused later still says one line.
std::unique_ptr<QApplication> StartPlatform(int& argc, char** argv);

// Writes the messages held since the platform started, in their order, and holds no more.
void ReleaseStartupMessages();

// Ends the program with one line where the main window cannot be played: where the settings
// make it under 64 device pixels a side, more than four times the screen each way, or put its
// client area, which begins clientTop pixels down, below the screen's bottom edge; or where Qt
// cannot paint on the screen. Called as the window is about to show, before it is mapped or
// painted.
void CheckWindowCanShow(QWidget* window, int clientTop);

// The interface's face, named by the program's record UIFONT; says where no font at all is found.
void UseInterfaceFont();
