// One application object for every test of the program: widgets need a
// QApplication, and a process may make only one.
#pragma once

#include <QApplication>
#include <QByteArray>

inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "hostcore_curvemodel_tests";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}
