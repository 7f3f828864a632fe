// A program whose main form has a malformed resource: its start must fail loudly.
#include "tests/probeform.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

class TBrokenStart : public TProbeForm {
public:
    explicit TBrokenStart(TComponent*) : TProbeForm("TBrokenStart") {}
};

TBrokenStart* Broken = nullptr;

int main()
{
    try {
        Application->Initialize();
        Application->Title = "broken start";
        // Tells the test what the exception display showed, then closes it.
        auto* answer = new QTimer;
        QObject::connect(answer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::printf("%s|%s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
                std::fflush(stdout);
                box->accept();
            }
        });
        answer->start(5);
        Application->CreateForm(Broken);
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(error);
        return 1;
    }
    return 0;
}
