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
// taken its final size; this box keeps each line whole while the screen has room for it,
// and is centred once its size is known.
class TMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        // Back from minimized, the box stays where it stood (the player may have moved it).
        if (event->spontaneous())
            return;
        const QMargins frame = ExpectedFrame(this);
        const int natural = NaturalWidth();
        const QRect area = WorkArea(this, QSize(natural, height()));
        // Never narrower than one pixel: a box of no width is never mapped, and its modality with it.
        FWidth = std::max(1, std::min(natural, area.width() - frame.left() - frame.right()));
        Fit();
        PlaceAtFixedSize(this, area);
    }

    bool event(QEvent* event) override
    {
        // QMessageBox sizes itself again on each layout request, which on screen shows as the box
        // jumping to its own width and back; once the width is chosen here, only this one holds.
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
    // Read with the title as the box opens. Orca 48, on the platform that has announcements, reads
    // a box's description for it and not its labels; Orca 43 finds the text among the labels and
    // would read a description as well.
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
    // With no window manager nobody gives the keys back to the window once its box is gone. A
    // Wayland compositor does, and a client's own activation there can outlive the box's surface.
    if (owner && ProgramPlacesWindows() && owner->window()->isVisible())
        owner->window()->activateWindow();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button)
            return result;
    return mrCancel;
}
