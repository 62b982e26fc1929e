// Every fuzz target on its checked-in seeds and on the inputs of the faults fuzzing found
// (tests/fuzz/regressions/<target>/), in the normal build. A broken invariant ends the program
// with its reason, so the case fails with that text.
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {
namespace {

struct Target
{
    const char *name;
    int (*run)(const std::uint8_t *, std::size_t);
};

const Target kTargets[] = {
    {"telegram", telegramReaders},
    {"wire_decode", wireDecode},
    {"wire_encode", wireEncode},
    {"screen_update", screenUpdate},
    {"dispatcher", dispatcher},
    {"scenario", scenarioParser},
    {"csv", csvReader},
    {"journal", journalReader},
};

void PrintTo(const Target &target, std::ostream *os)
{
    *os << target.name;
}

// The files of `folder`, sorted; none when it does not exist.
QStringList inputs(const QString &folder)
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files.append(folder + u'/' + name);
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target>
{
};

TEST_P(FuzzReplay, SeedsAndRegressionInputsKeepEveryInvariant)
{
    const QString source = qEnvironmentVariable("QUARVO_SOURCE_DIR");
    const QString name = QString::fromLatin1(GetParam().name);
    const QStringList seeds = inputs(source + u"/fuzz/corpus/"_s + name);
    ASSERT_FALSE(seeds.isEmpty()) << "no seeds for " << GetParam().name;
    for (const QString &path : seeds + inputs(source + u"/tests/fuzz/regressions/"_s + name)) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        EXPECT_EQ(GetParam().run(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                 std::size_t(data.size())),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto &target) { return std::string(target.param.name); });

} // namespace
} // namespace quarvo::fuzz
