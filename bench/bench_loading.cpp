#include "benchutil.h"

#include "documentconverter.h"
#include "scriptdocument.h"
#include "styleconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

// Loading a long plain-text script, and converting a long document through LibreOffice.

namespace {
// Written in pieces, so that the text is never held in memory before the load being measured.
bool writeLongText(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const char *const markers[] = { "[roler_A]", "[roler_B]", "[roler_C]" };
    qint64 written = 0;
    for (int i = 0; written < bytes; ++i) {
        QByteArray line = markers[i % 3];
        if (i % 10 == 9)
            line += QStringLiteral(u"各位观众，晚上好。皆さん、こんばんは。第%1行。\n").arg(i).toUtf8();
        else
            line += QByteArray("Line of spoken text number ") + QByteArray::number(i)
                + ", long enough to fill a prompter line.\n";
        written += file.write(line);
    }
    return true;
}

// A Writer document of `pages` pages: an explicit page break before every eighth paragraph.
QByteArray longDocument(int pages)
{
    QByteArray body;
    const QByteArray sentence = "The presenter reads this sentence from the prompter at an even pace. ";
    for (int page = 0; page < pages; ++page) {
        for (int paragraph = 0; paragraph < 8; ++paragraph) {
            body += paragraph == 0 && page > 0 ? "<text:p text:style-name=\"Break\">" : "<text:p>";
            body += "[roler_" + QByteArray(1, char('A' + paragraph % 5)) + "]";
            for (int s = 0; s < 3; ++s)
                body += sentence + "(page " + QByteArray::number(page + 1) + ", paragraph "
                    + QByteArray::number(paragraph + 1) + ") ";
            body += "</text:p>\n";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"\n"
           " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"\n"
           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"\n"
           " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"\n"
           " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
           " <office:automatic-styles>\n"
           "  <style:style style:name=\"Break\" style:family=\"paragraph\">\n"
           "   <style:paragraph-properties fo:break-before=\"page\"/>\n"
           "  </style:style>\n"
           " </office:automatic-styles>\n"
           " <office:body><office:text>\n"
        + body + " </office:text></office:body>\n</office:document>\n";
}

// Makes the .docx with LibreOffice itself; not part of what is measured.
QString makeDocx(const QDir &folder, int pages)
{
    const QString source = folder.filePath(QStringLiteral("long.fodt"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(longDocument(pages));
    file.close();
    QProcess office;
    office.setProgram(DocumentConverter::findOffice());
    office.setArguments({ QStringLiteral("-env:UserInstallation=")
                              + QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"),
                          QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"),
                          QStringLiteral("--outdir"), folder.path(), source });
    office.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    office.start();
    if (!office.waitForFinished(300 * 1000))
        return QString();
    const QString docx = folder.filePath(QStringLiteral("long.docx"));
    return QFileInfo(docx).isFile() ? docx : QString();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StyleConfig::instance()->configPath.clear();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QDir folder(dir.path());

    const QString text = folder.filePath(QStringLiteral("long.txt"));
    if (!writeLongText(text, 10 * 1024 * 1024))
        return 1;
    {
        const double before = bench::peakRssMiB();
        ScriptDocument document;
        if (!document.load(text)) {
            std::fprintf(stderr, "%s\n", qPrintable(document.loadError()));
            return 1;
        }
        bench::row(QStringLiteral("load 10 MB UTF-8 .txt, peak memory added (text is %1 MiB as UTF-16)")
                       .arg(document.text().size() * 2 / (1024.0 * 1024.0), 0, 'f', 1),
                   bench::peakRssMiB() - before, QStringLiteral("MiB"));
        bench::row(QStringLiteral("load 10 MB UTF-8 .txt"),
                   bench::medianMs([&] { document.load(text); }, 5, 0), QStringLiteral("ms"));
        bench::row(QStringLiteral("load 10 MB UTF-8 .txt, peak memory of the process"), bench::peakRssMiB(),
                   QStringLiteral("MiB"));
    }

    if (DocumentConverter::findOffice().isEmpty()) {
        std::fprintf(stderr, "LibreOffice not found: no conversion rows\n");
        return 0;
    }
    const int pages = 100;
    const QString docx = makeDocx(folder, pages);
    if (docx.isEmpty()) {
        std::fprintf(stderr, "the %d-page .docx could not be made\n", pages);
        return 1;
    }
    ScriptDocument document;
    const double ms = bench::medianMs(
        [&] {
            if (!document.load(docx))
                std::fprintf(stderr, "%s\n", qPrintable(document.loadError()));
        },
        3, 0);
    bench::row(QStringLiteral("convert a %1-page .docx (%2 KiB, fresh LibreOffice profile)")
                   .arg(pages)
                   .arg(QFileInfo(docx).size() / 1024),
               ms, QStringLiteral("ms"));
    bench::row(QStringLiteral("  its script text"), document.text().size() / 1024.0,
               QStringLiteral("Ki chars"));
    return 0;
}
