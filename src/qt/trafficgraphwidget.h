// The network traffic graph of the tools window: incoming and outgoing rates
// in KB/s over a chosen range, sampled 800 times per range from the client
// model's byte totals; and the texts of the traffic page (byte counts, the
// range label).
#ifndef KLQ_QT_TRAFFICGRAPHWIDGET_H
#define KLQ_QT_TRAFFICGRAPHWIDGET_H

#include <QQueue>
#include <QWidget>

class ClientModel;

QT_BEGIN_NAMESPACE
class QColor;
class QPaintEvent;
class QPainter;
class QPainterPath;
class QTimer;
QT_END_NAMESPACE

class TrafficGraphWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TrafficGraphWidget(QWidget* parent = nullptr);

    // Not owned; sampling measures traffic from the moment it is set.
    void setClientModel(ClientModel* model);
    // Whether a model is set, which the timer samples.
    bool isSampling() const { return clientModel != nullptr; }
    int graphRangeMins() const;

    // "%1 B", "%1 KB", "%1 MB" or "%1 GB", the count divided down with the
    // remainder dropped (translated in the tools window's context).
    static QString formatBytes(quint64 bytes);
    // The range chosen by the range slider's value (5 minutes a step).
    static int rangeMinsForSliderValue(int value);
    // The range label: the duration of mins minutes, as "1 h 30 m".
    static QString rangeText(int mins);

protected:
    void paintEvent(QPaintEvent*) override;

public Q_SLOTS:
    void updateRates();
    // mins must be at least 1.
    void setGraphRangeMins(int mins);
    void clear();

private:
    void buildSamplePath(QPainterPath& path, const QQueue<float>& samples) const;
    void drawSamples(QPainter& painter, const QQueue<float>& samples, const QColor& fill, const QColor& outline) const;
    // The pixel row of the value v.
    int yOf(float v) const;

    QTimer* sampleTimer;
    float peakRate;
    int rangeMins;
    QQueue<float> samplesIn;
    QQueue<float> samplesOut;
    quint64 lastBytesIn;
    quint64 lastBytesOut;
    ClientModel* clientModel;
};

#endif // KLQ_QT_TRAFFICGRAPHWIDGET_H
