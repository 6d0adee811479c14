// Writes the desktop entry and the AppStream metadata with the texts of every shipped language: after
// the English GenericName= and Comment= lines of the entry come their translations (GenericName[de]=...),
// after the English <summary> of the metadata its translations (<summary xml:lang="de">). The texts are
// the desktop texts of the language files (desktopTexts()); languages are written in the order of their
// locale codes, so the output depends only on the input files.
//
//   desktopfiles DESKTOP_ENTRY METAINFO LANGS_FOLDER OUTPUT_FOLDER
#include "settings/languagetable.h"
#include "settings/uitexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <map>

using namespace Quenara;

namespace {

// The shipped language files, by the locale code the desktop names their language with.
const std::map<QString, QString> &languagesByLocale()
{
    static const std::map<QString, QString> languages {
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
    };
    return languages;
}

struct Translation
{
    QString locale;
    LanguageTable texts;
};

QString desktopText(const LanguageTable &texts, int index)
{
    const UiText &text = desktopTexts()[std::size_t(index)];
    return texts.text(text.key, QString()).simplified();
}

QString escapedForXml(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// The lines of `text`, each followed by the lines `after` gives for it.
template<typename After> QString withLinesAfter(const QString &text, After after)
{
    QString result;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        result += lines[i];
        if (i + 1 < lines.size())
            result += u'\n';
        for (const QString &added : after(lines[i]))
            result += added + u'\n';
    }
    return result;
}

QString translatedEntry(const QString &entry, const std::vector<Translation> &translations)
{
    return withLinesAfter(entry, [&](const QString &line) {
        QStringList added;
        for (const auto &[key, index] :
            {std::pair {QStringLiteral("GenericName"), 0}, std::pair {QStringLiteral("Comment"), 1}}) {
            if (!line.startsWith(key + u'='))
                continue;
            for (const Translation &translation : translations) {
                const QString text = desktopText(translation.texts, index);
                if (!text.isEmpty())
                    added << key + u'[' + translation.locale + QStringLiteral("]=") + text;
            }
        }
        return added;
    });
}

QString translatedMetainfo(const QString &metainfo, const std::vector<Translation> &translations)
{
    return withLinesAfter(metainfo, [&](const QString &line) {
        QStringList added;
        if (!line.trimmed().startsWith(QStringLiteral("<summary>")))
            return added;
        const QString indent = line.left(line.indexOf(u'<'));
        for (const Translation &translation : translations) {
            const QString text = desktopText(translation.texts, 2);
            if (!text.isEmpty())
                added << indent
                        + QStringLiteral("<summary xml:lang=\"%1\">%2</summary>")
                              .arg(translation.locale, escapedForXml(text));
        }
        return added;
    });
}

bool readText(const QString &path, QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

bool writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return 2;
    const QString &entryPath = arguments[1];
    const QString &metainfoPath = arguments[2];
    const QDir languages(arguments[3]);
    const QDir output(arguments[4]);
    if (!QDir().mkpath(output.path()))
        return 2;

    std::vector<Translation> translations;
    for (const auto &[locale, language] : languagesByLocale()) {
        const QString file = languages.filePath(language + QStringLiteral(".ini"));
        if (!QFileInfo(file).isFile())
            return 1; // a shipped language went missing: the build says so instead of leaving it out
        translations.push_back({locale, LanguageTable::fromFile(file)});
    }

    QString entry;
    QString metainfo;
    if (!readText(entryPath, entry) || !readText(metainfoPath, metainfo))
        return 1;
    const bool written
        = writeText(output.filePath(QFileInfo(entryPath).fileName()), translatedEntry(entry, translations))
        && writeText(
            output.filePath(QFileInfo(metainfoPath).fileName()), translatedMetainfo(metainfo, translations));
    return written ? 0 : 1;
}
