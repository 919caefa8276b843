// The history page on a regression-test wallet: the date and type choices
// stored in the settings and applied once the model is attached, the range
// bar, the minimum amount typed with a comma, the CSV export, the copy
// shortcut on the amount cell, the selected sum, the details dialog, and
// the third-party links, which open only http and https URLs with the
// row's hash as the only substitution.
#include "qt/transactionview.h"

#include "qt/gorvaneunits.h"
#include "qt/klqcoin.h"
#include "qt/optionsmodel.h"
#include "qt/transactiondescdialog.h"
#include "qt/transactionfilterproxy.h"
#include "qt/transactiontablemodel.h"
#include "qt/walletmodel.h"
#include "test/qt/util/modal_answer.h"
#include "test/qt/util/wallet_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTextDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace
{
using F = RegtestWalletFixture;
using Model = TransactionTableModel;

// Records the URLs that QDesktopServices hands to it.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

QComboBox* Combo(TransactionView& view, int n) { return view.findChildren<QComboBox*>().at(n); }
QComboBox* WatchOnlyChoice(TransactionView& view) { return Combo(view, 0); }
QComboBox* DateChoice(TransactionView& view) { return Combo(view, 1); }
QComboBox* TypeChoice(TransactionView& view) { return Combo(view, 2); }
QLineEdit* AmountFloorEdit(TransactionView& view) { return view.findChildren<QLineEdit*>().at(1); }
QTableView* Table(TransactionView& view) { return view.findChild<QTableView*>(); }

// The hashes of the shown rows, in the shown order.
QStringList Shown(TransactionView& view)
{
    QStringList hashes;
    QAbstractItemModel* model = Table(view)->model();
    for (int row = 0; row < model->rowCount(); row++)
        hashes << model->index(row, 0).data(Model::TxHashRole).toString();
    return hashes;
}

// The whole coin's name on this network.
QString Unit() { return GorvaneUnits::unitName(GorvaneUnits::KLQ); }

QString Hex(const CTransaction& tx) { return QString::fromStdString(tx.GetHash().GetHex()); }

int RowOf(TransactionView& view, const CTransaction& tx) { return Shown(view).indexOf(Hex(tx)); }

void Select(TransactionView& view, const QList<int>& rows)
{
    QTableView* table = Table(view);
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class TransactionViewTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<F> f;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

    void MakeModel() { model = std::make_unique<WalletModel>(f->wallet.get(), options.get()); }

private Q_SLOTS:
    void initTestCase()
    {
        InitResourceBundles();
        qRegisterMetaType<CAmount>("CAmount");
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("transactionview");
    }
    void init()
    {
        f = std::make_unique<F>();
        QSettings().clear();
        options = std::make_unique<OptionsModel>();
    }
    void cleanup()
    {
        model.reset();
        options.reset();
        f.reset();
    }

    // The stored choices are shown before the model and applied with it;
    // each pick is stored, except the range, which shows the range bar.
    void choicesStoredAndApplied()
    {
        const CScript mine = f->NewScript();
        const CTransaction rx = f->Receive(mine, 10 * COIN);
        f->Add(rx, 150);
        const CTransaction tx = F::Spend({COutPoint(rx.GetHash(), 0)}, {{F::ForeignScript(1), 4 * COIN}, {f->NewScript(), 5 * COIN}});
        f->Add(tx, 160);
        QSettings().setValue("transactionType", 3);
        QSettings().setValue("transactionDate", 5);

        TransactionView view;
        QCOMPARE(TypeChoice(view)->currentText(), QString("Sent to"));
        QCOMPARE(DateChoice(view)->currentText(), QString("This year"));
        view.chooseType(0); // no model yet: nothing applied, nothing stored
        QCOMPARE(QSettings().value("transactionType").toInt(), 3);

        MakeModel();
        view.setWalletModel(model.get());
        // "This year" of the real clock: the fixed clock's rows are older.
        QCOMPARE(Shown(view).size(), 0);
        view.chooseDate(TransactionView::DateAll);
        QCOMPARE(Shown(view), QStringList{Hex(tx)});

        view.chooseType(0);
        QCOMPARE(QSettings().value("transactionType").toInt(), 0);
        QCOMPARE(Shown(view).size(), 2);
        view.chooseType(2); // received with
        QCOMPARE(Shown(view), QStringList{Hex(rx)});
        view.chooseType(1);

        QWidget* rangeBar = view.findChild<QDateTimeEdit*>()->parentWidget();
        view.chooseDate(TransactionView::DateThisYear);
        view.chooseDate(TransactionView::DateRange);
        QVERIFY(!rangeBar->isHidden());
        QCOMPARE(QSettings().value("transactionDate").toInt(), 5);
        view.chooseDate(TransactionView::DateAll);
        QVERIFY(rangeBar->isHidden());
        QCOMPARE(QSettings().value("transactionDate").toInt(), 0);
    }

    // Picking another type, with the keys as a user does, shows the newest
    // rows: the table goes back to its top, wherever it had been scrolled.
    void typeChoiceShowsTheNewest()
    {
        for (int i = 0; i < 40; i++)
            f->Add(f->Receive(f->NewScript(), (i + 1) * COIN), 100 + i, F::NOW - 1000 + 2 * i);
        for (int i = 0; i < 20; i++)
            f->Add(F::Coinbase({{f->NewScript(), COIN}}, i), 150 + i, F::NOW - 1001 + 4 * i);
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        view.resize(800, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* table = Table(view);
        QComboBox* type = TypeChoice(view);
        QCOMPARE(type->currentIndex(), 0);
        const int steps[] = {1, 5, 2, 0};
        for (int idx : steps) {
            table->scrollToBottom();
            QVERIFY(table->verticalScrollBar()->value() > 0);
            while (type->currentIndex() != idx)
                QTest::keyClick(type, idx > type->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
            QCoreApplication::processEvents();
            QCOMPARE(table->verticalScrollBar()->value(), 0);
            const QDateTime newest = table->model()->index(0, 0).data(Model::DateRole).toDateTime();
            for (int row = 1; row < table->model()->rowCount(); row++)
                QVERIFY(table->model()->index(row, 0).data(Model::DateRole).toDateTime() <= newest);
            QCOMPARE(table->rowAt(0), 0);
        }
    }

    // Both range dates inclusive: a one-day range holds that day's rows and
    // the row stamped 00:00 of the next day.
    void rangeBar()
    {
        const QDate day = QDateTime::fromTime_t(F::NOW).date();
        const uint32_t nextMidnight = day.addDays(1).startOfDay().toTime_t();
        const CTransaction inDay = f->Receive(f->NewScript(), COIN);
        const CTransaction atMidnight = f->Receive(f->NewScript(), 2 * COIN);
        const CTransaction before = f->Receive(f->NewScript(), 3 * COIN);
        const CTransaction after = f->Receive(f->NewScript(), 4 * COIN);
        f->Add(inDay, F::IN_POOL, day.startOfDay().toTime_t());
        f->Add(atMidnight, F::IN_POOL, nextMidnight);
        f->Add(before, F::IN_POOL, day.startOfDay().toTime_t() - 1);
        f->Add(after, F::IN_POOL, nextMidnight + 1);
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        QCOMPARE(Shown(view).size(), 4);

        QList<QDateTimeEdit*> edits = view.findChildren<QDateTimeEdit*>();
        view.chooseDate(TransactionView::DateRange);
        edits[0]->setDate(day);
        edits[1]->setDate(day);
        QStringList shown = Shown(view);
        shown.sort();
        QStringList expected{Hex(inDay), Hex(atMidnight)};
        expected.sort();
        QCOMPARE(shown, expected);
    }

    // A floor typed with a comma as the decimal mark; a negative amount
    // counts by its absolute value; an empty text clears the floor.
    void amountFloorWithComma()
    {
        const CTransaction rx = f->Receive(f->NewScript(), 10 * COIN);
        const CTransaction small = f->Receive(f->NewScript(), 3 * COIN);
        f->Add(rx, 150);
        f->Add(small, 151);
        const CTransaction tx = F::Spend({COutPoint(rx.GetHash(), 0)}, {{F::ForeignScript(1), 4 * COIN}, {f->NewScript(), 5 * COIN}});
        f->Add(tx, 160); // -5: 4 paid and 1 of fee
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        QCOMPARE(Shown(view).size(), 3);

        QLineEdit* edit = AmountFloorEdit(view);
        QTest::keyClicks(edit, "3,5");
        QCOMPARE(edit->text(), QString("3,5"));
        QStringList shown = Shown(view);
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.contains(Hex(rx)) && shown.contains(Hex(tx)));
        edit->setText("5,1");
        QCOMPARE(Shown(view), QStringList{Hex(rx)});
        edit->clear();
        QCOMPARE(Shown(view).size(), 3);
    }

    // The header of the shown columns (the watch-only one only with
    // watch-only addresses), the shown rows only, the success message, and
    // the file created with the process's umask.
    void csvExport_data()
    {
        QTest::addColumn<bool>("fWatchOnly");
        QTest::newRow("own keys only") << false;
        QTest::newRow("with watch-only") << true;
    }
    void csvExport()
    {
        QFETCH(bool, fWatchOnly);
        {
            if (fWatchOnly) f->WatchOnlyScript(9);
            const CTransaction rx = f->Receive(f->NewScript(), 10 * COIN);
            f->Add(rx, 150);
            f->Add(f->Receive(f->NewScript(), 3 * COIN), 151);
            MakeModel();
            TransactionView view;
            view.setWalletModel(model.get());
            AmountFloorEdit(view)->setText("5");
            QSignalSpy messages(&view, &TransactionView::message);

            QTemporaryDir dir;
            const QString path = dir.filePath("history.csv");
            const mode_t oldMask = umask(027);
            {
                const ModalAnswer<QFileDialog> save = AnswerSaveDialog(path);
                view.exportClicked();
                umask(oldMask);
                QVERIFY(save.answered());
            }

            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0][0].toString(), QString("Exporting Successful"));
            QCOMPARE(messages[0][2].toUInt(), static_cast<unsigned int>(CUIInterface::MB_INFORMATION));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split("\n", Qt::SkipEmptyParts);
            const QString watch = fWatchOnly ? "\"Watch-only\"," : "";
            QCOMPARE(lines.value(0), "\"Confirmed\"," + watch + "\"Date\",\"Type\",\"Label\",\"Address\",\"" + GorvaneUnits::amountColumnTitle(GorvaneUnits::KLQ) + "\",\"ID\"");
            QCOMPARE(lines.size(), 2);
            QVERIFY(lines[1].endsWith("\"" + Hex(rx) + "\""));
            struct stat st;
            QCOMPARE(stat(path.toLocal8Bit().constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0640);
        }
    }

    // Ctrl+C on the amount cell copies the amount text without the brackets
    // of a row that does not count yet; elsewhere the table's own copy runs.
    void copyAmountCell()
    {
        const CTransaction rx = f->Receive(f->NewScript(), 2 * COIN);
        f->Add(rx, F::IN_POOL);
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        QTableView* table = Table(view);
        const QModelIndex amount = table->model()->index(0, Model::AmountColumn);
        QCOMPARE(amount.data().toString(), QString("[2.00000000]"));

        table->setCurrentIndex(amount);
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("2.00000000"));

        const QModelIndex date = table->model()->index(0, Model::DateColumn);
        table->setCurrentIndex(date);
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), date.data().toString());
        // The application keeps the modifiers of the last key event: a key
        // without any, so that later selections are not read as Ctrl-clicks.
        QTest::keyClick(table, Qt::Key_Escape);
    }

    // The sum of the selected rows with its sign, red when negative.
    void selectedSum()
    {
        const CTransaction rx = f->Receive(f->NewScript(), 10 * COIN);
        const CTransaction two = f->Receive(f->NewScript(), 2 * COIN);
        const CTransaction one = f->Receive(f->NewScript(), 1 * COIN);
        f->Add(rx, 150);
        f->Add(two, 151);
        f->Add(one, 152);
        const CTransaction tx = F::Spend({COutPoint(rx.GetHash(), 0)}, {{F::ForeignScript(1), 4 * COIN}, {f->NewScript(), 5 * COIN}});
        f->Add(tx, 160);
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        QSignalSpy sums(&view, &TransactionView::trxAmount);

        Select(view, {RowOf(view, two), RowOf(view, tx)});
        QCOMPARE(sums.last()[0].toString(), "<span style='color:red;'>-3.00000000 " + Unit() + "</span>");
        Select(view, {RowOf(view, two), RowOf(view, one)});
        QCOMPARE(sums.last()[0].toString(), "+3.00000000 " + Unit());
        Select(view, {});
        QCOMPARE(sums.last()[0].toString(), "0.00000000 " + Unit());

        // A row focused from the overview page is selected and summed (the
        // table picks the row's cells by its shown header).
        view.resize(800, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Model* source = model->transactionTableModel();
        int sourceRow = 0;
        while (source->index(sourceRow, 0).data(Model::TxHashRole).toString() != Hex(two))
            sourceRow++;
        view.focusTransaction(source->index(sourceRow, 0));
        QCOMPARE(Table(view)->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(sums.last()[0].toString(), "+2.00000000 " + Unit());
    }

    // Dates, types and amounts show whole on one line: no column is
    // narrower than its header or its widest cell, whatever the unit.
    void columnsFitTheirContents()
    {
        f->Add(f->Receive(f->NewScript(), GorvaneUnits::maxAmount()), 150);
        const CTransaction rx = f->Receive(f->NewScript(), 2 * COIN);
        f->Add(rx, 160);
        f->Add(F::Spend({COutPoint(rx.GetHash(), 0)}, {{F::ForeignScript(1), COIN}}), F::IN_POOL);
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        view.resize(1000, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* table = Table(view);
        QVERIFY(!table->wordWrap());
        for (int unit : GorvaneUnits::allUnits()) {
            options->setDisplayUnit(unit);
            for (int column : {Model::DateColumn, Model::TypeColumn, Model::AmountColumn}) {
                const QString what = QString("column %1 in unit %2").arg(column).arg(unit);
                QVERIFY2(static_cast<QAbstractItemView*>(table)->sizeHintForColumn(column) <= table->columnWidth(column),
                         qPrintable(what));
                QVERIFY2(table->horizontalHeader()->sectionSizeHint(column) <= table->columnWidth(column), qPrintable(what));
            }
        }
        for (int row = 0; row < table->model()->rowCount(); ++row)
            QVERIFY(table->rowHeight(row) < 2 * table->fontMetrics().height());
    }

    // The details of the first selected row, with the status line; the
    // dialog opens tall enough to show a payment's whole text.
    void detailsDialog()
    {
        const CTransaction rx = f->Receive(f->NewScript(), 2 * COIN);
        f->Add(rx, 190);
        const CTransaction tx = F::Spend({COutPoint(rx.GetHash(), 0)}, {{F::ForeignScript(1), COIN / 4},
                                                                        {F::ForeignScript(2), COIN / 4},
                                                                        {F::ForeignScript(3), COIN / 4}});
        f->Add(tx, 195);
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QString title, text;
        for (const CTransaction& shown : {rx, tx}) {
            Select(view, {RowOf(view, shown)});
            double textHeight = 0;
            int viewHeight = 0;
            {
                const ModalAnswer<TransactionDescDialog> look([&](TransactionDescDialog* dialog) {
                    title = dialog->windowTitle();
                    QTextEdit* detail = dialog->findChild<QTextEdit*>("detailText");
                    text = detail->toPlainText();
                    // Laid out at the width it is shown at.
                    detail->document()->setTextWidth(detail->viewport()->width());
                    textHeight = detail->document()->size().height();
                    viewHeight = detail->viewport()->height();
                    dialog->reject();
                });
                QMetaObject::invokeMethod(&view, "showDetails");
                QVERIFY(look.answered());
            }
            QVERIFY2(textHeight > 0 && textHeight <= viewHeight, qPrintable(QString("%1 > %2").arg(textHeight).arg(viewHeight)));
            if (shown.GetHash() == rx.GetHash()) {
                QVERIFY2(text.contains("Status: 11 confirmations"), qPrintable(text));
                QVERIFY(text.contains(Hex(rx)));
            }
        }
        QCOMPARE(title, QString("Transaction details"));

        // A model index without a model gives an empty page.
        TransactionDescDialog empty{QModelIndex()};
        QVERIFY(empty.findChild<QTextEdit*>("detailText")->toPlainText().isEmpty());
    }

    void thirdPartyUrlRule_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("expected");
        const QString h(64, 'a');
        QTest::newRow("https, path") << "https://explorer.example/tx/%s" << h << "https://explorer.example/tx/" + h;
        QTest::newRow("http, query, twice") << "http://x.example/?a=%s&b=%s" << h << "http://x.example/?a=" + h + "&b=" + h;
        QTest::newRow("upper-case scheme") << "HTTPS://x.example/%s" << h << "https://x.example/" + h;
        QTest::newRow("file") << "file://host/tmp/%s" << h << "";
        QTest::newRow("local file") << "file:///tmp/%s" << h << "";
        QTest::newRow("ftp") << "ftp://x.example/%s" << h << "";
        QTest::newRow("javascript") << "javascript:alert('%s')" << h << "";
        QTest::newRow("no scheme (not guessed)") << "x.example/tx/%s" << h << "";
        QTest::newRow("no host") << "https:///%s" << h << "";
        QTest::newRow("short hash") << "https://x.example/%s" << QString(63, 'a') << "";
        QTest::newRow("hash with a slash") << "https://x.example/%s" << QString(63, 'a') + "/" << "";
        QTest::newRow("hash with a host") << "https://%s" << "evil.example/" + QString(51, 'a') << "";
    }
    void thirdPartyUrlRule()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, hash);
        QFETCH(QString, expected);
        QCOMPARE(TransactionView::thirdPartyTxUrl(urlTemplate, hash).toString(), expected);
    }

    // Menu actions only for http and https entries with a host, named by
    // the host, after a separator when the first entry has one; triggering
    // one opens the row's page.
    void thirdPartyUrlActions()
    {
        const CTransaction rx = f->Receive(f->NewScript(), 2 * COIN);
        f->Add(rx, 190);
        options->setData(options->index(OptionsModel::ThirdPartyTxUrls),
                         "file://evil.example/%s|ftp://ftp.example/%s| https://explorer.example/tx/%s |x.example/%s");
        MakeModel();
        TransactionView view;
        view.setWalletModel(model.get());
        QMenu* menu = view.findChild<QMenu*>();
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(texts, (QStringList{"Copy address", "Copy label", "Copy amount", "Copy transaction ID", "Edit label",
                                     "Show transaction details", "explorer.example"}));

        UrlRecorder recorder;
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        menu->actions().last()->trigger(); // nothing selected: nothing opened
        QVERIFY(recorder.opened.isEmpty());
        Select(view, {0});
        menu->actions().last()->trigger();
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl("https://explorer.example/tx/" + Hex(rx))});
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
};

QTEST_MAIN(TransactionViewTests)
#include <transactionview_tests.moc>
