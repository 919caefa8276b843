/*
 * Turns a stored recipient into a payment URI and shows it both as text and as a QR symbol. The
 * recipient and the options model may be set in either order: each setter calls update(), which
 * draws nothing until there is a model and rebuilds the whole window once there is one. The image
 * label keeps the symbol only as its pixmap, so saving, copying and dragging all depend on whether
 * update() got as far as setting one.
 */
#include "qt/receiverequestdialog.h"

#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"

#include <ui_receiverequestdialog.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

#include <qrencode.h>

namespace
{
// The shown image is this wide and high whatever the symbol's size; saved,
// copied and dragged ones are EXPORT_IMAGE_SIZE.
const int QR_IMAGE_SIZE = 300;
const int EXPORT_IMAGE_SIZE = 256;
// The white frame around the symbol, in modules.
const int QR_QUIET_ZONE = 4;
} // namespace

QRImageWidget::QRImageWidget(QWidget* parent) : QLabel(parent), contextMenu(new QMenu(this))
{
    QAction* saveImageAction = new QAction(tr("&Save Image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &QRImageWidget::saveImage);
    contextMenu->addAction(saveImageAction);
    QAction* copyImageAction = new QAction(tr("&Copy Image"), this);
    connect(copyImageAction, &QAction::triggered, this, &QRImageWidget::copyImage);
    contextMenu->addAction(copyImageAction);
}

// QLabel returns a null pixmap while it shows a text or nothing, so an error text in place of the
// symbol counts as no image.
bool QRImageWidget::hasImage() const
{
    return !pixmap(Qt::ReturnByValue).isNull();
}

QImage QRImageWidget::imageForExport()
{
    if (!hasImage()) return QImage();
    // Scaled from the shown pixmap, not drawn anew from the symbol's modules.
    return pixmap(Qt::ReturnByValue).toImage().scaled(EXPORT_IMAGE_SIZE, EXPORT_IMAGE_SIZE);
}

void QRImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hasImage()) {
        event->accept();
        // The drag takes ownership of the MIME data, and exec() returns only when the drag has
        // ended.
        QMimeData* mimeData = new QMimeData;
        mimeData->setImageData(imageForExport());
        QDrag* drag = new QDrag(this);
        drag->setMimeData(mimeData);
        drag->exec(Qt::MoveAction);
    } else {
        QLabel::mousePressEvent(event);
    }
}

void QRImageWidget::saveImage()
{
    if (!hasImage()) return;
    const QString fn = GUIUtil::askSaveFileName(this, tr("Save QR Code"), QString(), tr("PNG Image (*.png)"), nullptr);
    // Written as any file the user saves: the process umask sets its mode.
    if (!fn.isEmpty()) imageForExport().save(fn);
}

void QRImageWidget::copyImage()
{
    if (!hasImage()) return;
    QApplication::clipboard()->setImage(imageForExport());
}

void QRImageWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!hasImage()) return;
    contextMenu->exec(event->globalPos());
}

ReceiveRequestDialog::ReceiveRequestDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::ReceiveRequestDialog), model(nullptr)
{
    ui->setupUi(this);
    GUIUtil::applyStyleSheet(this);
    // The slots of the copy buttons are found by setupUi() through their on_..._clicked names;
    // saving belongs to the label, so it is connected by hand.
    connect(ui->btnSaveAs, &QPushButton::clicked, ui->lblQRCode, &QRImageWidget::saveImage);
}

ReceiveRequestDialog::~ReceiveRequestDialog()
{
    delete ui;
}

void ReceiveRequestDialog::setOptionsModel(OptionsModel* optionsModel)
{
    model = optionsModel;
    if (model) connect(model, &OptionsModel::displayUnitChanged, this, &ReceiveRequestDialog::update);
    update();
}

void ReceiveRequestDialog::setRecipient(const SendCoinsRecipient& recipient)
{
    info = recipient;
    update();
}

// Hides QWidget::update(): a call inside this class rebuilds the content instead of scheduling a
// repaint.
void ReceiveRequestDialog::update()
{
    if (!model) return;
    const QString target = info.label.isEmpty() ? info.address : info.label;
    setWindowTitle(tr("Request payment to %1").arg(target));

    const QString uri = GUIUtil::formatPaymentUri(info);
    // Saving stays off until a symbol is set at the very end, so each early return below leaves
    // the button disabled.
    ui->btnSaveAs->setEnabled(false);

    // Label, message and address can come from outside (URIs, requests):
    // escaped wherever they join the rich text.
    QString html;
    html += "<html><font face='verdana, arial, helvetica, sans-serif'>";
    html += "<b>" + tr("Payment information") + "</b><br>";
    html += "<b>" + tr("URI") + "</b>: ";
    html += "<a style=\"color:#5B4C7C;\" href=\"" + uri + "\">" + GUIUtil::escapeHtml(uri) + "</a><br>";
    html += "<b>" + tr("Address") + "</b>: " + GUIUtil::escapeHtml(info.address) + "<br>";
    if (info.amount)
        html += "<b>" + tr("Amount") + "</b>: " +
                GorvaneUnits::formatAmountWithUnit(model->displayUnit(), info.amount, false,
                                                   GorvaneUnits::SeparatorsIfLong) +
                "<br>";
    if (!info.label.isEmpty()) html += "<b>" + tr("Label") + "</b>: " + GUIUtil::escapeHtml(info.label) + "<br>";
    if (!info.message.isEmpty())
        html += "<b>" + tr("Message") + "</b>: " + GUIUtil::escapeHtml(info.message) + "<br>";
    ui->outUri->setText(html);

    // Setting a text drops the former pixmap, so the symbol of an earlier recipient cannot be
    // saved or copied when one of the returns below is taken.
    ui->lblQRCode->setText("");
    if (uri.isEmpty()) return;
    if (uri.length() > MAX_URI_LENGTH) {
        ui->lblQRCode->setText(tr("Resulting URI too long, try to reduce the text for label / message."));
        return;
    }

    QRcode* code = QRcode_encodeString(uri.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) {
        ui->lblQRCode->setText(tr("Error encoding URI into QR Code."));
        return;
    }
    // One pixel per module at first: a symbol 21 modules wide gives 21 + 2 * 4 = 29 pixels a side.
    // It is enlarged only when shown.
    const int nSide = code->width + 2 * QR_QUIET_ZONE;
    QImage qrImage(nSide, nSide, QImage::Format_RGB32);
    qrImage.fill(0xffffff);
    // The data holds one byte per module, row after row without gaps, so one running pointer
    // serves both loops. The lowest bit tells dark from light; the others are masked off.
    const unsigned char* p = code->data;
    for (int y = 0; y < code->width; y++) {
        for (int x = 0; x < code->width; x++) {
            qrImage.setPixel(x + QR_QUIET_ZONE, y + QR_QUIET_ZONE, ((*p & 1) ? 0x0 : 0xffffff));
            p++;
        }
    }
    // The symbol belongs to the caller of the encoder and is freed after its last read; the error
    // return above has nothing to free.
    QRcode_free(code);

    ui->lblQRCode->setPixmap(QPixmap::fromImage(qrImage).scaled(QR_IMAGE_SIZE, QR_IMAGE_SIZE));
    ui->btnSaveAs->setEnabled(true);
}

void ReceiveRequestDialog::on_btnCopyURI_clicked()
{
    GUIUtil::copyToClipboard(GUIUtil::formatPaymentUri(info));
}

void ReceiveRequestDialog::on_btnCopyAddress_clicked()
{
    GUIUtil::copyToClipboard(info.address);
}
