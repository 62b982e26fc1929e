/*
 * Provides the fixture's steps for host tests. SetUp opens an admin server on the test database so
 * a test can write rows before any host exists. makeHost builds a host from parts that open their
 * own servers on the same URL and folder. windowLog and diskLog strip time stamps so tests compare
 * bare texts, and inOrder checks that expected lines appear as an ordered subsequence.
 */
#include "HostFixture.h"

#include "SmallRestaurant.h"

#include "host/HostDatabase.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo::test {

void HostFixture::SetUp()
{
    QUARVO_REQUIRE_DATABASE(database);
    admin = std::make_unique<SqlHostServer>(clock, SqlHostServer::Options{url, dir.path()});
    // A failed assertion here is fatal to SetUp; subclasses check HasFatalFailure before they seed
    // anything through admin.
    ASSERT_TRUE(admin->IsReady()) << admin->LastError().toStdString();
}

void HostFixture::addRestaurant()
{
    // Seeds through a separate HostDatabase connection on the same URL, not through admin.
    HostDatabase seeding(url);
    ASSERT_TRUE(seeding.open()) << seeding.lastError().toStdString();
    seedFirstRows(seeding);
}

void HostFixture::addDestination(qint32 kind, qint32 number, const QString &name)
{
    admin->OpenQuery(u"INSERT INTO DESTMESSAGGI (TIPO, NUMERO, NOME) VALUES (?, ?, ?)"_s,
                     {qlonglong(kind), qlonglong(number), name});
}

app::QvoHost &HostFixture::makeHost(bool autoConnect, bool otherInstanceRunning, OperatorUi *view,
                                    std::unique_ptr<QvoDriver> driver)
{
    // With a caller's driver, qvo is nulled so no test reaches a recording driver from an earlier
    // host; otherwise qvo points at the new recording driver, which the host then owns.
    if (driver) {
        qvo = nullptr;
    } else {
        auto recording = std::make_unique<RecordingDriver>();
        qvo = recording.get();
        driver = std::move(recording);
    }
    const SqlHostServer::Options options{url, dir.path()};
    // Destroys any previous host before the new one's servers are opened, so two hosts never exist
    // at once over the same folder.
    host.reset();
    // The server factory captures options by value, so every later server uses this URL and
    // folder; the single-instance check answers the negation of otherInstanceRunning, and the exit
    // callback records the code into exitCode.
    app::QvoHostParts parts{clock,
                            view ? *view : ui,
                            std::make_unique<SqlHostServer>(clock, options),
                            [this, options] { return std::make_unique<SqlHostServer>(clock, options); },
                            std::move(driver),
                            dir.path(),
                            autoConnect,
                            [otherInstanceRunning] { return !otherInstanceRunning; },
                            [this](int code) { exitCode = code; },
                            {}};
    host = std::make_unique<app::QvoHost>(std::move(parts));
    return *host;
}

QStringList HostFixture::windowLog() const
{
    static const QRegularExpression stamp(u"^\\d\\d:\\d\\d\\.\\d\\d - "_s);
    QStringList texts;
    // Each entry is a copy, so stripping it leaves ui.logEntries as written.
    for (QString entry : ui.logEntries) {
        entry.remove(stamp);
        // Drops the four trailing characters of each entry, the separators after the text.
        entry.chop(4);
        texts << entry;
    }
    return texts;
}

QStringList HostFixture::diskLog() const
{
    static const QRegularExpression stamp(u"^\\d\\d/\\d\\d \\d\\d:\\d\\d\\.\\d\\d - "_s);
    QFile file(dir.filePath(u"QvoHost.log"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Lines are split on CRLF, so a file ending in CRLF yields an empty last element.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_s);
    for (QString &line : lines)
        line.remove(stamp);
    return lines;
}

::testing::AssertionResult inOrder(const QStringList &lines, const QStringList &expected)
{
    // Searching from just past each match means repeated expected texts need distinct lines:
    // {"a","a"} fails against {"a","b"} because the second search starts at index 1.
    qsizetype at = 0;
    for (const QString &want : expected) {
        const qsizetype found = lines.indexOf(want, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "missing in order: \"" << want.toStdString() << "\"\nin:\n"
                                                 << lines.join(u'\n').toStdString();
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

} // namespace quarvo::test
