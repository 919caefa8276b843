// Validators of address entries: one cleans and filters what is typed or
// pasted, the other accepts only a complete address of the selected network.
#ifndef KLQ_QT_GORVANEADDRESSVALIDATOR_H
#define KLQ_QT_GORVANEADDRESSVALIDATOR_H

#include <QValidator>

// Removes white space and invisible marks, then allows only base58
// characters; length and checksum are left to the check validator.
class GorvaneAddressEntryValidator : public QValidator
{
    Q_OBJECT

public:
    explicit GorvaneAddressEntryValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
};

// Acceptable only for a valid address of the selected network.
class GorvaneAddressCheckValidator : public QValidator
{
    Q_OBJECT

public:
    explicit GorvaneAddressCheckValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
};

#endif // KLQ_QT_GORVANEADDRESSVALIDATOR_H
