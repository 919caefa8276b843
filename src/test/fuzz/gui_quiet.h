// For fuzz targets of the GUI's parsers: Qt's warnings about refused input
// would fill the fuzzer's output, so they are dropped.
#ifndef KLQ_TEST_FUZZ_GUI_QUIET_H
#define KLQ_TEST_FUZZ_GUI_QUIET_H

#include <QtGlobal>

inline void SilenceQtMessages()
{
    static const bool fInstalled = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);
    (void)fInstalled;
}

#endif // KLQ_TEST_FUZZ_GUI_QUIET_H
