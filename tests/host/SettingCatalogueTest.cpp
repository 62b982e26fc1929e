// The setting catalogue against what depends on it: the documentation's table and the validation
// of quarvoctl config set.
#include "host/SettingCatalogue.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

namespace {

// The effect as the docs table writes it. A value outside the three cases gives empty text, which
// no row in the docs holds.
QString effectText(SettingKey::Effect effect)
{
    switch (effect) {
    case SettingKey::Effect::NextStart:
        return u"next start"_s;
    case SettingKey::Effect::ListRefresh:
        return u"list refresh"_s;
    case SettingKey::Effect::HostKept:
        return u"kept by the host"_s;
    }
    return {};
}

// The row docs/settings.md must hold for `key`.
QString docRow(const SettingKey &key)
{
    // A docs row: the key and a non-empty default in backticks, "(empty)" for an empty default,
    // then values, effect and meaning, each between pipes.
    return u"| `%1` | %2 | %3 | %4 | %5 |"_s.arg(key.key, settingValuesText(key),
                                                 key.defaultValue.isEmpty() ? u"(empty)"_s
                                                                            : u"`%1`"_s.arg(key.defaultValue),
                                                 effectText(key.effect), key.meaning);
}

TEST(SettingCatalogue, TheDocumentListsExactlyTheCatalogue)
{
    QFile doc(qEnvironmentVariable("QUARVO_SOURCE_DIR") + u"/docs/settings.md"_s);
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly)) << doc.fileName().toStdString();
    QStringList documented;
    // Only lines starting with "| `" are key rows; header and divider rows start otherwise. The
    // lists are compared in order, so the docs must follow the catalogue's order.
    for (const QString &line : QString::fromUtf8(doc.readAll()).split(u'\n'))
        if (line.startsWith(u"| `"_s))
            documented << line.trimmed();
    QStringList expected;
    for (const SettingKey &key : settingCatalogue())
        expected << docRow(key);
    EXPECT_EQ(documented, expected) << "docs/settings.md should hold these rows:\n"
                                    << expected.join(u'\n').toStdString();
}

TEST(SettingCatalogue, ValuesTheHostWouldNotTakeAreRefused)
{
    // A yes/no key takes si or no in any case, and nothing else, not even empty. Numbers must be
    // whole and in range: 0 is refused as a baud rate, and a message key takes 99 but not 100 or
    // -1. Word lists are exact, so Plus passes and gold does not. Free text such as a footer note
    // is taken.
    const struct
    {
        QString key, value;
        bool accepted;
    } cases[] = {
        {u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s, true},
        {u"2Ext_Palm_Qv_DiskLog"_s, u"NO"_s, true},
        {u"2Ext_Palm_Qv_DiskLog"_s, u"yes"_s, false}, // the host would read it as "no"
        {u"2Ext_Palm_Qv_DiskLog"_s, u""_s, false},
        {u"2Ext_Palm_Qv_Baud"_s, u"19200"_s, true},
        {u"2Ext_Palm_Qv_Baud"_s, u"19200.5"_s, false},
        {u"2Ext_Palm_Qv_Baud"_s, u"fast"_s, false},
        {u"2Ext_Palm_Qv_Baud"_s, u"0"_s, false},
        {u"2Ext_Palm_Sc_Msg"_s, u"99"_s, true},
        {u"2Ext_Palm_Sc_Msg"_s, u"100"_s, false},
        {u"2Ext_Palm_Sc_Msg"_s, u"-1"_s, false},
        {u"R_CodCoperto"_s, u"-1"_s, true},
        {u"2Ext_Palm_Qv_Fonts"_s, u"0"_s, true},
        {u"2Ext_Palm_Qv_Fonts"_s, u"small"_s, false},
        {u"SYS_Edizione"_s, u"Plus"_s, true},
        {u"SYS_Edizione"_s, u"gold"_s, false},
        {u"2Ext_Palm_Qv_NotePiedePRBT"_s, u"Grazie!"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.key + u" = "_s + c.value).toStdString());
        // Every key used in these cases must be in the catalogue, or the case stops here.
        const SettingKey *key = findSettingKey(c.key);
        ASSERT_NE(key, nullptr);
        const QString problem = settingValueProblem(*key, c.value);
        EXPECT_EQ(problem.isEmpty(), c.accepted) << problem.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(problem.startsWith(c.key)) << "the refusal names the key: " << problem.toStdString();
        }
    }
    for (const SettingKey &key : settingCatalogue())
        EXPECT_EQ(settingValueProblem(key, key.defaultValue), QString())
            << "its own default is a value it takes";
    EXPECT_EQ(findSettingKey(u"2ext_palm_qv_disklog"_s), nullptr) << "keys are exact";
}

TEST(SettingCatalogue, MessagesAreOffWithoutTheSettingOrTheKey)
{
    const struct
    {
        QString messages, mexKey;
        bool off;
    } cases[] = {
        {u"si"_s, u"90"_s, false}, {u""_s, u"90"_s, false},   {u"No"_s, u"90"_s, true},
        {u"si"_s, u"0"_s, true},   {u"si"_s, u"100"_s, true}, {u"si"_s, u"x"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.messages + u" / "_s + c.mexKey).toStdString());
        // The callback stands in for reading a stored setting, and any other key reads empty. An
        // empty or "si" HR_Messaggi leaves messages on, but "No" turns them off. So does a message
        // key of 0, 100 or a non-number.
        const QString reason = messagesOffReason([&c](const QString &key) {
            return key == u"HR_Messaggi"_s ? c.messages : key == u"2Ext_Palm_Sc_Msg"_s ? c.mexKey : QString();
        });
        EXPECT_EQ(!reason.isEmpty(), c.off) << reason.toStdString();
    }
}

} // namespace
