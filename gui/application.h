// The application object: starts the platform, owns and runs the forms, shows what handlers throw.
#pragma once

#include "gui/classes.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QWidget;
class TForm;

// The command line of a desktop program, in the program's words.
struct TCommandLine {
    // What --version prints before the version record: the program's name.
    std::string Name;
    // What -h and --help print: the usage, the options, where the manual is.
    std::string Help;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Reads the command line before the platform starts, with no display needed: -h and --help
    // print the help, --version the name and version, to stdout, and end the program with
    // status 0; Qt's standard options are kept for Initialize; anything else ends it with one
    // line on stderr and status 2. argv must live as long as the program.
    void ReadCommandLine(int argc, char** argv, const TCommandLine& words);

    // Starts the platform; adopts one that is already running (as under a test runner).
    // Takes the icon, the version, the desktop id and the interface font from the program's records.
    void Initialize();
    std::string Title;

    // Creates a form owned by the application; the first one is the main form, and closing
    // its window ends the program.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = new T(this);
        if (!FMainForm)
            SetMainForm(reference);
    }

    // Shows the main form and runs the message loop until it closes or Terminate is called;
    // then frees the forms and, except on Wayland, the platform.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The standard display of an exception: a modal error box with its message.
    void ShowException(const std::exception& error);

    // The window the application's boxes belong to: the active one, else the main form's
    // while it shows; none before any window shows.
    QWidget* BoxOwner() const;

private:
    void SetMainForm(TForm* form);
    // The arguments Qt is started with, the program's name first; Qt keeps them for its life.
    std::vector<char*> FArguments;
    int FArgumentCount = 0;
    std::unique_ptr<QApplication> FOwnedApp;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

// The one application object; never freed, so nothing of the platform outlives it.
extern TApplication* Application;
