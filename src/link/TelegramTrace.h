#pragma once

#include <QByteArray>
#include <QString>

namespace quarvo {

class Logger;

// The trace of one received telegram: "<<< [terminal - INSTRUCTIONNAME]" and each data byte in
// decimal after a space. A telegram too short to carry an instruction is named "UNKNOWNINSTR!".
QString teleTraceLine(const QByteArray &telegramma);

// Writes the trace to the disk log, time-stamped.
void LogTele(Logger &log, const QByteArray &telegramma);

} // namespace quarvo
