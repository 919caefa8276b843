// Amount display units: the unit table, amount formatting and parsing.
#include "qt/gorvaneunits.h"

#include "consensus/chainparams.h"
#include "util/chainparamsbase.h"

#include <QSettings>
#include <QStringList>

namespace {

const QChar THIN_SP(0x2009);
const QChar MICRO(0x03BC);

// The network the names and the money limit follow; the main network until
// one is selected, so that early callers get the main names instead of an
// abort.
CBaseChainParams::Network CurrentNetwork()
{
    return AreBaseParamsSelected() ? BaseParams().NetworkID() : CBaseChainParams::MAIN;
}

bool IsTestNetwork()
{
    return CurrentNetwork() != CBaseChainParams::MAIN;
}

// Wraps a formatted amount so that rich text never breaks it across lines;
// thin spaces become ordinary spaces in a small font, since rich-text
// renderers do not all keep the thin space.
QString HtmlNoBreak(QString text)
{
    text.replace(THIN_SP, QString("<span style='white-space: nowrap; font-size: 6pt'> </span>"));
    return QString("<span style='white-space: nowrap;'>%1</span>").arg(text);
}

// The "digits" setting: how many decimals the amounts cut to it show. A
// negative setting would otherwise cut into the integer digits.
int DisplayDigits()
{
    return qMax(0, QSettings().value("digits").toInt());
}

} // namespace

GorvaneUnits::GorvaneUnits(QObject* parent) : QAbstractListModel(parent), unitlist(allUnits())
{
}

QList<int> GorvaneUnits::allUnits()
{
    return {KLQ, mKLQ, uKLQ};
}

bool GorvaneUnits::isValidUnit(int unit)
{
    return unit == KLQ || unit == mKLQ || unit == uKLQ;
}

QString GorvaneUnits::unitName(int unit)
{
    const bool test = IsTestNetwork();
    switch (unit) {
    case KLQ:
        return test ? QString("tKLQ") : QString("KLQ");
    case mKLQ:
        return test ? QString("mtKLQ") : QString("mKLQ");
    case uKLQ:
        return MICRO + (test ? QString("tKLQ") : QString("KLQ"));
    default:
        return QString("???");
    }
}

QString GorvaneUnits::unitDescription(int unit)
{
    const bool test = IsTestNetwork();
    switch (unit) {
    case KLQ:
        return test ? QString("TestKLQs") : QString("KLQ");
    case mKLQ:
        return (test ? QString("Milli-TestKLQ (1 / 1") : QString("Milli-KLQ (1 / 1")) + THIN_SP + "000)";
    case uKLQ:
        return (test ? QString("Micro-TestKLQ (1 / 1") : QString("Micro-KLQ (1 / 1")) + THIN_SP + "000" +
               THIN_SP + "000)";
    default:
        return QString("???");
    }
}

qint64 GorvaneUnits::unitFactor(int unit)
{
    switch (unit) {
    case mKLQ:
        return 100000;
    case uKLQ:
        return 100;
    default:
        return 100000000;
    }
}

int GorvaneUnits::unitDecimals(int unit)
{
    switch (unit) {
    case KLQ:
        return 8;
    case mKLQ:
        return 5;
    case uKLQ:
        return 2;
    default:
        return 0;
    }
}

QString GorvaneUnits::unitIconId(int unit)
{
    switch (unit) {
    case KLQ:
        return QString("klqcoin");
    case mKLQ:
        return QString("mklqcoin");
    case uKLQ:
        return QString("uklqcoin");
    default:
        return QString("???");
    }
}

QString GorvaneUnits::formatAmount(int unit, const CAmount& amount, bool plussign, SeparatorMode separators)
{
    if (!isValidUnit(unit)) return QString();

    // The magnitude in unsigned arithmetic, so that the smallest int64 has one.
    const quint64 magnitude = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const quint64 factor = static_cast<quint64>(unitFactor(unit));
    QString quotient = QString::number(magnitude / factor);
    const QString remainder = QString::number(magnitude % factor).rightJustified(unitDecimals(unit), '0');

    if (separators == SeparatorsAlways || (separators == SeparatorsIfLong && quotient.size() > 4)) {
        for (int pos = quotient.size() - 3; pos > 0; pos -= 3)
            quotient.insert(pos, THIN_SP);
    }

    if (amount < 0)
        quotient.prepend('-');
    else if (plussign && amount > 0)
        quotient.prepend('+');
    return quotient + QString(".") + remainder;
}

QString GorvaneUnits::formatAmountWithUnit(int unit, const CAmount& amount, bool plussign, SeparatorMode separators)
{
    return formatAmount(unit, amount, plussign, separators) + QString(" ") + unitName(unit);
}

QString GorvaneUnits::formatAmountHtmlWithUnit(int unit, const CAmount& amount, bool plussign,
                                               SeparatorMode separators)
{
    return HtmlNoBreak(formatAmountWithUnit(unit, amount, plussign, separators));
}

QString GorvaneUnits::formatAmountWithUnitDigits(int unit, const CAmount& amount, bool plussign,
                                                 SeparatorMode separators)
{
    const int digits = DisplayDigits();
    QString text = formatAmount(unit, amount, plussign, separators);
    const int decimals = unitDecimals(unit);
    if (decimals > digits) text.chop(decimals - digits);
    return text + QString(" ") + unitName(unit);
}

CAmount GorvaneUnits::truncateToDigits(int unit, const CAmount& amount)
{
    const int hidden = unitDecimals(unit) - DisplayDigits();
    CAmount step = 1;
    for (int i = 0; i < hidden; ++i)
        step *= 10;
    // Toward zero, as the text is cut; the remainder has the amount's sign.
    return amount - amount % step;
}

QString GorvaneUnits::formatAmountHtmlWithUnitDigits(int unit, const CAmount& amount, bool plussign,
                                                     SeparatorMode separators)
{
    return HtmlNoBreak(formatAmountWithUnitDigits(unit, amount, plussign, separators));
}

bool GorvaneUnits::parseAmount(int unit, const QString& value, CAmount* val_out)
{
    if (!isValidUnit(unit) || value.isEmpty()) return false;
    const int num_decimals = unitDecimals(unit);

    QString cleaned = value;
    cleaned.remove(' ');
    cleaned.remove(THIN_SP);
    const QStringList parts = cleaned.split('.');
    if (parts.size() > 2) return false;

    const QString whole = parts[0];
    const QString decimals = parts.size() > 1 ? parts[1] : QString();
    if (decimals.size() > num_decimals) return false; // more precision than the unit has

    const QString str = whole + decimals.leftJustified(num_decimals, '0');
    if (str.size() > 18) return false; // longer numbers could exceed 63 bits

    // Only ASCII digits after an optional leading sign: the integer
    // conversion alone would also let surrounding white space (tabs, line
    // breaks, no-break spaces) through.
    bool ok = !str.isEmpty();
    for (int i = 0; ok && i < str.size(); ++i) {
        const QChar c = str[i];
        ok = (c >= '0' && c <= '9') || (i == 0 && (c == '-' || c == '+'));
    }
    const CAmount retvalue = ok ? static_cast<CAmount>(str.toLongLong(&ok)) : 0;
    if (val_out) *val_out = ok ? retvalue : 0;
    return ok;
}

QString GorvaneUnits::amountColumnTitle(int unit)
{
    QString amountTitle = QObject::tr("Amount");
    if (isValidUnit(unit)) amountTitle += " (" + unitName(unit) + ")";
    return amountTitle;
}

CAmount GorvaneUnits::maxAmount()
{
    return Params(CurrentNetwork()).MaxMoneyOut();
}

int GorvaneUnits::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return unitlist.size();
}

QVariant GorvaneUnits::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= unitlist.size()) return QVariant();
    const int unit = unitlist.at(row);
    switch (role) {
    case Qt::EditRole:
    case Qt::DisplayRole:
        return QVariant(unitName(unit));
    case Qt::ToolTipRole:
        return QVariant(unitDescription(unit));
    case UnitIdRole:
        return QVariant(static_cast<int>(unit));
    default:
        return QVariant();
    }
}
