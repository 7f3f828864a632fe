// The checks of a start: the platform's messages held back, a screen that can show the window, a font.
#pragma once

#include <memory>

class QApplication;

// Starts Qt's application object on argc and argv, which Qt keeps for its life. Where the
// platform cannot start, has no screen, or cannot paint on it, ends the program with one line
// and status 1 instead of Qt's several lines and its abort.
std::unique_ptr<QApplication> StartPlatform(int& argc, char** argv);

// The interface's face, named by the program's record UIFONT; says where no font at all is found.
void UseInterfaceFont();
