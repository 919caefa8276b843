// The address entry and check validators.
#include "qt/gorvaneaddressvalidator.h"

#include "consensus/chainparams.h"
#include "script/base58.h"

namespace {

// White space and the zero-width marks that pasted addresses often carry.
bool IsRemovable(QChar ch)
{
    return ch.isSpace() || ch == QChar(0x200B) || ch == QChar(0xFEFF);
}

// The base58 alphabet: digits 1-9 and the ASCII letters but I, O and l.
bool IsBase58Char(QChar ch)
{
    const ushort c = ch.unicode();
    return (c >= '1' && c <= '9') || (c >= 'a' && c <= 'z' && c != 'l') || (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O');
}

} // namespace

GorvaneAddressEntryValidator::GorvaneAddressEntryValidator(QObject* parent) : QValidator(parent)
{
}

QValidator::State GorvaneAddressEntryValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    if (input.isEmpty()) return QValidator::Intermediate;

    // Cleaning happens in place, so a pasted address loses its spaces, line
    // breaks and invisible marks.
    for (int idx = 0; idx < input.size();) {
        if (IsRemovable(input.at(idx)))
            input.remove(idx, 1);
        else
            ++idx;
    }

    for (const QChar ch : input) {
        if (!IsBase58Char(ch)) return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

GorvaneAddressCheckValidator::GorvaneAddressCheckValidator(QObject* parent) : QValidator(parent)
{
}

QValidator::State GorvaneAddressCheckValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    const CGorvaneAddress address(input.toStdString());
    return address.IsValid(Params()) ? QValidator::Acceptable : QValidator::Invalid;
}
