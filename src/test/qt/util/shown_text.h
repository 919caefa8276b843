// What a label or message box shows of a text: in the automatic format Qt
// takes a text that looks like markup as rich text, so a tag in it is
// applied rather than shown.
#ifndef KLQ_TEST_QT_UTIL_SHOWN_TEXT_H
#define KLQ_TEST_QT_UTIL_SHOWN_TEXT_H

#include <QString>
#include <QTextDocument>

inline QString ShownText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    const bool fRich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!fRich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

#endif // KLQ_TEST_QT_UTIL_SHOWN_TEXT_H
