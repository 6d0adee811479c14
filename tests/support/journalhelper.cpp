// Keeps a partial-output journal in a process of its own, so tests can show what the next start does
// with the note of a copy that was killed, and with a note of a copy still running.
//
//   journalhelper FOLDER
// prints the journal's marker as its first line, then reads commands from its standard input, one a line:
//   add PATH | remove PATH | group ID | starting (a marked process is being started) | die (ends by SIGKILL,
//   leaving the note) | quit (ends normally)
// and answers "ok" to each.
#include "conversion/partialoutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace Quenara;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    auto journal = std::make_unique<PartialOutputJournal>(arguments.at(1));
    QTextStream out(stdout);
    out << journal->marker() << Qt::endl;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    while (true) {
        const QByteArray line = input.readLine();
        if (line.isEmpty())
            return 0;
        const QByteArray trimmed = line.trimmed();
        const qsizetype blank = trimmed.indexOf(' ');
        const QByteArray command = blank < 0 ? trimmed : trimmed.left(blank);
        const QString argument = blank < 0 ? QString() : QString::fromUtf8(trimmed.mid(blank + 1));
        if (command == "add")
            journal->add(argument);
        else if (command == "remove")
            journal->remove(argument);
        else if (command == "group")
            journal->addGroup(argument.toLongLong());
        else if (command == "starting")
            journal->beginMarkedStart();
        else if (command == "die")
            ::kill(::getpid(), SIGKILL);
        else if (command == "quit")
            return 0;
        out << "ok" << Qt::endl;
    }
}
