#pragma once
// The system's Python interpreter with its own packages (numpy, scikit-rf),
// whatever environment a test or benchmark runs in.

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment systemPythonEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PYTHONPATH"));
    env.remove(QStringLiteral("PYTHONHOME"));
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    return env;
}
