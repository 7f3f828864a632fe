// Forms built from their stored resource.
#pragma once

#include "gui/classes.h"
#include "gui/formtypes.h"
#include "gui/graphics.h"
#include "gui/menus.h"

#include <memory>
#include <string>

class QImage;
class QObject;
class QWidget;

class TFormWindow;
class TFormClient;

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
    // Every style gives the same fixed-size normal window.
    void SetBorderStyle(TFormBorderStyle style);
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }
    int Left() const;
    int Top() const;
    // Moves the window only where the platform lets a program place its windows; a Position
    // that centres it places it again as it shows. Sizes are set by ClientWidth and ClientHeight.
    void SetBounds(int left, int top);
    // The language of the form's texts, as a locale name ("ru_RU"): assistive technology reads it
    // as the application's locale, whatever the desktop's is.
    void SetLanguage(const std::string& locale);
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);

    // The canvas reads this font at every TextOut.
    TFont Font;
    TCanvas* Canvas;

    TNotifyEvent OnShow;
    TNotifyEvent OnPaint;
    TMouseEvent OnMouseDown;
    // Every key pressed while the client area has the keyboard; the window's own keys (F10 for
    // the menu bar) work after it all the same.
    TKeyEvent OnKeyDown;
    // The client area lost the keyboard focus: to the menu bar, a message box or another window.
    TNotifyEvent OnExit;

    // A cell's "Press" reaches OnMouseDown as a left press at the cell's centre.
    TCellGrid AccessibleGrid;
    TCellNameEvent OnCellName;
    TCellNameEvent OnCellDescription;
    // The cell that holds the keyboard focus while the client area has it. Each call reports it to
    // assistive technology again.
    void SetFocusedCell(int Col, int Row);
    int FocusedCol() const;
    int FocusedRow() const;
    // Has assistive technology speak text once, for what no change of focus carries: at once while
    // the client area has the keyboard focus, else once it has it back. Where the platform has
    // announcements (see Announces) it is one; elsewhere it is the focused cell's description
    // from its next focus event until the focus or the board moves on, so that a screen reader
    // reads it once and never on a later visit.
    void Announce(const std::string& text);
    static bool Announces();
    // Reports a change drawn on the grid in the order a screen reader needs: the cells whose names
    // changed, then the focused cell where it moved, changed or carries the text, then the text.
    void TellChange(const TGridChange& change);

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
    // The client area's view of the form.
    friend class TFormClient;
    const QImage& PaintedPicture();
    void Relayout();
    void FitPicture();
    void Paint();
    [[noreturn]] void ThrowMissing(const std::string& name) const;
    bool ClientHoldsKeys() const;
    void AnnouncePending();

    std::unique_ptr<QImage> FPicture;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TFormClient> FClient;
    std::unique_ptr<TFormWindow> FWindow;
    std::unique_ptr<QObject> FExitWatch;
    TMainMenu* FMenu = nullptr;
    int FClientWidth = 0;
    int FClientHeight = 0;
    int FBorderWidth = 0;
    TColor FColor = clMenu;
    TPosition FPosition = poDesigned;
    bool FNeedsPaint = true;
    bool FPainting = false;
    std::string FPendingAnnouncement;
};
