#pragma once

#include <QString>

namespace quarvo {

// The stored form of a waiter's password (ANAGRAF.PASSWD), the inverse of what list loading does:
// character i (from 1) is XORed with i * 15, and the bytes are written in the program's own 6-bit
// digits ("0"-"9", "A"-"Z", "a"-"z", "$", "%"), most significant bit first, the last digit padded
// with zero bits. Throws QvoError (kRefused) for a password longer than 17 characters or with a
// character beyond Latin-1, which list loading could not decode.
QString encodeWaiterPassword(const QString &plain);

// The password in clear of a stored form (what list loading gives the terminals). Throws QvoError
// for a stored form that is not made of the 6-bit digits.
QString decodeWaiterPassword(const QString &stored);

} // namespace quarvo
