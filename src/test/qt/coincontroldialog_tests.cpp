// The coin control dialog on a regression-test wallet: its columns, sorting
// through the hidden key columns, check boxes that update the shared
// selection and the summary without rebuilding the list, lock toggling,
// list and tree modes, label tool tips that show markup as text, and the
// three settings it keeps.
#include "qt/coincontroldialog.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "script/standard.h"
#include "test/qt/util/shown_text.h"
#include "test/qt/util/walletmodel_fixture.h"
#include "wallet/coincontrol.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest/QtTest>

namespace
{
using D = CoinControlDialog;

// The tests reach the dialog's widgets by object name, so renaming one in the form makes
// findChild() return null and the test crash.
QTreeWidget* Tree(D& dialog) { return dialog.findChild<QTreeWidget*>("treeWidget"); }

// Emits the header's own signal instead of sending a mouse click, so it works on a dialog that is
// not shown. The connected slots run within the call, and the list is already sorted when it
// returns.
void ClickHeader(D& dialog, int section)
{
    QMetaObject::invokeMethod(Tree(dialog)->header(), "sectionClicked", Q_ARG(int, section));
}

std::pair<int, Qt::SortOrder> Indicator(D& dialog)
{
    QHeaderView* header = Tree(dialog)->header();
    return {header->sortIndicatorSection(), header->sortIndicatorOrder()};
}

// The top-level rows are in the order of the texts of a column.
bool SortedBy(D& dialog, int column, Qt::SortOrder order)
{
    // Only a strict inversion of two neighbours fails, so equal texts pass in both directions, and
    // a list of one row or none counts as sorted. The comparison is by characters, which is why
    // numeric columns are checked through their key column.
    QTreeWidget* tree = Tree(dialog);
    for (int i = 1; i < tree->topLevelItemCount(); i++) {
        const QString a = tree->topLevelItem(i - 1)->text(column), b = tree->topLevelItem(i)->text(column);
        if (order == Qt::AscendingOrder ? b < a : a < b) return false;
    }
    return true;
}
} // namespace

// One wallet and one wallet model serve all the tests, since building them is costly compared with
// a dialog. What a test does to the wallet therefore lasts, and each test has to take back its
// locks and labels.
class CoinControlDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletModelFixture> fixture;
    // The wallet model below holds plain pointers to the fixture's wallet and to these options, so
    // it is built last and destroyed first.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    // The outpoints of the three funded outputs of 1, 2 and 3 coins, in that order.
    std::vector<COutPoint> vOut;

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        fixture = std::make_unique<WalletModelFixture>(20);
        vOut = fixture->FundOutputs({COIN, 2 * COIN, 3 * COIN});
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(fixture->wallet.get(), options.get());
    }
    void cleanupTestCase()
    {
        // The model goes before the options and the wallet it points to.
        model.reset();
        options.reset();
        fixture.reset();
    }
    // Each test starts without stored settings, hence in list mode with the default sorting, and
    // with nothing selected. The selection is static and outlives the dialogs, so a row checked in
    // one test would otherwise appear checked in the next.
    void init()
    {
        QSettings().clear();
        D::sharedSelection->setSelectedOutpoints.clear();
    }

    void columnsAndSorting()
    {
        D dialog;
        dialog.setModel(model.get());
        QTreeWidget* tree = Tree(dialog);
        QCOMPARE(tree->columnCount(), 13);
        // The columns from the transaction hash on are hidden and carry data for the code, such as
        // sort keys; the ones before it are for the user.
        for (int column = 0; column < 13; column++)
            QCOMPARE(tree->isColumnHidden(column), column >= D::ColumnTxHash);
        QCOMPARE(tree->headerItem()->text(D::ColumnCheckBox), QString());
        // At least the three funded outputs are listed. The number is left open because the
        // fixture may give the wallet others.
        QVERIFY(tree->topLevelItemCount() >= 3);
        // A 256-bit hash in hexadecimal has 64 digits, so the hidden column holds the full hash,
        // not a shortened one.
        QCOMPARE(tree->topLevelItem(0)->text(D::ColumnTxHash).size(), 64);

        // Opened sorted by the amount key, largest first, the indicator on Amount.
        QCOMPARE(Indicator(dialog), std::make_pair(int(D::ColumnAmount), Qt::DescendingOrder));
        QVERIFY(SortedBy(dialog, D::ColumnAmountKey, Qt::DescendingOrder));

        // The clicked section, the place where the arrow should then be, the direction, and the
        // column whose texts must really be in order. The last differs from the first where the
        // displayed text would not sort by value.
        struct Step {
            int section;
            int indicator;
            Qt::SortOrder order;
            int key;
        };
        // The steps build on each other and cannot be reordered: the second click on Amount flips
        // what the first one set, and the click on the check box header must leave exactly that
        // state.
        const Step steps[] = {
            {D::ColumnLabel, D::ColumnLabel, Qt::AscendingOrder, D::ColumnLabel},     // text columns start ascending
            {D::ColumnAmount, D::ColumnAmount, Qt::DescendingOrder, D::ColumnAmountKey}, // others descending
            {D::ColumnAmount, D::ColumnAmount, Qt::AscendingOrder, D::ColumnAmountKey},  // a second click flips
            {D::ColumnCheckBox, D::ColumnAmount, Qt::AscendingOrder, D::ColumnAmountKey}, // the first header sorts nothing
            {D::ColumnPriority, D::ColumnPriority, Qt::DescendingOrder, D::ColumnPriorityKey},
            {D::ColumnDate, D::ColumnDate, Qt::DescendingOrder, D::ColumnDateKey},
            {D::ColumnConfirmations, D::ColumnConfirmations, Qt::DescendingOrder, D::ColumnConfirmations},
        };
        for (const Step& s : steps) {
            ClickHeader(dialog, s.section);
            QCOMPARE(Indicator(dialog), std::make_pair(s.indicator, s.order));
            QVERIFY(SortedBy(dialog, s.key, s.order));
        }
        // The amount key sorts numerically: padded values compare as numbers.
        QCOMPARE(D::padLeft("42", 5, " "), QString("   42"));
        // A text longer than the width is kept whole, not cut. The padding matters because texts
        // compare character by character: "42" would come after "12345", but with three leading
        // spaces it comes before, since a space is lower than any digit.
        QCOMPARE(D::padLeft("123456", 5, " "), QString("123456"));
    }

    // A label may come from a payment URI: its tool tip shows it as the
    // characters it is.
    void labelToolTipShowsMarkupAsText()
    {
        CTxDestination dest;
        QVERIFY(DestinationFromScript(fixture->node.scriptPayee, dest));
        // The tag and the ampersand would both be swallowed or changed if the tool tip took the
        // label for markup, so the comparison fails in either case.
        const QString label = "<b>shop</b> & co";
        fixture->wallet->SetAddressBook(dest, label.toStdString(), "receive");
        {
            // This model is built after the label has been stored. The block makes the dialog and
            // the model go before the address book is changed again.
            WalletModel labelled(fixture->wallet.get(), options.get());
            D dialog;
            dialog.setModel(&labelled);
            // Tree mode groups the outputs by address, so the label stands on one group row
            // instead of on each output.
            dialog.findChild<QRadioButton*>("radioTreeMode")->click();
            QTreeWidget* tree = Tree(dialog);
            int nLabelled = 0;
            for (int i = 0; i < tree->topLevelItemCount(); i++) {
                QTreeWidgetItem* group = tree->topLevelItem(i);
                if (group->text(D::ColumnLabel) != label) continue;
                nLabelled++;
                // Compares what a reader would see once the tool tip is rendered. Non-breaking
                // spaces are turned into plain ones first, as they look the same but are different
                // characters.
                QCOMPARE(ShownText(group->toolTip(D::ColumnLabel)).replace(QChar::Nbsp, ' '), label);
            }
            // Makes sure that the check in the loop ran at all, and for one address only.
            QCOMPARE(nLabelled, 1);
        }
        // The wallet is shared, so the label is overwritten for the tests that follow.
        fixture->wallet->SetAddressBook(dest, "", "receive");
    }

    // Amounts, addresses and dates show whole; the dialog opens centred on
    // the active window and inside the screen.
    void columnsWholeAndCentred()
    {
        QWidget main;
        main.setGeometry(100, 80, 600, 420);
        main.show();
        main.activateWindow();
        // Activation is up to the window system and takes a moment. The dialog is created only
        // afterwards, because it centres on whichever window is active.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        D dialog;
        dialog.setModel(model.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* tree = Tree(dialog);
        for (int column : {D::ColumnAmount, D::ColumnAddress, D::ColumnDate}) {
            // The cast is needed because QTreeView redeclares sizeHintForColumn() as protected,
            // while the base class offers it publicly. It gives the width the cells need; the
            // check after it does the same for the header text.
            QVERIFY2(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column) <= tree->columnWidth(column),
                     qPrintable(QString("column %1").arg(column)));
            QVERIFY(tree->header()->sectionSizeHint(column) <= tree->columnWidth(column));
        }
        QCOMPARE(dialog.frameGeometry().center(), main.frameGeometry().center());
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog.frameGeometry()));
    }

    void checkBoxUpdatesSummaryNotView()
    {
        D dialog;
        dialog.setModel(model.get());
        QTreeWidget* tree = Tree(dialog);
        // The pointer doubles as a marker: a rebuild would delete the items and create new ones,
        // so finding the same pointer in the first row afterwards shows that the view was left
        // alone.
        QTreeWidgetItem* first = tree->topLevelItem(0);
        const int nRows = tree->topLevelItemCount();
        first->setCheckState(D::ColumnCheckBox, Qt::Checked);
        QCOMPARE(dialog.findChild<QLabel*>("labelCoinControlQuantity")->text(), QString("1"));
        QCOMPARE(D::sharedSelection->setSelectedOutpoints.size(), size_t(1));
        QCOMPARE(tree->topLevelItem(0), first);
        QCOMPARE(tree->topLevelItemCount(), nRows);
        // Unchecking must take the output out again, leaving both the shared selection and the
        // summary as they were at the start.
        first->setCheckState(D::ColumnCheckBox, Qt::Unchecked);
        QVERIFY(D::sharedSelection->setSelectedOutpoints.empty());
        QCOMPARE(dialog.findChild<QLabel*>("labelCoinControlQuantity")->text(), QString("0"));
    }

    void lockToggles()
    {
        // A locked output in the selection is dropped from it when the view is built.
        model->lockOutput(vOut[0]);
        // The locked output is put into the selection directly, before a dialog exists, since a
        // user could not check a locked row.
        D::sharedSelection->setSelectedOutpoints.insert(vOut[0]);
        {
            D dialog;
            dialog.setModel(model.get());
            QVERIFY(!D::sharedSelection->IsSelected(vOut[0]));
            QLabel* locked = dialog.findChild<QLabel*>("labelLocked");
            QCOMPARE(locked->text(), QString("(1 locked)"));
            QVERIFY(locked->isVisibleTo(&dialog));
            // Unlocked before the second part, which expects to start without locks: there the
            // button has to lock, not unlock.
            model->unlockOutput(vOut[0]);
        }

        D dialog;
        dialog.setModel(model.get());
        QTreeWidget* tree = Tree(dialog);
        // One row is checked to show two things: the button acts on all rows, not just on the
        // checked ones, and locking does not take the check mark away.
        QTreeWidgetItem* checked = tree->topLevelItem(0);
        checked->setCheckState(D::ColumnCheckBox, Qt::Checked);
        QPushButton* toggle = dialog.findChild<QPushButton*>("pushButtonToggleLock");
        toggle->click();
        std::vector<COutPoint> vLocked;
        model->listLockedOutputs(vLocked);
        // In list mode each row is one output, so the number of locked outputs must equal the
        // number of rows.
        QCOMPARE(int(vLocked.size()), tree->topLevelItemCount());
        for (int i = 0; i < tree->topLevelItemCount(); i++)
            QVERIFY(tree->topLevelItem(i)->isDisabled());
        QCOMPARE(checked->checkState(D::ColumnCheckBox), Qt::Checked);
        QCOMPARE(dialog.findChild<QLabel*>("labelLocked")->text(), QString("(%1 locked)").arg(vLocked.size()));
        toggle->click();
        // The assignment empties the vector and passes that same vector on, so outputs from the
        // first query cannot be mistaken for ones still locked.
        model->listLockedOutputs(vLocked = {});
        QVERIFY(vLocked.empty());
        QVERIFY(!tree->topLevelItem(0)->isDisabled());
        QVERIFY(!dialog.findChild<QLabel*>("labelLocked")->isVisibleTo(&dialog));
    }

    void treeModeAndSettings()
    {
        // Kept outside the block so that the list mode count can be compared with the tree. The
        // block itself ends the first dialog, so that its settings are stored before they are
        // read.
        int nOutputs = 0;
        {
            D dialog;
            QVERIFY(dialog.findChild<QRadioButton*>("radioListMode")->isChecked());
            dialog.setModel(model.get());
            nOutputs = Tree(dialog)->topLevelItemCount();
            dialog.findChild<QRadioButton*>("radioTreeMode")->click();
            QTreeWidget* tree = Tree(dialog);
            int nChildren = 0;
            for (int i = 0; i < tree->topLevelItemCount(); i++) {
                QTreeWidgetItem* group = tree->topLevelItem(i);
                // A group row shows the number of its outputs in the check box column, for
                // instance "(3)", and derives its check state from its children.
                QCOMPARE(group->text(D::ColumnCheckBox), "(" + QString::number(group->childCount()) + ")");
                QVERIFY(group->flags() & Qt::ItemIsAutoTristate);
                nChildren += group->childCount();
            }
            // The children of all groups add up to the rows of list mode, so the grouping neither
            // loses an output nor shows one twice.
            QCOMPARE(nChildren, nOutputs);
            ClickHeader(dialog, D::ColumnAmount); // stays on the key column, flipped
        }
        QSettings settings;
        QCOMPARE(settings.value("nCoinControlMode").toBool(), false);
        // The stored column is the hidden key, not the visible Amount. The order is 0, ascending,
        // because the click above flipped the initial descending order.
        QCOMPARE(settings.value("nCoinControlSortColumn").toInt(), int(D::ColumnAmountKey));
        QCOMPARE(settings.value("nCoinControlSortOrder").toInt(), 0);

        D dialog;
        QVERIFY(dialog.findChild<QRadioButton*>("radioTreeMode")->isChecked());
        // Checked before a model is set: the stored key column has already been turned back into
        // its visible column for the arrow.
        QCOMPARE(Indicator(dialog), std::make_pair(int(D::ColumnAmount), Qt::AscendingOrder));
        dialog.setModel(model.get());
        QVERIFY(Tree(dialog)->topLevelItem(0)->childCount() > 0);
        // Toggle lock is refused in tree mode.
        QString sBoxName;
        // The click below opens a modal box and does not return until that is closed. The timer
        // still fires inside the box's event loop, notes its name and closes it; without this the
        // test would hang. It repeats each 10 ms, so it does not matter when the box appears.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                sBoxName = box->objectName();
                box->close();
            }
        });
        closer.start(10);
        dialog.findChild<QPushButton*>("pushButtonToggleLock")->click();
        std::vector<COutPoint> vLocked;
        model->listLockedOutputs(vLocked);
        // Nothing may have been locked, and the name proves that the refusal was the box that came
        // up.
        QVERIFY(vLocked.empty());
        QCOMPARE(sBoxName, QString("lockMessageBox"));
    }

    void keys()
    {
        // False means tree mode. It has to be stored before the dialog is built, which reads it in
        // its constructor.
        QSettings().setValue("nCoinControlMode", false);
        D dialog;
        dialog.setModel(model.get());
        QTreeWidget* tree = Tree(dialog);
        QTreeWidgetItem* group = tree->topLevelItem(0);
        // With a single child, checking it would check the whole group, and the partial state
        // below could not occur.
        QVERIFY(group->childCount() > 1);
        group->child(0)->setCheckState(D::ColumnCheckBox, Qt::Checked);
        QCOMPARE(group->checkState(D::ColumnCheckBox), Qt::PartiallyChecked);
        tree->setCurrentItem(group);
        // On a partly checked group the space bar completes the check rather than clearing it, and
        // each child enters the shared selection.
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(group->checkState(D::ColumnCheckBox), Qt::Checked);
        QCOMPARE(int(D::sharedSelection->setSelectedOutpoints.size()), group->childCount());
        dialog.show();
        QTest::keyClick(tree, Qt::Key_Escape);
        // A plain QDialog answers Escape with Rejected. Here the selection has been applied
        // already, so closing counts as accepting it.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(CoinControlDialogTests)
#include <coincontroldialog_tests.moc> // generated by moc
