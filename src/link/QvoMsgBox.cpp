/*
 * Logs a message-box request for one terminal to the disk log, then asks the driver to show it
 * with the title and text cut to length and converted for the terminal.
 */
#include "link/QvoMsgBox.h"

#include "link/QvoDriver.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

void QvoMsgBox(QvoDriver &qvo, Logger &log, qint32 snr, const QString &mexTitle, const QString &mexText,
               qint32 options)
{
    log.AddDiskLog(u"["_s + QString::number(snr) + u"/-] MsgBox"_s);
    qvo.MessageBox(options, qvo.ConvertText(mexTitle.left(25)), qvo.ConvertText(mexText.left(200)));
}

} // namespace quarvo
