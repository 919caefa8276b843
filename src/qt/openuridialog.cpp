// OpenURIDialog (see openuridialog.h).
#include "qt/openuridialog.h"

#include "qt/guiutil.h"
#include "qt/sendcoinsrecipient.h"

#include <ui_openuridialog.h>

#include <QUrl>

OpenURIDialog::OpenURIDialog(QWidget* parent) : QDialog(parent), ui(new Ui::OpenURIDialog)
{
    ui->setupUi(this);
    ui->uriEdit->setPlaceholderText("klqcoin:");
}

OpenURIDialog::~OpenURIDialog()
{
    delete ui;
}

QString OpenURIDialog::uriText()
{
    return ui->uriEdit->text();
}

void OpenURIDialog::accept()
{
    // Only the verdict counts here; the text travels on to the payment server.
    SendCoinsRecipient rcp;
    if (GUIUtil::parsePaymentUriText(uriText(), &rcp)) {
        // The base call closes the dialog with the Accepted result; without it the dialog stays
        // open for a correction.
        QDialog::accept();
    } else {
        ui->uriEdit->setValid(false);
    }
}

QString OpenURIDialog::chooseRequestFile()
{
    return GUIUtil::askOpenFileName(this, tr("Select payment request file to open"), "", "", nullptr);
}

void OpenURIDialog::on_selectFileButton_clicked()
{
    const QString filename = chooseRequestFile();
    // A cancelled choice leaves the text already entered untouched.
    if (filename.isEmpty())
        return;
    const QUrl fileUri = QUrl::fromLocalFile(filename);
    // The file URL is percent-encoded as a whole, so that an "&" in a path cannot end the r
    // parameter: "/a&b" travels as "%2Fa%26b".
    ui->uriEdit->setText("klqcoin:?r=" + QUrl::toPercentEncoding(fileUri.toString()));
}
