// The overview page on a regression-test wallet: placeholder amounts until
// the first balance, then the formatted amounts (Available is the wallet's
// balance, which already leaves immature rewards out), figures that add up
// to the totals shown, the immature row's visibility, the out-of-sync
// labels, alerts shown as text, the nine newest non-conflicted history
// rows with clicks passed on as rows of the history model, and the
// delegate's amount texts and colours and its long texts cut with an
// ellipsis inside the row, read from a paint device that records what is
// drawn and where.
#include "qt/overviewpage.h"

#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/klqcoin.h"
#include "qt/optionsmodel.h"
#include "qt/transactionrecord.h"
#include "qt/transactiontablemodel.h"
#include "qt/walletmodel.h"
#include "test/qt/util/shown_text.h"
#include "test/qt/util/wallet_fixture.h"

#include <QLabel>
#include <QListView>
#include <QPaintEngine>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <memory>

namespace
{
using F = RegtestWalletFixture;
using Model = TransactionTableModel;

// TEXT is what the tests expect for a confirmed receive and for the date, ORANGE for unconfirmed
// or immature amounts, and RED for confirmed sends and for rows not accepted or conflicted.
const QColor TEXT(51, 51, 51), ORANGE(255, 170, 15), RED(255, 0, 0);
// U+2009 is a thin space, so the eight decimals stand in groups of three, three and two. The
// labels' raw text is compared with this, so the kind of space matters too.
const QString PLACEHOLDER = QString("0.000") + QChar(0x2009) + "000" + QChar(0x2009) + "00 KLQ";

// A paint device that keeps each drawn text with the pen colour it had and
// where it went, and where each picture went.
class TextRecorder : public QPaintDevice
{
public:
    // The right edge is the origin plus the width the text item reports, so it measures the
    // laid-out text and not the inked pixels.
    struct Run {
        QString text;
        QColor colour;
        qreal left, right;
    };
    // Kept in drawing order. Callers of Draw rely on that: run 0 is the address, run 1 the amount
    // and run 2 the date.
    QList<Run> runs;
    QList<QRectF> pictures;

    TextRecorder() : engine(this) {}
    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    // The sizes have to agree with the resolution, as Qt works with both: 600 pixels at 96 per
    // inch are 158.75 mm and 200 pixels are 52.9 mm.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 600;
        case PdmHeight: return 200;
        case PdmWidthMM: return 158;
        case PdmHeightMM: return 53;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same scale to get the ratio, so the scale itself means a
        // ratio of 1. Without this case the default 96 would come out as a tiny fraction.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 96; // the resolutions
        }
    }

private:
    // QPainter sends its drawing here, and the engine writes to the lists of the owning recorder.
    // drawTextItem has to be overridden, because the base class would turn the text into other
    // drawing calls and the string would be lost.
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder* ownerIn) : owner(ownerIn) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            // The painter reports only the state that changed since the last update, so the pen is
            // kept here until the next text needs its colour.
            if (state.state() & DirtyPen) pen = state.pen();
        }
        // Only the target rectangle is kept. An icon painted through QPainter ends up as a pixmap,
        // which is how the watch-only mark is noticed.
        void drawPixmap(const QRectF& rect, const QPixmap&, const QRectF&) override { owner->pictures.append(rect); }
        void drawTextItem(const QPointF& origin, const QTextItem& item) override
        {
            owner->runs.append({item.text(), pen.color(), origin.x(), origin.x() + item.width()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* owner;
        QPen pen;
    };
    // Mutable because paintEngine() is const but has to hand out a non-const pointer. The engine
    // takes the recorder's address in the constructor and only stores it there.
    mutable Engine engine;
};

// What the delegate draws for the index, in order: address, amount, date;
// in a row of the given width, with the given font.
QList<TextRecorder::Run> Draw(const QModelIndex& index, int unit = GorvaneUnits::KLQ, int width = 600,
                              const QFont& font = QFont(), QList<QRectF>* pictures = nullptr)
{
    TxViewDelegate delegate;
    delegate.unit = unit;
    TextRecorder device;
    QPainter painter(&device);
    // The font is set on the painter alone; option.font keeps its default.
    painter.setFont(font);
    QStyleOptionViewItem option;
    // The row starts at x = 0, so recorded positions can be compared directly with the width. The
    // height of 48 is the one the delegate's size hint gives.
    option.rect = QRect(0, 0, width, 48);
    delegate.paint(&painter, option, index);
    // The painter is ended before the lists are read, so nothing more can be added to them.
    painter.end();
    if (pictures)
        *pictures = device.pictures;
    return device.runs;
}

// One history row as the list reads it.
void FillRow(QStandardItem* item, const QString& address, qint64 amount, bool watchOnly)
{
    item->setData(address, Qt::DisplayRole);
    item->setData(amount, Model::AmountRole);
    item->setData(true, Model::ConfirmedRole);
    item->setData(TxHistoryStatus::StatusConfirmed, Model::StatusRole);
    item->setData(QDateTime::fromTime_t(F::NOW), Model::DateRole);
    item->setData(watchOnly, Model::WatchOnlyRole);
    QPixmap mark(16, 16);
    mark.fill(Qt::black);
    // The icon is set whether or not the row is watch-only. A mark drawn for an ordinary row
    // therefore shows that the delegate looked at the icon instead of the flag.
    item->setData(QIcon(mark), Model::WatchOnlyIconRole);
}

// The name must be the object name of a QLabel in the page: findChild gives null for any other
// name, and the result is used at once.
QString Text(const OverviewPage& page, const char* name) { return page.findChild<QLabel*>(name)->text(); }
// Asks isHidden and not isVisible, because a child of a page that was never shown counts as not
// visible even when nothing hid it. Several tests here never show the page.
bool Shown(const OverviewPage& page, const char* name) { return !page.findChild<QLabel*>(name)->isHidden(); }

// The amount a label shows, in KLQ.
CAmount Figure(const OverviewPage& page, const char* name)
{
    // Takes what stands before the first plain space, so "20999999.99 KLQ" gives "20999999.99".
    const QString shown = ShownText(Text(page, name));
    // If parsing leaves the start value alone, three unreadable figures add up to -3 while the
    // unreadable total is -1, so a page without amounts cannot pass figuresAddUp.
    CAmount amount = -1;
    if (!GorvaneUnits::parseAmount(GorvaneUnits::KLQ, shown.section(' ', 0, 0), &amount))
        qWarning() << name << "shows no amount:" << shown;
    return amount;
}

QString Amount(CAmount amount, int unit = GorvaneUnits::KLQ)
{
    // The expected text comes from the formatter with its markup included, so the comparison
    // covers the HTML and not just the digits.
    return GorvaneUnits::formatAmountHtmlWithUnitDigits(unit, amount, false, GorvaneUnits::NoSeparators);
}
} // namespace

// QtTest runs initTestCase once, then init before and cleanup after each test, so a test starts
// with its own wallet, options model and emptied settings. Pages and wallet models are locals of
// the tests and are gone before cleanup runs.
class OverviewPageTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<F> f;
    // Wallet models get this as a plain pointer, so it has to outlive them.
    std::unique_ptr<OptionsModel> options;

private Q_SLOTS:
    void initTestCase()
    {
        InitResourceBundles();
        // CAmount is only a typedef, so it is registered under the name that signal signatures
        // use; queued calls and signal spies look argument types up by name.
        qRegisterMetaType<CAmount>("CAmount");
        // These two names choose where QSettings stores its values. They must be set before init
        // clears the settings, so that the clearing touches the tests' own store.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("overviewpage");
    }
    void init()
    {
        f = std::make_unique<F>();
        // Cleared before the options model is made, so that its constructor finds nothing left by
        // an earlier test.
        QSettings().clear();
        options = std::make_unique<OptionsModel>();
        // Written after the options model exists, so nothing its constructor stores can replace
        // it. With eight digits no part of an amount is cut off.
        QSettings().setValue("digits", "8");
    }
    void cleanup()
    {
        // Released in the reverse order of their making.
        options.reset();
        f.reset();
    }

    void placeholdersThenTheWalletsAmounts()
    {
        // No model is attached yet, so both the wallet's own labels and the watch-only ones must
        // still hold the placeholder.
        OverviewPage page;
        for (const char* name : {"labelBalance", "labelUnconfirmed", "labelImmature", "labelTotal",
                                 "labelWatchAvailable", "labelWatchPending", "labelWatchImmature", "labelWatchTotal"})
            QCOMPARE(Text(page, name), PLACEHOLDER);

        // Mature 10, pending 2, and an immature coinbase of 5, which gives the
        // wallet's balance nothing yet.
        f->Add(f->Receive(f->NewScript(), 10 * COIN), 150);
        // A transaction that is only in the pool counts as pending, not as available.
        f->Add(f->Receive(f->NewScript(), 2 * COIN), F::IN_POOL);
        f->Add(F::Coinbase({{f->NewScript(), 5 * COIN}}, 1), 198);
        // Made after the transactions were added, so the first balance the page gets already
        // contains them.
        WalletModel model(f->wallet.get(), options.get());
        QCOMPARE(model.balance(), 10 * COIN);
        QCOMPARE(model.immatureBalance(), 5 * COIN);

        page.setWalletModel(&model);
        QCOMPARE(Text(page, "labelBalance"), Amount(10 * COIN));
        QCOMPARE(Text(page, "labelUnconfirmed"), Amount(2 * COIN));
        QCOMPARE(Text(page, "labelImmature"), Amount(5 * COIN));
        // Available leaves the immature 5 out, but the total takes it in: 10 + 2 + 5 = 17.
        QCOMPARE(Text(page, "labelTotal"), Amount(17 * COIN));
        // The watch-only labels are filled even while their column is hidden: a zero amount has
        // replaced the placeholder.
        QCOMPARE(Text(page, "labelWatchTotal"), Amount(0));
        QVERIFY(Shown(page, "labelImmature") && Shown(page, "labelImmatureText"));
        QVERIFY(!Shown(page, "labelWatchonly") && !Shown(page, "labelWatchAvailable"));

        // A new balance from the model, then a unit change redraws it.
        Q_EMIT model.balanceChanged(3 * COIN, 0, 0, 0, 0, 0);
        // The wallet still holds 10, so a 3 here shows that the page displays the amounts the
        // signal carried and does not read the wallet again.
        QCOMPARE(Text(page, "labelBalance"), Amount(3 * COIN));
        QCOMPARE(Text(page, "labelTotal"), Amount(3 * COIN));
        QVERIFY(!Shown(page, "labelImmature") && !Shown(page, "labelImmatureText"));
        // The signal for the unit carries no balance, so the page must have kept the last one: 3
        // KLQ, not the wallet's 10, appear in the new unit.
        options->setDisplayUnit(GorvaneUnits::mKLQ);
        QCOMPARE(Text(page, "labelBalance"), Amount(3 * COIN, GorvaneUnits::mKLQ));
    }

    void immatureRowAndWatchOnlyColumn()
    {
        // Added before the model is made, so the page sees a watch-only wallet as soon as the
        // model is set.
        f->WatchOnlyScript(3);
        WalletModel model(f->wallet.get(), options.get());
        QVERIFY(model.haveWatchOnly());
        OverviewPage page;
        page.setWalletModel(&model);
        QVERIFY(Shown(page, "labelWatchonly") && Shown(page, "labelWatchAvailable") && Shown(page, "labelWatchTotal"));
        QCOMPARE(page.findChild<QLabel*>("labelBalance")->indent(), 20);

        // ownRow is the expected visibility of both the caption and the wallet's own immature
        // amount; watchAmount is that of the watch-only amount.
        struct Case {
            CAmount immature, watchImmature;
            bool ownRow, watchAmount;
        };
        // The third case is the subtle one. The caption serves both columns, so a watch-only
        // amount of 3 brings up the row with the wallet's own zero in it, while an own amount of 5
        // does not bring up a watch-only zero.
        const QList<Case> cases = {{0, 0, false, false}, {5 * COIN, 0, true, false}, {0, 3 * COIN, true, true}, {5 * COIN, 3 * COIN, true, true}};
        for (const Case& c : cases) {
            // The arguments are available, pending and immature for the wallet itself, then the
            // same three for watch-only.
            page.setBalance(COIN, 0, c.immature, 2 * COIN, 0, c.watchImmature);
            const QByteArray name = QByteArray::number(qint64(c.immature / COIN)) + "/" + QByteArray::number(qint64(c.watchImmature / COIN));
            QVERIFY2(Shown(page, "labelImmature") == c.ownRow, name);
            QVERIFY2(Shown(page, "labelImmatureText") == c.ownRow, name);
            QVERIFY2(Shown(page, "labelWatchImmature") == c.watchAmount, name);
        }
        // The page still holds the last case: 2 + 0 + 3 = 5 watch-only and 1 + 0 + 5 = 6 of its
        // own.
        QCOMPARE(Text(page, "labelWatchTotal"), Amount(5 * COIN));
        QCOMPARE(Text(page, "labelTotal"), Amount(6 * COIN));

        // The watch-only immature amount is still 3 here, so it disappears with its column and not
        // because it became zero.
        Q_EMIT model.notifyWatchonlyChanged(false);
        QVERIFY(!Shown(page, "labelWatchonly") && !Shown(page, "labelWatchImmature"));
    }

    // With the fraction cut to the display digits, every total shown is the
    // sum of the figures shown above it, whatever the hidden digits hold.
    void figuresAddUp()
    {
        QSettings().setValue("digits", "2");
        OverviewPage page;
        // The balance is 20999999.99999999 and the pending amount is the one missing unit, so the
        // exact total is 21000000. As the labels show 20999999.99 and 0.00, the total has to read
        // 20999999.99. Rounding the balance, or cutting the exact sum, would show 21000000.00.
        page.setBalance(21000000 * COIN - 1, 1, 0, 0, 0, 0);
        QCOMPARE(ShownText(Text(page, "labelBalance")), "20999999.99 " + GorvaneUnits::unitName(GorvaneUnits::KLQ));
        QCOMPARE(ShownText(Text(page, "labelTotal")), ShownText(Text(page, "labelBalance")));

        struct Case {
            CAmount available, pending, immature;
        };
        // COIN / 200 is 0.005: two of them make 0.01, yet both are shown as 0.00 and so must be
        // their total. Likewise three times 0.00999999 is nearly 0.03 but has to show as 0.00. The
        // last case adds a negative pending amount.
        const Case cases[] = {
            {COIN / 200, COIN / 200, 0},
            {999999, 999999, 999999},
            {12345678, 0, 87654321},
            {5 * COIN, -COIN / 200, COIN / 3},
        };
        for (const Case& c : cases) {
            // The watch-only side gets the same three values in other places, so each case tries
            // two arrangements.
            page.setBalance(c.available, c.pending, c.immature, c.immature, c.available, c.pending);
            const QByteArray name = QByteArray::number(qint64(c.available)) + "/" + QByteArray::number(qint64(c.pending)) +
                                    "/" + QByteArray::number(qint64(c.immature));
            QVERIFY2(Figure(page, "labelBalance") + Figure(page, "labelUnconfirmed") + Figure(page, "labelImmature") ==
                         Figure(page, "labelTotal"),
                     name);
            QVERIFY2(Figure(page, "labelWatchAvailable") + Figure(page, "labelWatchPending") +
                             Figure(page, "labelWatchImmature") ==
                         Figure(page, "labelWatchTotal"),
                     name);
        }
    }

    void alertsShownAsText()
    {
        OverviewPage page;
        QLabel* alerts = page.findChild<QLabel*>("labelAlerts");
        // The slot is called by name through the meta-object. invokeMethod returns false when no
        // slot matches, which makes a renamed slot fail here.
        QVERIFY(QMetaObject::invokeMethod(&page, "updateAlerts", Q_ARG(QString, "<b>Upgrade</b> & restart")));
        QVERIFY(Shown(page, "labelAlerts"));
        // The label's own text format is passed along, so the check is about what a reader sees:
        // the tags must appear as characters and not make the word bold.
        QCOMPARE(ShownText(alerts->text(), alerts->textFormat()), QString("<b>Upgrade</b> & restart"));
        // An empty alert takes the label away again.
        QVERIFY(QMetaObject::invokeMethod(&page, "updateAlerts", Q_ARG(QString, QString())));
        QVERIFY(!Shown(page, "labelAlerts"));
    }

    void outOfSyncLabels()
    {
        // A new page starts out of sync, before anyone has called showOutOfSyncWarning.
        OverviewPage page;
        for (const char* name : {"labelWalletStatus", "labelTransactionsStatus"}) {
            QCOMPARE(Text(page, name), QString("(out of sync)"));
            QVERIFY(Shown(page, name));
        }
        page.showOutOfSyncWarning(false);
        QVERIFY(!Shown(page, "labelWalletStatus") && !Shown(page, "labelTransactionsStatus"));
        page.showOutOfSyncWarning(true);
        QVERIFY(Shown(page, "labelWalletStatus") && Shown(page, "labelTransactionsStatus"));
    }

    void nineNewestRowsWithoutConflicts()
    {
        // Twelve receives an hour apart, the newest of all conflicted.
        std::vector<uint256> newestFirst;
        // Heights rise while times fall: i = 0 is the newest by time but has the lowest height,
        // 100. A list sorted by height would come out reversed.
        for (int i = 0; i < 12; i++)
            newestFirst.push_back(f->Add(f->Receive(f->NewScript(), (i + 1) * COIN), 100 + i, F::NOW - 3600 * i).GetHash());
        // Neither in a block nor in the pool, so it counts as conflicted. At NOW + 60 it would
        // take the first row if it were not filtered out.
        f->Add(f->Receive(f->NewScript(), 99 * COIN), F::NOWHERE, F::NOW + 60);

        WalletModel model(f->wallet.get(), options.get());
        QVERIFY(model.transactionTableModel());
        OverviewPage page;
        page.setWalletModel(&model);
        // The list needs a size and a layout before visualRect gives a place that can be clicked.
        page.resize(978, 841);
        page.show();
        QListView* list = page.findChild<QListView*>("listTransactions");
        // This is the model the list shows, filtered and cut to nine rows, so its row numbers are
        // not those of the history model.
        QAbstractItemModel* rows = list->model();
        QCOMPARE(rows->rowCount(), 9);
        QCOMPARE(list->modelColumn(), int(Model::AddressColumn));
        for (int row = 0; row < 9; row++)
            QCOMPARE(rows->index(row, 0).data(Model::TxHashRole).toString(),
                     QString::fromStdString(newestFirst[row].ToString()));

        // A click gives the row of the history model, not of the list.
        QSignalSpy clicked(&page, &OverviewPage::transactionClicked);
        const QModelIndex third = rows->index(2, list->modelColumn());
        // Item views take mouse events on their viewport, and visualRect is in viewport
        // coordinates as well.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
        QCOMPARE(clicked.count(), 1);
        const QModelIndex source = clicked[0][0].value<QModelIndex>();
        // The model is compared first, since an index of the list's model could carry the same
        // hash and pass the next check.
        QCOMPARE(source.model(), static_cast<const QAbstractItemModel*>(model.transactionTableModel()));
        QCOMPARE(source.data(Model::TxHashRole).toString(), QString::fromStdString(newestFirst[2].ToString()));

        // A newer receive pushes the oldest shown one out.
        const uint256 newest = f->Add(f->Receive(f->NewScript(), COIN), F::IN_POOL, F::NOW + 30, true).GetHash();
        // The history model may take up the new transaction only after events have run, so the
        // check is repeated until it holds or times out.
        QTRY_COMPARE(rows->index(0, 0).data(Model::TxHashRole).toString(), QString::fromStdString(newest.ToString()));
        QCOMPARE(rows->rowCount(), 9);
        // Row 0 is now the new receive, so the older ones moved down by one: newestFirst[7] is
        // last and newestFirst[8] has dropped out.
        QCOMPARE(rows->index(8, 0).data(Model::TxHashRole).toString(), QString::fromStdString(newestFirst[7].ToString()));

        // Drawn as the list draws it: unconfirmed in brackets and orange.
        const QList<TextRecorder::Run> runs = Draw(rows->index(0, list->modelColumn()));
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[1].text, "[" + GorvaneUnits::formatAmountWithUnit(0, COIN, true, GorvaneUnits::NoSeparators) + "]");
        QCOMPARE(runs[1].colour, ORANGE);
        QCOMPARE(runs[2].text, GUIUtil::dateTimeString(QDateTime::fromTime_t(F::NOW + 30)));
        QCOMPARE(runs[2].colour, TEXT);
    }

    void delegateAmountTextsAndColours()
    {
        // confirmed and status are set separately because the delegate uses them for different
        // things, as the cases show.
        struct Case {
            const char* name;
            qint64 amount;
            bool confirmed;
            int status;
            QString text;
            QColor colour;
        };
        const QString plus2 = GorvaneUnits::formatAmountWithUnit(0, 2 * COIN, true, GorvaneUnits::NoSeparators);
        const QString minus2 = GorvaneUnits::formatAmountWithUnit(0, -2 * COIN, true, GorvaneUnits::NoSeparators);
        // The brackets follow the confirmed flag alone, while the colour follows the status before
        // the sign. So an immature amount with the flag set is orange without brackets, an
        // unconfirmed send is orange and not red, and a conflicted receive is red although it is
        // positive.
        const QList<Case> cases = {
            {"confirmed receive", 2 * COIN, true, TxHistoryStatus::StatusConfirmed, plus2, TEXT},
            {"confirmed send", -2 * COIN, true, TxHistoryStatus::StatusConfirmed, minus2, RED},
            {"unconfirmed receive", 2 * COIN, false, TxHistoryStatus::StatusUnconfirmed, "[" + plus2 + "]", ORANGE},
            {"unconfirmed send", -2 * COIN, false, TxHistoryStatus::StatusUnconfirmed, "[" + minus2 + "]", ORANGE},
            {"immature, flag set", 2 * COIN, true, TxHistoryStatus::StatusImmature, plus2, ORANGE},
            {"not accepted", 2 * COIN, false, TxHistoryStatus::StatusNotAccepted, "[" + plus2 + "]", RED},
            {"conflicted", 2 * COIN, true, TxHistoryStatus::StatusConflicted, plus2, RED},
        };
        for (const Case& c : cases) {
            QStandardItemModel source(1, 1);
            // A new QStandardItemModel has a size but no items, so item() gives null and an item
            // is made here. setItem below passes its ownership to the model.
            QStandardItem* item = source.item(0, 0) ? source.item(0, 0) : new QStandardItem();
            item->setData("Alice", Qt::DisplayRole);
            // A grey that differs from the amount colours, to show that this role colours the
            // address and leaves the amount alone.
            item->setData(QColor(140, 140, 140), Qt::ForegroundRole);
            item->setData(c.amount, Model::AmountRole);
            item->setData(c.confirmed, Model::ConfirmedRole);
            item->setData(c.status, Model::StatusRole);
            item->setData(QDateTime::fromTime_t(F::NOW), Model::DateRole);
            source.setItem(0, 0, item);
            const QList<TextRecorder::Run> runs = Draw(source.index(0, 0));
            QVERIFY2(runs.size() == 3, c.name);
            QVERIFY2(runs[0].text == "Alice" && runs[0].colour == QColor(140, 140, 140), c.name);
            QVERIFY2(runs[1].text == c.text, qPrintable(QString(c.name) + ": " + runs[1].text));
            QVERIFY2(runs[1].colour == c.colour, c.name);
        }
        TxViewDelegate delegate;
        // The hint does not depend on the row, so even an invalid index gets it.
        QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(48, 48));
    }

    // At the list's width in the styled page, as wide as the main window
    // makes it on a 1280x1024 and on a 1366x768 screen (its least width on
    // both) and across a whole 1366-pixel screen, a label or address longer
    // than the row ends in "…" and, like the amount and the watch-only mark,
    // stays a margin inside the row's right end.
    void longTextsElidedInsideTheRow()
    {
        const QString longLabel = "the groceries of the week, the market on Saturday, the baker's bill of the month "
                                  "and the wine for the wedding of the neighbours' eldest daughter";
        // W and m are among the widest letters, which makes the text too long even for the wide
        // page.
        const QString longAddress = QString("y") + QString(33, 'W') + " (" + QString(33, 'm') + ")";
        // The watch-only case leaves the least room for the text, as the mark needs a place in the
        // same row.
        const struct
        {
            const char* name;
            QString address;
            bool watchOnly;
        } cases[] = {
            {"label", longLabel, false}, {"address", longAddress, false}, {"watch-only label", longLabel, true}};
        const int MARGIN = 4;
        for (const int pageWidth : {960, 1366}) {
            OverviewPage page;
            // The style sheet goes in before anything is measured, because it can change the font
            // and the width of the list.
            page.setStyleSheet(GUIUtil::readStyleSheet());
            page.resize(pageWidth, 841);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QListView* list = page.findChild<QListView*>("listTransactions");
            // The viewport is what rows are painted on; the list itself also counts its frame and
            // any scroll bar.
            const int width = list->viewport()->width();
            const QFont font = list->viewport()->font();
            for (const auto& c : cases) {
                const QByteArray name = QByteArray(c.name) + " at " + QByteArray::number(width);
                QStandardItemModel source(1, 1);
                auto* item = new QStandardItem();
                // A seven-digit negative amount with eight decimals, -1234567.89012345 KLQ, so
                // that the amount takes much room too.
                FillRow(item, c.address, -123456789012345, c.watchOnly);
                source.setItem(0, 0, item);
                QList<QRectF> pictures;
                const QList<TextRecorder::Run> runs =
                    Draw(source.index(0, 0), GorvaneUnits::KLQ, width, font, &pictures);
                QVERIFY2(runs.size() == 3, name);
                const TextRecorder::Run& address = runs[0];
                QVERIFY2(address.text.endsWith(QChar(0x2026)), qPrintable(name + ": " + address.text));
                // Without its last character, the ellipsis, the drawn text must be the beginning
                // of the full one. An empty rest would pass as well, which is why the width is
                // checked next.
                QVERIFY2(c.address.startsWith(address.text.chopped(1)), name);
                // Cut no shorter than it must be.
                QVERIFY2(address.right > width / 2, name);
                // The furthest right edge of the texts and pictures together; for a QRectF,
                // right() is the true edge, left plus width.
                qreal rightmost = 0;
                for (const TextRecorder::Run& run : runs)
                    rightmost = std::max(rightmost, run.right);
                for (const QRectF& picture : pictures)
                    rightmost = std::max(rightmost, picture.right());
                QVERIFY2(rightmost <= width - MARGIN, qPrintable(name + ": ends at " + QString::number(rightmost)));
                QVERIFY2(pictures.size() == (c.watchOnly ? 1 : 0), name);
                // The mark must begin where the address ends or later, so the two never overlap.
                if (c.watchOnly)
                    QVERIFY2(pictures.last().left() >= address.right, name);
            }
        }
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(OverviewPageTests)
#include <overviewpage_tests.moc> // generated by moc
