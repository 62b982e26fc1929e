#pragma once

#include "common/Commands.h"

#include <QString>

namespace quarvo {

class Logger;
class QvoDriver;

// Puts a message box on terminal `snr` in the telegram open on `qvo`: disk-log line
// "[snr/-] MsgBox", then MessageBox(options, title cut to 25 characters, text cut to 200, both
// converted for the terminal). The answer comes back later as a key string with scan code 251.
void QvoMsgBox(QvoDriver &qvo, Logger &log, qint32 snr, const QString &mexTitle, const QString &mexText,
               qint32 options);

} // namespace quarvo
