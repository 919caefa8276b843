// The traffic graph: sample intervals per range, rates from the client
// model's byte totals, and the pixels of the grabbed widget (black when
// empty, the baseline, the grid, the range label and the two curves); the
// byte-count and range texts of the traffic page.
#include "qt/trafficgraphwidget.h"

#include "consensus/chainparams.h"
#include "net/net.h"
#include "qt/clientmodel.h"
#include "qt/optionsmodel.h"
#include "test/util/datadir_setup.h"

#include <QImage>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace
{
// Widget size: a plot of 800 x 200 pixels, so that a value v of peak p lies
// at row 210 - 200 v / p and sample i at column 810 - i.
const int W = 820, H = 220;

const QRgb BLACK = qRgb(0, 0, 0);
const QRgb GRAY = QColor(Qt::gray).rgb();
const QRgb DARK_GRAY = QColor(Qt::gray).darker(200).rgb();

QImage Grab(TrafficGraphWidget& graph) { return graph.grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool AllBlack(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != BLACK) return false;
    return true;
}

// Channel values within 2 of the expected colour (alpha blending rounds).
bool Near(QRgb got, int r, int g, int b)
{
    return qAbs(qRed(got) - r) <= 2 && qAbs(qGreen(got) - g) <= 2 && qAbs(qBlue(got) - b) <= 2;
}
} // namespace

class TrafficGraphWidgetTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDataDirectory> dataDir;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> client;

    // One tick after the given bytes in and out, at the 5-minute range's
    // interval of 375 ms: 3840 bytes give 10 KB/s.
    static void Tick(TrafficGraphWidget& graph, quint64 nIn, quint64 nOut)
    {
        CountBytesReceived(nIn);
        CountBytesSent(nOut);
        graph.updateRates();
    }

    std::unique_ptr<TrafficGraphWidget> MakeGraph()
    {
        auto graph = std::make_unique<TrafficGraphWidget>();
        graph->resize(W, H);
        graph->setGraphRangeMins(5);
        graph->setClientModel(client.get());
        return graph;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("trafficgraph");
        dataDir.reset(new TestDataDirectory());
        SelectNetwork(CBaseChainParams::REGTEST);
        QSettings().clear();
        options.reset(new OptionsModel());
        client.reset(new ClientModel(options.get()));
    }

    void cleanupTestCase()
    {
        client.reset();
        options.reset();
        QSettings().clear();
        dataDir.reset();
    }

    void intervalFollowsRange()
    {
        TrafficGraphWidget graph;
        auto* timer = graph.findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        for (int mins : {5, 30, 1440}) {
            graph.setGraphRangeMins(mins);
            QCOMPARE(graph.graphRangeMins(), mins);
            QCOMPARE(timer->interval(), mins * 75);
            QVERIFY(timer->isActive());
        }
    }

    // Nothing sampled, only zeros, or no client model: plain black.
    void emptyIsBlack()
    {
        auto graph = MakeGraph();
        QVERIFY(AllBlack(Grab(*graph), QRect(0, 0, W, H)));
        Tick(*graph, 0, 0);
        QVERIFY(AllBlack(Grab(*graph), QRect(0, 0, W, H)));

        TrafficGraphWidget unattached;
        unattached.resize(W, H);
        unattached.setGraphRangeMins(5);
        CountBytesReceived(100000);
        unattached.updateRates();
        QVERIFY(AllBlack(Grab(unattached), QRect(0, 0, W, H)));
    }

    // 100 samples of 10 KB/s in and 5 KB/s out: peak 10, label 10 KB/s off
    // the top, no grid line of 10, and a finer grid of 1 with its own label.
    void curvesGridAndLabels()
    {
        auto graph = MakeGraph();
        for (int i = 0; i < 100; ++i)
            Tick(*graph, 3840, 1920);
        const QImage image = Grab(*graph);

        QCOMPARE(image.pixel(100, 210), GRAY);      // baseline
        QCOMPARE(image.pixel(9, 210), BLACK);       // margin
        QCOMPARE(image.pixel(811, 210), BLACK);     // margin
        QCOMPARE(image.pixel(600, 190), DARK_GRAY); // 1 KB/s
        QCOMPARE(image.pixel(600, 30), DARK_GRAY);  // 9 KB/s
        QCOMPARE(image.pixel(600, 200), BLACK);
        QCOMPARE(image.pixel(600, 10), BLACK);      // no line at the peak itself

        // The finer grid's label "1 KB/s" stands just above its line, from
        // the left margin; nothing is written further right.
        QVERIFY(!AllBlack(image, QRect(10, 176, 50, 12)));
        QVERIFY(AllBlack(image, QRect(300, 176, 50, 12)));

        // Sample i is at column 810 - i; the oldest (i = 99) at 711.
        QVERIFY(Near(image.pixel(760, 10), 0, 255, 0));  // incoming outline at the peak
        QVERIFY(Near(image.pixel(760, 110), 255, 0, 0)); // outgoing outline at 5 KB/s
        QVERIFY(Near(image.pixel(760, 60), 0, 128, 0));  // incoming area alone
        QVERIFY(Near(image.pixel(760, 160), 128, 64, 0)); // outgoing over incoming
        QCOMPARE(image.pixel(700, 160), BLACK);           // left of the oldest sample

        // Cleared: black again until the next sample.
        graph->clear();
        QVERIFY(AllBlack(Grab(*graph), QRect(0, 0, W, H)));
    }

    // A peak of 250 KB/s: grey lines at 100 and 200, darker ones every 10
    // except where the grey lines lie.
    void finerGridSkipsCoarseLines()
    {
        auto graph = MakeGraph();
        Tick(*graph, 96000, 0);
        const QImage image = Grab(*graph);
        QCOMPARE(image.pixel(100, 130), GRAY);      // 100
        QCOMPARE(image.pixel(100, 50), GRAY);       // 200
        QCOMPARE(image.pixel(100, 202), DARK_GRAY); // 10
        QCOMPARE(image.pixel(100, 58), DARK_GRAY);  // 190
        QCOMPARE(image.pixel(100, 126), BLACK);
    }

    // The 801st sample pushes out the oldest, which held the peak.
    void keeps800Samples()
    {
        auto graph = MakeGraph();
        Tick(*graph, 7680, 0); // 20 KB/s
        for (int i = 0; i < 799; ++i)
            Tick(*graph, 3840, 0);
        QVERIFY(Near(Grab(*graph).pixel(400, 115), 0, 128, 0)); // 10 of 20: below the middle
        QCOMPARE(Grab(*graph).pixel(400, 25), BLACK);
        Tick(*graph, 3840, 0);
        QVERIFY(Near(Grab(*graph).pixel(400, 25), 0, 128, 0)); // 10 is now the peak
    }

    void formatBytes_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << "0 B";
        QTest::newRow("below a KB") << quint64(1023) << "1023 B";
        QTest::newRow("one KB") << quint64(1024) << "1 KB";
        QTest::newRow("KB remainder dropped") << quint64(1536) << "1 KB";
        QTest::newRow("below a MB") << quint64(1048575) << "1023 KB";
        QTest::newRow("MB") << quint64(5000000) << "4 MB";
        QTest::newRow("GB") << quint64(3221225472ULL) << "3 GB";
        QTest::newRow("many GB") << quint64(5) * 1024 * 1024 * 1024 * 1024 << "5120 GB";
    }

    void formatBytes()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(TrafficGraphWidget::formatBytes(bytes), text);
    }

    void rangeLabel_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("mins");
        QTest::addColumn<QString>("text");
        QTest::newRow("minimum") << 1 << 5 << "5 m";
        QTest::newRow("start") << 6 << 30 << "30 m";
        QTest::newRow("hour and a half") << 18 << 90 << "1 h 30 m";
        QTest::newRow("maximum") << 288 << 1440 << "1 d";
    }

    void rangeLabel()
    {
        QFETCH(int, slider);
        QFETCH(int, mins);
        QFETCH(QString, text);
        QCOMPARE(TrafficGraphWidget::rangeMinsForSliderValue(slider), mins);
        QCOMPARE(TrafficGraphWidget::rangeText(mins), text);
    }
};

QTEST_MAIN(TrafficGraphWidgetTests)
#include <trafficgraphwidget_tests.moc> // generated by moc
