// The application object: starts the platform, owns and runs the forms, shows what handlers throw.
#pragma once

#include "gui/classes.h"

#include <exception>
#include <memory>
#include <string>

class QApplication;
class QWidget;
class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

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
    std::unique_ptr<QApplication> FOwnedApp;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

// The one application object; never freed, so nothing of the platform outlives it.
extern TApplication* Application;
