// The icon and version the game carries inside it, as the running application sees them.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QtTest>

#include "gui/forms.h"

class TstResources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Application->Initialize(); }

    void versionIsTheProjectVersion()
    {
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(MIRDONY_VERSION));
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
