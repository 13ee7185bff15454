// The one Qt application of the benchmark program, offscreen unless the
// environment names a platform.
#pragma once

#include <QApplication>
#include <QByteArray>

inline QApplication& widgetBenchApp()
{
    static int argc = 1;
    static char name[] = "controlset_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        return new QApplication(argc, argv);
    }();
    return *app;
}
