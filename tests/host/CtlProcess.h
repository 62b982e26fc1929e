#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quarvo::test {

struct CtlRun
{
    int code;
    QString out, err;
};

// Runs the real quarvoctl executable of this build, without a database from the environment;
// code -1 when it did not end normally.
inline CtlRun quarvoctl(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUARVO_DB"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("QUARVO_BINARY_DIR") + QStringLiteral("/tools/quarvoctl"), args);
    if (!p.waitForFinished(60000))
        return {-1, {}, QStringLiteral("did not finish")};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace quarvo::test
