// The application object of the Qt marking-menu tests, on the offscreen
// platform unless the environment names one.
#pragma once

#include <QApplication>
#include <QByteArray>

#include "Base/Utility/String.h"

namespace qmarkTest {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "qmark_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        return new QApplication(argc, argv);
    }();
    return *instance;
}

inline krString::IString ws(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

}  // namespace qmarkTest
