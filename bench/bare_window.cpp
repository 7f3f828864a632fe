// The floor of what Qt allows: a window with a menu bar and a 200 x 200 client painted amber.
#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Client : public QWidget {
public:
    Client() { setFixedSize(200, 200); setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    // The same amber as the game's tiles, so the probe sees both pictures the same way.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 204, 102)); }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* bar = new QMenuBar(&window);
    QMenu* game = bar->addMenu(QStringLiteral("Игра"));
    game->addAction(QStringLiteral("Новая игра"));
    game->addAction(QStringLiteral("Выход"), &app, &QApplication::quit);
    QMenu* style = bar->addMenu(QStringLiteral("Cтиль"));
    style->addAction(QStringLiteral("Тармик"));
    style->addAction(QStringLiteral("Классик"));
    style->addAction(QStringLiteral("Стандарт"));
    bar->addAction(QStringLiteral("???"));
    bar->addAction(QStringLiteral("Ходов: 0"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setMenuBar(bar);
    layout->addWidget(new Client);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return app.exec();
}
