#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

namespace quarvo {

class HostDatabase;

// The restaurant file set: one CSV file per kind of data the host reads (see
// docs/restaurant-files.md for every file and column).

struct ImportOptions
{
    QString filesFolder; // the host's text folder, for the hidden tables and categories; "" = none
    bool dryRun = false;
};

// Brings the database (and the hidden-table and hidden-category files) to what the files of
// `folder` say, in one transaction; a file that is not there leaves its kind as it is. Every
// problem of the files is written to `err` as "FILE:LINE: what is wrong" and then nothing is
// changed (false). Each change goes to `out` as one line, then a summary; with dryRun nothing is
// written. Throws QvoError when the database fails.
bool importRestaurant(HostDatabase &db, const QString &folder, const ImportOptions &options, QTextStream &out,
                      QTextStream &err);

struct ExportOptions
{
    QString filesFolder;    // where the hidden-table and hidden-category files are read; "" = none
    bool passwords = false; // waiters' passwords in clear; otherwise their column stays empty
};

struct ExportResult
{
    QStringList written;
    QStringList removed; // files of the set the export had nothing for, left there by an earlier one
};

// Writes the restaurant's files into `folder` (created owner-only when missing), each of them
// owner-only, and removes the other files of the set from it, so that the folder imports as the
// database is. Throws QvoError when the database or a file fails.
ExportResult exportRestaurant(HostDatabase &db, const QString &folder, const ExportOptions &options);

struct CtlCall;

// The quarvoctl commands "import DIR [--dry-run] [--files DIR]" and "export DIR [--passwords]
// [--files DIR]" (CtlCommands.h). An import that finds problems reports them on the call's error
// stream and fails with kCtlFailed, changing nothing.
void importCommand(CtlCall &call);
void exportCommand(CtlCall &call);

} // namespace quarvo
