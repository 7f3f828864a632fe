// A form of the tests' own, built from resources in tests/forms, that counts and can fail.
#pragma once

#include "gui/application.h"
#include "gui/forms.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Lets a test watch form events and make a handler throw. The constructor hands TForm the handlers
// by name through Methods(). Paint, mouse, key and click handlers record their event first and
// call Fail last, so the counts include the event that threw.
class TProbeForm : public TForm {
public:
    explicit TProbeForm(const std::string& className = "TProbeForm") : TForm(nullptr, className, Methods()) {}

    void ProbeShow(TObject*)
    {
        ++Shows;
        if (QuitOnShow)
            Application->Terminate();
    }
    void ProbePaint(TObject*)
    {
        ++Paints;
        if (DrawOnPaint)
            Canvas->Rectangle(0, 0, 10, 10);
        Fail(FailPaint);
    }
    void ProbeMouse(TObject*, TMouseButton button, TShiftState shift, int x, int y)
    {
        ++Presses;
        LastPress = {x, y};
        LastButton = button;
        LastShift = shift;
        Fail(FailMouse);
    }
    void ProbeKey(TObject*, TKey key, TShiftState shift)
    {
        Keys.push_back({key, shift});
        Fail(FailKey);
    }
    void ProbeClick(TObject* sender)
    {
        // Null when the sender is not a TMenuItem; the click still counts.
        Clicked = dynamic_cast<TMenuItem*>(sender);
        ++Clicks;
        Fail(FailClick);
    }

    int Shows = 0, Paints = 0, Presses = 0, Clicks = 0;
    // Starts outside the client area, so a press at (0, 0) differs from no press.
    std::pair<int, int> LastPress{-1, -1};
    TMouseButton LastButton = mbMiddle;
    TShiftState LastShift = 0;
    TMenuItem* Clicked = nullptr;
    std::vector<std::pair<TKey, TShiftState>> Keys;
    bool FailPaint = false, FailMouse = false, FailKey = false, FailClick = false, QuitOnShow = false,
         DrawOnPaint = false;

    static const TMethodTable& Methods()
    {
        // A local static, because the base constructor needs the table before this class's own
        // members exist.
        static const TMethodTable methods = {
            {"ProbeShow", &TProbeForm::ProbeShow},
            {"ProbePaint", &TProbeForm::ProbePaint},
            {"ProbeMouse", &TProbeForm::ProbeMouse},
            {"ProbeKey", &TProbeForm::ProbeKey},
            {"ProbeClick", &TProbeForm::ProbeClick},
        };
        return methods;
    }

private:
    static void Fail(bool& armed)
    {
        if (!armed)
            return;
        // Disarmed before the throw, through the reference: with FailPaint set, the first paint
        // throws and the second returns normally, leaving Paints at 2.
        armed = false;
        throw std::runtime_error("probe failure");
    }
};
