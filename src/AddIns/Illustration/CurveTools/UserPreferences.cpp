/*
 * Reads integers from the platform settings store and checks them before use. Nothing is cached
 * here, so each call looks the value up again.
 */
#include "AddIns/Illustration/CurveTools/UserPreferences.h"

#include <cstdio>

#include <QSettings>
#include <QString>
#include <QVariant>

namespace epIllustration {

int readUserPreferenceInt(const char* key, int fallback, bool (*accept)(int))
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("UserPreferences"));
    const QVariant stored = settings.value(QString::fromUtf8(key));
    settings.endGroup();
    if (!stored.isValid())
        return fallback;
    bool ok = false;
    const int value = stored.toInt(&ok);
    // Text such as "abc" fails the conversion; -1 for the curve length converts but is refused by
    // the check.
    if (!ok || (accept && !accept(value))) {
        std::fprintf(stderr, "UserPreferences/%s: \"%s\" is not accepted, %d is used\n", key,
                     stored.toString().toUtf8().constData(), fallback);
        return fallback;
    }
    return value;
}

int minimumCurveLengthPreference()
{
    return readUserPreferenceInt("MinimumCurveLength", 5, [](int v) { return v >= 0; });
}

bool cycleSmoothManipPreference()
{
    // The fallback 5 merely has to differ from 1, so a missing or unusable value gives false.
    return readUserPreferenceInt("CycleSmoothManip", 5) == 1;
}

}  // namespace epIllustration
