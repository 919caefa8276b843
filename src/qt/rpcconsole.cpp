#include "qt/rpcconsole.h"

#include "qt/guiutil.h"

#include <QLabel>
#include <QVBoxLayout>

RPCConsole::RPCConsole(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Tools window"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QLabel* label = new QLabel(tr("The node's tools are not available in this version."), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

RPCConsole::~RPCConsole() = default;

void RPCConsole::attachClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }

void RPCConsole::showTab(int nTab)
{
    nRequestedTab = nTab;
    show();
}

void RPCConsole::showInfo() { showTab(0); }
void RPCConsole::showConsole() { showTab(1); }
void RPCConsole::showNetwork() { showTab(2); }
void RPCConsole::showPeers() { showTab(3); }
void RPCConsole::showRepair() { showTab(4); }

void RPCConsole::showConfEditor() { GUIUtil::showConfigFile(); }
void RPCConsole::showMNConfEditor() { GUIUtil::showMasternodeConfFile(); }
void RPCConsole::showBackups() { GUIUtil::openBackupsFolder(); }
