// Program entry: start the application, create the main window, run the loop.
#include "ui/Unit1.h"

int main()
{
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
