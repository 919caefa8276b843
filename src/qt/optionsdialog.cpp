/*
 * Connects the form's widgets to the rows of the options model and decides when edits are stored.
 * The constructor prepares ranges, lists and the mapper; setModel() then binds and fills the
 * widgets and, after that, connects the restart notices. Edits stay in the widgets until OK
 * submits the mapper, which hands them to OptionsModel::setData(); Cancel just closes. Leaving the
 * proxy address field queues a check whose result is kept in fProxyAddressValid and switches the
 * OK button.
 */
#include "qt/optionsdialog.h"

#include "net/netbase.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvaluecombobox.h"
#include "wallet/wallet.h"

#include <ui_optionsdialog.h>

#include <QDataWidgetMapper>
#include <QDir>
#include <QIntValidator>
#include <QItemDelegate>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace
{
const char* const WINDOW_KEY = "nOptionsDialogWindow";

// The mapper's own delegate takes an Escape typed in a field and reverts that
// field alone; this one lets it go on to the dialog, which closes and drops
// every edit.
class EscapePassingDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Returning false tells Qt the event is not consumed, so the key travels on from the field
        // to the dialog.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return false;
        return QItemDelegate::eventFilter(object, event);
    }
};
} // namespace

OptionsDialog::OptionsDialog(QWidget* parent, bool enableWallet)
    : QDialog(parent), form(new Ui::OptionsDialog), mapper(nullptr)
{
    form->setupUi(this);
    setStyleSheet(GUIUtil::readStyleSheet());
    GUIUtil::loadWindowGeometry(WINDOW_KEY, size(), this);

    form->databaseCache->setRange(4, 4096);
    // The lower bound depends on the machine: with 8 hardware threads the range is -8 to 16.
    form->threadsScriptVerif->setRange(-QThread::idealThreadCount(), 16);

    // toggled() fires only on a change, so a box that is loaded unchecked sends nothing; both
    // fields therefore start disabled.
    form->proxyIp->setEnabled(false);
    form->proxyPort->setEnabled(false);
    form->proxyPort->setValidator(new QIntValidator(1, 65535, this));
    // toggled() rather than clicked(): it also fires when the mapper fills the box, so the fields
    // follow the stored value as well as the user.
    connect(form->connectSocks, &QCheckBox::toggled, form->proxyIp, &QValidatedLineEdit::setEnabled);
    connect(form->connectSocks, &QCheckBox::toggled, form->proxyPort, &QWidget::setEnabled);
    form->proxyIp->installEventFilter(this);

    // The wallet tab's widgets stay mapped without a wallet: OK still stores
    // their values in the settings.
    if (!enableWallet) form->tabWidget->removeTab(form->tabWidget->indexOf(form->tabWallet));

    // The values are strings, like the default "2" that the model stores, so both sides of the
    // model's change check have the same type.
    for (int n = 2; n <= 8; n++)
        form->digits->addItem(QString::number(n), QString::number(n));

    form->lang->addItem(QString("(") + tr("default") + QString(")"), QVariant(""));
    for (const QString& strLocale : QDir(":translations").entryList()) {
        const QLocale locale(strLocale);
        // Only a code with a country part shows the country: "de" gives "Deutsch (de)", while
        // "pt_BR" gives the language, the country and then the code. The stored value is the bare
        // code in both cases.
        if (strLocale.contains("_"))
            form->lang->addItem(locale.nativeLanguageName() + QString(" - ") + locale.nativeCountryName() +
                                    QString(" (") + strLocale + QString(")"),
                                QVariant(strLocale));
        else
            form->lang->addItem(locale.nativeLanguageName() + QString(" (") + strLocale + QString(")"), QVariant(strLocale));
    }
    form->unit->setModel(new GorvaneUnits(this));
    form->thirdPartyTxUrls->setPlaceholderText("https://explorer.example.org/tx/%s");

    mapper = new QDataWidgetMapper(this);
    // With manual submit, leaving a field writes nothing to the model; this is what lets Cancel
    // drop the edits.
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // Vertical makes a mapping's section a row number, which fits a list model with one option per
    // row.
    mapper->setOrientation(Qt::Vertical);
    // Set before any mapping exists, because addMapping() installs the current delegate as the
    // widget's event filter.
    mapper->setItemDelegate(new EscapePassingDelegate(mapper));
    // Queued: the check runs after the line edit's own focus-out handling,
    // which would otherwise clear the invalid mark the check sets.
    connect(this, &OptionsDialog::proxyIpChecks, this, &OptionsDialog::doProxyIpChecks, Qt::QueuedConnection);
}

OptionsDialog::~OptionsDialog()
{
    // Needs the window as it still stands, so it comes before the form is deleted. The mapper is a
    // child of the dialog and goes with it.
    GUIUtil::storeWindowGeometry(WINDOW_KEY, this);
    delete form;
}

// Meant to be called once, since each call would add another set of notice connections. The dialog
// keeps the pointer but does not own the model.
void OptionsDialog::setModel(OptionsModel* pModel)
{
    model = pModel;
    if (model) {
        // The mark was set by a change stored earlier in this run, so the message stays instead of
        // fading after ten seconds.
        if (model->needsRestart()) showRestartWarning(true);
        const QString strOverridden = model->overriddenByCommandLine();
        form->overriddenByCommandLineLabel->setText(strOverridden.isEmpty() ? tr("none") : strOverridden);
        // setModel() clears existing mappings, so binding has to follow it; toFirst() then loads
        // the model's values into the bound widgets.
        mapper->setModel(model);
        bindMapper();
        mapper->toFirst();
    }

    // Connected after the widgets were filled, so that filling them raises no
    // notice.
    const auto notice = [this] { showRestartWarning(); };
    connect(form->databaseCache, QOverload<int>::of(&QSpinBox::valueChanged), this, notice);
    connect(form->threadsScriptVerif, QOverload<int>::of(&QSpinBox::valueChanged), this, notice);
    // clicked() reports the user's action only, unlike toggled(), so a check box set by the mapper
    // raises no notice.
    connect(form->spendZeroConfChange, &QCheckBox::clicked, this, notice);
    connect(form->allowIncoming, &QCheckBox::clicked, this, notice);
    connect(form->connectSocks, &QCheckBox::clicked, this, notice);
    connect(form->showMasternodesTab, &QCheckBox::clicked, this, notice);
    connect(form->digits, &QValueComboBox::valueChanged, this, notice);
    connect(form->lang, &QValueComboBox::valueChanged, this, notice);
    connect(form->thirdPartyTxUrls, &QLineEdit::textChanged, this, notice);
}

// Binds each widget's user property to the model row of the same option. Needs the mapper's model,
// orientation and delegate to be set already.
void OptionsDialog::bindMapper()
{
    // In this order, so that a submit stores the proxy address before its port.
    mapper->addMapping(form->gorvaneAtStartup, OptionsModel::StartOnLogin);
    mapper->addMapping(form->threadsScriptVerif, OptionsModel::ThreadsScriptVerif);
    mapper->addMapping(form->databaseCache, OptionsModel::DatabaseCache);
    mapper->addMapping(form->spendZeroConfChange, OptionsModel::SpendZeroConfChange);
    mapper->addMapping(form->coinControlFeatures, OptionsModel::CoinControlFeatures);
    mapper->addMapping(form->spinBoxStakeSplitThreshold, OptionsModel::StakeSplitThreshold);
    mapper->addMapping(form->mapPortUpnp, OptionsModel::UseUPnP);
    mapper->addMapping(form->allowIncoming, OptionsModel::Listen);
    mapper->addMapping(form->connectSocks, OptionsModel::UseProxy);
    // Address and port share one stored "host:port" text; each of these two rows replaces its own
    // half and keeps the other.
    mapper->addMapping(form->proxyIp, OptionsModel::ProxyIp);
    mapper->addMapping(form->proxyPort, OptionsModel::ProxyPort);
    mapper->addMapping(form->minimizeToTray, OptionsModel::MinimizeToTray);
    mapper->addMapping(form->minimizeOnClose, OptionsModel::MinimizeOnClose);
    mapper->addMapping(form->digits, OptionsModel::Digits);
    mapper->addMapping(form->lang, OptionsModel::Language);
    mapper->addMapping(form->unit, OptionsModel::DisplayUnit);
    mapper->addMapping(form->thirdPartyTxUrls, OptionsModel::ThirdPartyTxUrls);
    mapper->addMapping(form->showMasternodesTab, OptionsModel::ShowMasternodesTab);
}

// Leaves the button disabled as long as the last proxy check failed.
void OptionsDialog::enableOkButton()
{
    if (fProxyAddressValid) form->okButton->setEnabled(true);
}

void OptionsDialog::disableOkButton() { form->okButton->setEnabled(false); }

void OptionsDialog::setOkButtonState(bool fState) { form->okButton->setEnabled(fState); }

void OptionsDialog::on_resetButton_clicked()
{
    if (!model) return;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Confirm options reset"),
        tr("Client restart required to activate changes.") + "<br><br>" +
            tr("Client will be shut down, do you want to proceed?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    // Cancel is also the default button, so a stray Enter does not reset anything.
    if (answer == QMessageBox::Cancel) return;
    // Clears the store before leaving; the model writes the defaults again when it is next
    // constructed.
    model->resetSettings();
    QCoreApplication::quit();
}

void OptionsDialog::on_okButton_clicked()
{
    // Every mapped field is sent, changed or not; the model compares values where a needless write
    // would demand a restart.
    mapper->submit();
    // Balances depend on the settings (unconfirmed change): computed again.
    if (pwalletMain) pwalletMain->MarkDirty();
    accept();
}

void OptionsDialog::on_cancelButton_clicked() { reject(); }

void OptionsDialog::showRestartWarning(bool fPersistent)
{
    form->statusLabel->setStyleSheet("QLabel { color: red; }");
    if (fPersistent) {
        form->statusLabel->setText(tr("Client restart required to activate changes."));
    } else {
        form->statusLabel->setText(tr("This change would require a client restart."));
        // The dialog is the timer's context object, so the call is dropped if the dialog is
        // destroyed within the ten seconds.
        QTimer::singleShot(10000, this, &OptionsDialog::clearStatusLabel);
    }
}

void OptionsDialog::clearStatusLabel() { form->statusLabel->clear(); }

// Checks the address text alone; the port argument is unused here, as the port field has its own
// validator. The parsed address is discarded and only the verdict is kept, for enableOkButton().
void OptionsDialog::doProxyIpChecks(QValidatedLineEdit* pUiProxyIp, int)
{
    CService addr;
    fProxyAddressValid = LookupNumeric(pUiProxyIp->text().toStdString().c_str(), addr);
    if (fProxyAddressValid) {
        form->okButton->setEnabled(true);
        form->statusLabel->clear();
    } else {
        form->okButton->setEnabled(false);
        pUiProxyIp->setValid(false);
        form->statusLabel->setStyleSheet("QLabel { color: red; }");
        form->statusLabel->setText(tr("The supplied proxy address is invalid."));
    }
}

bool OptionsDialog::eventFilter(QObject* object, QEvent* event)
{
    // Only announces the check. The event still goes to the base class, and the queued slot runs
    // once control is back in the event loop.
    if (event->type() == QEvent::FocusOut && object == form->proxyIp)
        Q_EMIT proxyIpChecks(form->proxyIp, form->proxyPort->text().toInt());
    return QDialog::eventFilter(object, event);
}
