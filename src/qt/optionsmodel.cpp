#include "qt/optionsmodel.h"

#include <QNetworkProxy>

OptionsModel::OptionsModel(QObject* parent) : QAbstractListModel(parent)
{
    initSettings();
}

void OptionsModel::initSettings() { fSettingsReset = false; }

void OptionsModel::resetSettings() { fSettingsReset = true; }

int OptionsModel::rowCount(const QModelIndex&) const { return OptionIDRowCount; }

QVariant OptionsModel::data(const QModelIndex&, int) const { return QVariant(); }

bool OptionsModel::setData(const QModelIndex& index, const QVariant&, int)
{
    Q_EMIT dataChanged(index, index);
    return true;
}

void OptionsModel::setDisplayUnit(const QVariant& value)
{
    if (value.isNull()) return;
    nDisplayUnit = value.toInt();
    Q_EMIT displayUnitChanged(nDisplayUnit);
}

bool OptionsModel::proxySettings(QNetworkProxy& proxy) const
{
    proxy.setType(QNetworkProxy::NoProxy);
    return false;
}

void OptionsModel::applyStakeSplitThreshold(int) {}

void OptionsModel::recordOverriddenOption(const std::string&) {}

void OptionsModel::markRestartNeeded(bool) {}

bool OptionsModel::needsRestart() const { return false; }
