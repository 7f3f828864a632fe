// Answering the modal message boxes a test makes the program open, and what they showed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

// Rows of text a label shows on screen: bands of rows with ink, told apart by blank rows.
inline int InkLines(QWidget* label)
{
    const QImage picture = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < picture.width() && !ink; ++x)
            ink = qGray(picture.pixel(x, y)) < 128;
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

// How far the centre of a window, with its frame, stands from the centre of area when that is
// more than within pixels either way; empty when it is centred.
inline QByteArray OffCentre(const QRect& frame, const QRect& area, double within)
{
    const QPointF off(frame.x() + frame.width() / 2.0 - (area.x() + area.width() / 2.0),
                      frame.y() + frame.height() / 2.0 - (area.y() + area.height() / 2.0));
    if (qAbs(off.x()) <= within && qAbs(off.y()) <= within)
        return {};
    return QString("%1, %2 off").arg(off.x()).arg(off.y()).toUtf8();
}

// What a modal box showed, and the answer given to it.
struct TBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    // Its text as laid out, and where it stood.
    int textLines = 0;
    bool textCut = false;
    QRect frame;
    QRect screen;
    // Sizes it took once on the screen: a person sees each as a jump.
    QList<QSize> resizedTo;
    // The window it belongs to.
    QWindow* owner = nullptr;
};

// Watches every message box for a resize once its window is on the screen.
class TBoxResizes : public QObject {
public:
    TBoxResizes(TBoxSeen* seen, QObject* parent) : QObject(parent), FSeen(seen) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Resize && box->windowHandle() && box->windowHandle()->isVisible())
            FSeen->resizedTo << static_cast<QResizeEvent*>(event)->size();
        return false;
    }

private:
    TBoxSeen* FSeen;
};

// How long a box may take to open before the answer gives up on it.
inline constexpr int BoxWaitMs = 20000;

// Answers the next modal message box once it is open: act gets the box and closes it. The
// answer lasts as long as the returned handle, and at most BoxWaitMs: a box that never opens
// leaves no poller behind to answer the next test's box with this test's dead locals.
inline std::shared_ptr<TBoxSeen> AnswerNextBox(std::function<void(QMessageBox*)> act)
{
    struct TAnswer {
        TBoxSeen seen;
        QTimer poll;
        QElapsedTimer waited;
    };
    auto answer = std::make_shared<TAnswer>();
    TBoxSeen* seen = &answer->seen;
    QTimer* poll = &answer->poll;
    QElapsedTimer* waited = &answer->waited;
    poll->setInterval(5);
    auto* resizes = new TBoxResizes(seen, poll);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, waited, resizes, act] {
        if (waited->hasExpired(BoxWaitMs)) {
            poll->stop();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // A layout still due would change the box on screen: let it come before looking.
        QCoreApplication::sendPostedEvents(box, QEvent::LayoutRequest);
        poll->stop();
        resizes->deleteLater();
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen->buttons << button->text();
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            seen->escapeButton = box->escapeButton()->text();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen->textLines = InkLines(label);
            // Less room than the text needs at the label's width is a cut.
            const QSize need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                                 : label->minimumSizeHint();
            seen->textCut = label->width() < need.width() || label->height() < need.height();
        }
        seen->frame = box->frameGeometry();
        seen->screen = box->screen()->availableGeometry();
        seen->owner = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        act(box);
    });
    waited->start();
    poll->start();
    // The handle shares the answer's life, so the poller goes when the test lets go of it.
    return std::shared_ptr<TBoxSeen>(answer, seen);
}

inline std::function<void(QMessageBox*)> ClickButton(const QString& label)
{
    return [label](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == label)
                button->click();
    };
}

inline std::function<void(QMessageBox*)> PressKey(Qt::Key key)
{
    return [key](QMessageBox* box) { QTest::keyClick(box, key); };
}
