// Answering the modal message boxes a test makes the program open, and what they showed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// What a modal box showed, and the answer given to it.
struct TBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
};

// Answers the next modal message box once it is open: act gets the box and closes it.
inline std::shared_ptr<TBoxSeen> AnswerNextBox(std::function<void(QMessageBox*)> act)
{
    auto seen = std::make_shared<TBoxSeen>();
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, seen, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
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
        act(box);
    });
    poll->start();
    return seen;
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
