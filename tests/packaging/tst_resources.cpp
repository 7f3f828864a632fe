// The icon and version the game carries inside it, as the running application sees them.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QtTest>

#include "gui/application.h"

class TstResources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Application->Initialize(); }

    // Each record as the application reports it, against the value the build set.
    void recordsReachTheApplication_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version") << QCoreApplication::applicationVersion() << QStringLiteral(MIRDONY_VERSION);
        // The Wayland app id, which must name the desktop entry.
        QTest::newRow("desktop file name") << QGuiApplication::desktopFileName() << QStringLiteral(MIRDONY_APP_ID);
    }

    void recordsReachTheApplication()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    void windowIconIsThe32PixelIcon()
    {
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));

        const QImage expected(QStringLiteral(MIRDONY_ICON_32));
        QVERIFY(!expected.isNull());
        const QImage shown = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown, expected.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(TstResources)
#include "tst_resources.moc"
