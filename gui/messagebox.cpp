// The message box: its buttons, its width and its place on the screen.
#include "gui/messagebox_p.h"

#include "gui/accessible/accessible_p.h"
#include "gui/x11/placement_p.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct ButtonKind {
    TMsgDlgBtn flag;
    const char* label;
    QMessageBox::ButtonRole role;
    TModalResult result;
};

constexpr ButtonKind ButtonKinds[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
};

// QMessageBox wraps its text at half the screen's width, and centres itself before it has
// taken its final size; this one keeps each line unwrapped while the screen has room for it,
// and is centred once its size is known.
class TMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        // Restored from minimized, the dialog stays where it was (the player may have moved it).
        if (event->spontaneous())
            return;
        const QMargins frame = ExpectedFrame(this);
        const int natural = NaturalWidth();
        const QRect area = WorkArea(this, QSize(natural, height()));
        // At least one pixel wide: a zero-width window is never mapped, so the dialog would not show.
        FWidth = std::max(1, std::min(natural, area.width() - frame.left() - frame.right()));
        Fit();
        PlaceAtFixedSize(this, area);
    }

    bool event(QEvent* event) override
    {
        // QMessageBox resizes itself on each layout request, so the dialog would flicker between
        // its own width and this one; once the width is chosen here, it is kept.
        if (event->type() == QEvent::LayoutRequest && FWidth > 0) {
            const bool done = QDialog::event(event);
            Fit();
            return done;
        }
        return QMessageBox::event(event);
    }

private:
    // The width that shows every line of the text on one line.
    int NaturalWidth()
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout())
            return width();
        const bool wraps = label->wordWrap();
        label->setWordWrap(false);
        layout()->activate();
        const int natural = layout()->totalMinimumSize().width();
        label->setWordWrap(wraps);
        return natural;
    }

    void Fit()
    {
        if (!layout())
            return;
        layout()->activate();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(FWidth)
                                                         : layout()->totalMinimumSize().height();
        if (size() != QSize(FWidth, height))
            setFixedSize(FWidth, height);
    }

    int FWidth = 0;
};

}  // namespace

int RunMessageBox(const std::string& title, QMessageBox::Icon icon, const std::string& text, TMsgDlgButtons buttons,
                  QWidget* owner)
{
    TMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    // Read with the title as the dialog opens. Where Qt has announcements (6.8), Orca 48 reads a
    // dialog's description instead of its labels; Orca 43 reads the labels, and would read a
    // description too.
    if (CanAnnounce())
        box.setAccessibleDescription(box.text());
    std::vector<std::pair<QPushButton*, TModalResult>> made;
    QPushButton* escape = nullptr;
    for (const ButtonKind& kind : ButtonKinds) {
        if (!(buttons & kind.flag))
            continue;
        QPushButton* button = box.addButton(QString::fromUtf8(kind.label), kind.role);
        made.emplace_back(button, kind.result);
        if (made.size() == 1)
            box.setDefaultButton(button);
        if (kind.flag == mbNo || kind.flag == mbCancel || !escape)
            escape = button;
    }
    box.setEscapeButton(escape);
    if (owner) {
        BelongTo(&box, owner);
        KeepInReach(&box, owner);
    }
    box.exec();
    // With no window manager nothing gives keyboard focus back once the dialog closes. A Wayland
    // compositor does, and a client's own activation there can outlive the dialog's surface.
    if (owner && ProgramPlacesWindows() && owner->window()->isVisible())
        owner->window()->activateWindow();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button)
            return result;
    return mrCancel;
}
