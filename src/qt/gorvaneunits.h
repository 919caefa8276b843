// Amount display units of the GUI: names per network, formatting and parsing
// of amounts in a unit, and a list model of the units for unit selectors.
#ifndef KLQ_QT_GORVANEUNITS_H
#define KLQ_QT_GORVANEUNITS_H

#include "consensus/amount.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>

class GorvaneUnits : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit GorvaneUnits(QObject* parent);

    // Stored in the settings and passed around as ints: keep the values.
    enum Unit {
        KLQ = 0,
        mKLQ = 1,
        uKLQ = 2,
    };

    enum SeparatorMode {
        NoSeparators = 0,
        SeparatorsIfLong = 1, // only when the integer part has more than four digits
        SeparatorsAlways = 2,
    };

    enum RoleIndex {
        UnitIdRole = Qt::UserRole,
    };

    static QList<int> allUnits();
    static bool isValidUnit(int unit);

    // Names and descriptions of the test networks differ from the main ones.
    static QString unitName(int unit);
    static QString unitDescription(int unit);
    static qint64 unitFactor(int unit);
    static int unitDecimals(int unit);
    static QString unitIconId(int unit);

    // Integer part, ".", and every decimal of the unit; an empty text for an
    // unknown unit. The thousands separator is a thin space (U+2009).
    static QString formatAmount(int unit, const CAmount& amount, bool plussign = false,
                                SeparatorMode separators = SeparatorsAlways);
    static QString formatAmountWithUnit(int unit, const CAmount& amount, bool plussign = false,
                                        SeparatorMode separators = SeparatorsAlways);
    // For rich-text labels: never breaks across lines.
    static QString formatAmountHtmlWithUnit(int unit, const CAmount& amount, bool plussign = false,
                                            SeparatorMode separators = SeparatorsAlways);
    // The fraction cut (not rounded) to the "digits" setting.
    static QString formatAmountWithUnitDigits(int unit, const CAmount& amount, bool plussign = false,
                                              SeparatorMode separators = SeparatorsAlways);
    static QString formatAmountHtmlWithUnitDigits(int unit, const CAmount& amount, bool plussign = false,
                                                  SeparatorMode separators = SeparatorsAlways);
    // The amount those two show: cut toward zero to the "digits" setting.
    static CAmount truncateToDigits(int unit, const CAmount& amount);

    // Spaces and thin spaces are ignored, "." is the only decimal mark. A
    // leading sign is accepted; callers that need a non-negative amount check
    // it. When val_out is given it receives the amount (0 on failure).
    static bool parseAmount(int unit, const QString& value, CAmount* val_out);

    static QString amountColumnTitle(int unit);

    // The selected network's largest valid amount.
    static CAmount maxAmount();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<int> unitlist;
};

typedef GorvaneUnits::Unit GorvaneUnit;

#endif // KLQ_QT_GORVANEUNITS_H
