// Forms built from their stored resource, and the application object that runs them.
#pragma once

#include "gui/classes.h"
#include "gui/graphics.h"
#include "gui/menus.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QImage;
class QWidget;

class TForm;

// The handlers a form class publishes to its stored resource, by name.
class TMethod {
public:
    template <class F>
    TMethod(const char* name, void (F::*method)(TObject*))
        : Name(name), Notify([method](TForm* form, TObject* sender) { (static_cast<F*>(form)->*method)(sender); })
    {
    }
    template <class F>
    TMethod(const char* name, void (F::*method)(TObject*, TMouseButton, TShiftState, int, int))
        : Name(name),
          Mouse([method](TForm* form, TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
              (static_cast<F*>(form)->*method)(sender, button, shift, x, y);
          })
    {
    }

    std::string Name;
    std::function<void(TForm*, TObject*)> Notify;
    std::function<void(TForm*, TObject*, TMouseButton, TShiftState, int, int)> Mouse;
};
using TMethodTable = std::vector<TMethod>;

enum TPosition { poDesigned, poDesktopCenter, poScreenCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1u << 0, biMinimize = 1u << 1, biMaximize = 1u << 2 };
using TBorderIcons = unsigned;

class TFormWindow;

// The client area as assistive technology reads it: a table of cells Pitch pixels apart, each
// showing a Size-pixel square. A Pitch of 0 leaves the area a plain one.
struct TCellGrid {
    std::string Name;
    int Pitch = 0;
    int Size = 0;
};
// The name a cell of the grid is read by.
using TCellNameEvent = std::function<std::string(TObject* Sender, int Col, int Row)>;

class TForm : public TComponent {
public:
    // Applies the stored resource named after the class (TForm1 -> TFORM1) before the
    // derived constructor's body runs; throws Exception naming what is wrong with it.
    TForm(TComponent* Owner, const std::string& className, const TMethodTable& methods);
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    int ClientWidth() const { return FClientWidth; }
    void SetClientWidth(int width);
    int ClientHeight() const { return FClientHeight; }
    void SetClientHeight(int height);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    void SetBorderStyle(TFormBorderStyle style);
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }
    int Left() const;
    int Top() const;
    void SetBounds(int left, int top);
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);

    // The canvas reads this font at every TextOut.
    TFont Font;
    TCanvas* Canvas;

    TNotifyEvent OnShow;
    TNotifyEvent OnPaint;
    TMouseEvent OnMouseDown;

    // A cell's "Press" reaches OnMouseDown as a left press at the cell's centre.
    TCellGrid AccessibleGrid;
    TCellNameEvent OnCellName;

    // Runs OnShow, then places the window for its size at that moment and shows it.
    void Show();
    void Close();
    // Asks for a paint: the client area is erased to Color and OnPaint draws it again.
    void Invalidate();

    // The component of that name and class; throws when the resource did not make one.
    template <class T>
    T* Component(const std::string& name) const
    {
        T* found = dynamic_cast<T*>(FindComponent(name));
        if (!found)
            ThrowMissing(name);
        return found;
    }

    // The top-level window, for tests and the platform.
    QWidget* Handle() const;

private:
    friend class TFormWindow;
    friend class TClientWidget;
    void Relayout();
    void FitPicture();
    void Paint();
    [[noreturn]] void ThrowMissing(const std::string& name) const;

    std::unique_ptr<QImage> FPicture;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TFormWindow> FWindow;
    TMainMenu* FMenu = nullptr;
    int FClientWidth = 0;
    int FClientHeight = 0;
    int FBorderWidth = 0;
    TColor FColor = clMenu;
    TPosition FPosition = poDesigned;
    bool FNeedsPaint = true;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the platform; adopts one that is already running (as under a test runner).
    // Takes the icon, the version and the desktop id from the program's records.
    void Initialize();
    std::string Title;

    // Creates a form owned by the application; the first one is the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = MakeOwned<T>(this);
        if (!FMainForm)
            FMainForm = reference;
    }
    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and runs the message loop until it closes or Terminate is called;
    // then frees the forms and, except on Wayland, the platform.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The standard display of an exception: a modal error box with its message.
    void ShowException(const std::exception& error);

    // Calls a handler; what it throws is shown and the loop goes on.
    void Call(const std::function<void()>& handler);

private:
    friend class TForm;
    std::unique_ptr<QApplication> FOwnedApp;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

// The one application object; never freed, so nothing of the platform outlives it.
extern TApplication* Application;
