/*
 * Samples the client model's byte totals on a timer, turns the growth between two ticks into KB/s
 * and paints incoming and outgoing traffic as two filled curves. Each tick runs updateRates, which
 * puts the new rates at the front of the queues, works out peakRate again and requests a repaint;
 * paintEvent then scales grid and curves by that peak. The timer is started only in clear, which
 * setGraphRangeMins calls, so a new widget collects nothing until one of them has run. Ticks
 * without a client model leave the samples as they are.
 */
#include "qt/trafficgraphwidget.h"

#include "qt/clientmodel.h"
#include "qt/guiutil.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace
{
// Sets both the timer's interval and the horizontal step of a sample, so a full queue spans
// exactly the chosen range.
const int DESIRED_SAMPLES = 800;
const int XMARGIN = 10;
const int YMARGIN = 10;
} // namespace

TrafficGraphWidget::TrafficGraphWidget(QWidget* parent)
    : QWidget(parent), sampleTimer(new QTimer(this)), peakRate(0), rangeMins(0), lastBytesIn(0), lastBytesOut(0),
      clientModel(nullptr)
{
    connect(sampleTimer, &QTimer::timeout, this, &TrafficGraphWidget::updateRates);
}

void TrafficGraphWidget::setClientModel(ClientModel* model)
{
    clientModel = model;
    if (model) {
        // The totals so far become the baseline; without this the first sample would count all
        // earlier traffic as one burst.
        lastBytesIn = model->totalBytesReceived();
        lastBytesOut = model->totalBytesSent();
    }
}

int TrafficGraphWidget::graphRangeMins() const { return rangeMins; }

QString TrafficGraphWidget::formatBytes(quint64 bytes)
{
    if (bytes < 1024) return QCoreApplication::translate("RPCConsole", "%1 B").arg(bytes);
    // Integer division drops the remainder: 1536 bytes read "1 KB", and 1048575 bytes still read
    // "1023 KB".
    if (bytes < 1024 * 1024) return QCoreApplication::translate("RPCConsole", "%1 KB").arg(bytes / 1024);
    if (bytes < 1024 * 1024 * 1024)
        return QCoreApplication::translate("RPCConsole", "%1 MB").arg(bytes / 1024 / 1024);
    // The largest unit, so bigger counts just keep growing: 2^40 bytes read "1024 GB".
    return QCoreApplication::translate("RPCConsole", "%1 GB").arg(bytes / 1024 / 1024 / 1024);
}

int TrafficGraphWidget::rangeMinsForSliderValue(int value) { return value * 5; }

QString TrafficGraphWidget::rangeText(int mins) { return GUIUtil::formatDuration(mins * 60); }

// Divides by peakRate, so it may be called only once paintEvent has ruled out a peak of 0. With a
// height of 220 and a peak of 100, the value 50 lands on row 210 - 200 * 50 / 100 = 110.
int TrafficGraphWidget::yOf(float v) const
{
    const int h = height() - YMARGIN * 2;
    return static_cast<int>((height() - YMARGIN) - h * v / peakRate);
}

// Outlines the area from the right edge, where the newest sample (index 0) lies, towards the older
// ones on the left. It starts and ends on the base line so that the fill reaches down to the axis.
// Like yOf it needs a peak above 0.
void TrafficGraphWidget::buildSamplePath(QPainterPath& path, const QQueue<float>& samples) const
{
    if (samples.isEmpty()) return;
    const int h = height() - YMARGIN * 2, w = width() - XMARGIN * 2;
    int x = XMARGIN + w;
    path.moveTo(x, YMARGIN + h);
    for (int i = 0; i < samples.size(); ++i) {
        // Multiplying before dividing keeps the integer step from becoming 0 on narrow widgets:
        // with w = 400, samples 0 and 1 share column 410 and sample 2 moves to 409.
        x = XMARGIN + w - w * i / DESIRED_SAMPLES;
        const int y = YMARGIN + h - static_cast<int>(h * samples.at(i) / peakRate);
        path.lineTo(x, y);
    }
    path.lineTo(x, YMARGIN + h);
}

void TrafficGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Without traffic only the black background is drawn; the logarithm and the divisions below
    // need a positive peak.
    if (peakRate <= 0.0f) return;

    QColor axisCol(Qt::gray);
    const int h = height() - YMARGIN * 2;
    painter.setPen(axisCol);
    painter.drawLine(XMARGIN, YMARGIN + h, width() - XMARGIN, YMARGIN + h);

    // Grid lines at each multiple of the peak's order of magnitude.
    const int base = static_cast<int>(std::floor(std::log10(peakRate)));
    // A peak of 250 gives base 2 and val 100, so lines are drawn at 100 and 200.
    float val = std::pow(10.0f, base);
    const QString units = tr("KB/s");
    const float yMarginText = 2.0;
    painter.setPen(axisCol);
    painter.drawText(XMARGIN, static_cast<int>(YMARGIN + h - h * val / peakRate - yMarginText),
                     QString("%1 %2").arg(val).arg(units));
    for (float y = val; y < peakRate; y += val)
        painter.drawLine(XMARGIN, yOf(y), width() - XMARGIN, yOf(y));

    // With three lines or fewer, a finer grid in a darker grey; its every
    // tenth line would lie on one of the lines above.
    if (peakRate / val <= 3.0f) {
        axisCol = axisCol.darker(200);
        // For the peak of 250 the ratio is 2.5, so lines follow every 10 KB/s up to 240, leaving
        // out 100 and 200.
        val = std::pow(10.0f, base - 1);
        painter.setPen(axisCol);
        painter.drawText(XMARGIN, static_cast<int>(YMARGIN + h - h * val / peakRate - yMarginText),
                         QString("%1 %2").arg(val).arg(units));
        int count = 1;
        for (float y = val; y < peakRate; y += val, count++) {
            if (count % 10 == 0) continue;
            painter.drawLine(XMARGIN, yOf(y), width() - XMARGIN, yOf(y));
        }
    }

    // The outgoing area is drawn over the incoming one.
    drawSamples(painter, samplesIn, QColor(0, 255, 0, 128), Qt::green);
    drawSamples(painter, samplesOut, QColor(255, 0, 0, 128), Qt::red);
}

void TrafficGraphWidget::drawSamples(QPainter& painter, const QQueue<float>& samples, const QColor& fill,
                                     const QColor& outline) const
{
    if (samples.isEmpty()) return;
    QPainterPath path;
    buildSamplePath(path, samples);
    painter.fillPath(path, fill);
    painter.setPen(outline);
    painter.drawPath(path);
}

void TrafficGraphWidget::updateRates()
{
    if (!clientModel) return;

    const quint64 bytesIn = clientModel->totalBytesReceived(), bytesOut = clientModel->totalBytesSent();
    const float interval = static_cast<float>(sampleTimer->interval());
    // Bytes to KB, then per millisecond to per second: 4608 bytes in 2250 ms are 4.5 * 1000 / 2250
    // = 2 KB/s.
    const float inRate = static_cast<float>(bytesIn - lastBytesIn) * (1.0f / 1024) * 1000 / interval;
    const float outRate = static_cast<float>(bytesOut - lastBytesOut) * (1.0f / 1024) * 1000 / interval;
    samplesIn.push_front(inRate);
    samplesOut.push_front(outRate);
    lastBytesIn = bytesIn;
    lastBytesOut = bytesOut;

    // New rates enter at the front, so the back holds the oldest ones.
    while (samplesIn.size() > DESIRED_SAMPLES)
        samplesIn.pop_back();
    while (samplesOut.size() > DESIRED_SAMPLES)
        samplesOut.pop_back();

    // The peak is searched afresh on each tick because the highest sample may just have dropped
    // out; the scale can therefore shrink as well as grow.
    float tmax = 0.0f;
    for (float f : samplesIn)
        tmax = std::max(tmax, f);
    for (float f : samplesOut)
        tmax = std::max(tmax, f);
    peakRate = tmax;
    update();
}

void TrafficGraphWidget::setGraphRangeMins(int mins)
{
    // A range of 0 would make the interval 0 and the rates infinite.
    rangeMins = std::max(1, mins);
    sampleTimer->stop();
    // 30 minutes give 1800000 / 800 = 2250 ms between samples.
    sampleTimer->setInterval(rangeMins * 60 * 1000 / DESIRED_SAMPLES);
    // Samples taken at the old interval would be placed wrongly on the new time axis, so they are
    // dropped; this call also restarts the timer.
    clear();
}

void TrafficGraphWidget::clear()
{
    sampleTimer->stop();
    samplesOut.clear();
    samplesIn.clear();
    peakRate = 0;
    if (clientModel) {
        // Moves the baseline to now, so the first sample after the reset covers one interval only.
        lastBytesIn = clientModel->totalBytesReceived();
        lastBytesOut = clientModel->totalBytesSent();
    }
    sampleTimer->start();
}
