/*
 * Checks that encodeWaiterPassword gives a form that both decodeWaiterPassword and the
 * list-loading steps turn back into the password, and that passwords those steps cannot carry are
 * refused.
 */
#include "WaiterPassword.h"

#include "common/QvoError.h"
#include "common/TextCodecs.h"

#include <gtest/gtest.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

namespace {

// What list loading does with the stored form.
QString decodeAsListLoadingDoes(const QString &stored)
{
    // Base64-decodes, then XORs the character at index i with (i+1)*15: 15 for the first, 30 for
    // the second.
    QString s = DecodeBase64(stored);
    for (int i = 0; i < s.size(); ++i)
        s[i] = QChar(s[i].unicode() ^ ((i + 1) * 15));
    return s;
}

TEST(WaiterPassword, ListLoadingGetsThePasswordBack)
{
    // Empty, one character, an accented one and 17 characters round-trip; 18 characters and a euro
    // sign are refused below.
    for (const QString &plain : {u""_s, u"1"_s, u"1234"_s, u"porto"_s, u"Caffè!"_s, u"abcdefghijklmnopq"_s}) {
        EXPECT_EQ(decodeAsListLoadingDoes(encodeWaiterPassword(plain)), plain) << plain.toStdString();
        EXPECT_EQ(decodeWaiterPassword(encodeWaiterPassword(plain)), plain) << plain.toStdString();
    }
    EXPECT_EQ(encodeWaiterPassword(u"1"_s), u"FW"_s); // '1' ^ 15 = 0x3E: 001111 (F), 10 + 0000 (W)
}

TEST(WaiterPassword, PasswordsListLoadingCannotDecodeAreRefused)
{
    EXPECT_THROW(encodeWaiterPassword(u"abcdefghijklmnopqr"_s), QvoError);
    EXPECT_THROW(encodeWaiterPassword(u"€uro"_s), QvoError);
}

} // namespace
