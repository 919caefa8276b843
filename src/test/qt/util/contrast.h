// How well a picture stands out from the background it is drawn on, by the
// contrast ratio of relative luminances (3 to 1 is the least for a control's
// marks to be seen): for the GUI tests of icons and style sheet marks.
#ifndef KLQ_TEST_QT_UTIL_CONTRAST_H
#define KLQ_TEST_QT_UTIL_CONTRAST_H

#include <QColor>
#include <QIcon>
#include <QImage>

#include <algorithm>
#include <cmath>

inline double Luminance(const QColor& colour)
{
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

inline double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of an image's mostly opaque pixels that, drawn over the
// background, stand out from it at least 3 to 1: the part of an icon that a
// user can see.
inline double VisibleShare(const QImage& image, const QColor& background)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int nInk = 0, nVisible = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            if (alpha < 0.5) continue;
            ++nInk;
            const QColor over(qRound(qRed(pixel) * alpha + background.red() * (1 - alpha)),
                              qRound(qGreen(pixel) * alpha + background.green() * (1 - alpha)),
                              qRound(qBlue(pixel) * alpha + background.blue() * (1 - alpha)));
            if (Contrast(over, background) >= 3.0) ++nVisible;
        }
    }
    return nInk ? static_cast<double>(nVisible) / nInk : 0;
}

// Whether a quarter or more of the icon, drawn at 16 pixels in the mode,
// stands out from the background.
inline bool ShowsOn(const QIcon& icon, QIcon::Mode mode, const QColor& background)
{
    return VisibleShare(icon.pixmap(16, 16, mode).toImage(), background) >= 0.25;
}

#endif // KLQ_TEST_QT_UTIL_CONTRAST_H
