// The window of one payment request: its title names the request, a QR code
// of the payment URI sits above an HTML summary (the URI as a link, address,
// amount, label, message), and buttons copy the URI or the address and save
// the QR image.
#ifndef KLQ_QT_RECEIVEREQUESTDIALOG_H
#define KLQ_QT_RECEIVEREQUESTDIALOG_H

#include "qt/sendcoinsrecipient.h"

#include <QDialog>
#include <QImage>
#include <QLabel>

class OptionsModel;
class QMenu;

namespace Ui
{
class ReceiveRequestDialog;
}

// The label that shows the QR image and offers it for saving, copying and
// dragging, always as 256 x 256 pixels.
class QRImageWidget : public QLabel
{
    Q_OBJECT

public:
    explicit QRImageWidget(QWidget* parent = nullptr);
    // A null image while no pixmap is shown.
    QImage imageForExport();

public Q_SLOTS:
    void saveImage();
    void copyImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* contextMenu;

    bool hasImage() const;
};

class ReceiveRequestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiveRequestDialog(QWidget* parent = nullptr);
    ~ReceiveRequestDialog() override;

    void setOptionsModel(OptionsModel* model);
    void setRecipient(const SendCoinsRecipient& recipient);

    // URIs longer than this are not encoded.
    static const int MAX_URI_LENGTH = 255;

public Q_SLOTS:
    // Rebuilds the title, the summary and the QR image from the recipient.
    void update();

private Q_SLOTS:
    void on_btnCopyURI_clicked();
    void on_btnCopyAddress_clicked();

private:
    Ui::ReceiveRequestDialog* ui;
    OptionsModel* model;
    SendCoinsRecipient info;
};

#endif // KLQ_QT_RECEIVEREQUESTDIALOG_H
