/*
 * Generates script files of several shapes and sizes in a temporary folder, loads or shows them,
 * and prints the time, memory or window-thread delay of each as a table row. Plain loading through
 * ScriptDocument comes first, then a run of scripts through one RVMainWindow that stays open
 * between them, then a 200 MB file that load is expected to turn down, and last a .docx that
 * LibreOffice has made. Memory rows are differences between a reading taken just before a step and
 * the peak after it, so the order of steps decides what each row means.
 */
#include "benchutil.h"

#include "documentconverter.h"
#include "rvmainwindow.h"
#include "scriptdocument.h"
#include "styleconfig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <unistd.h>

// Loading a long plain-text script; showing long scripts in the window without holding up its
// thread, and within bounded memory; converting a long document through LibreOffice.

namespace {
// Written in pieces, so that the text is never held in memory before the load being measured.
bool writeLongText(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const char *const markers[] = { "[roler_A]", "[roler_B]", "[roler_C]" };
    qint64 written = 0;
    // The size is checked before each line, so the file ends with a whole line and may exceed
    // bytes by part of one.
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

// One line of words without a line break, about bytes long.
bool writeOneLine(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray words = "the presenter reads one endless line of words without a break ";
    // Whole phrases only: the phrase is 62 bytes, so a request for 5,242,880 bytes takes 84,563
    // writes and gives 5,242,906 bytes, 26 more than asked.
    for (qint64 written = 0; written < bytes;)
        written += file.write(words);
    return true;
}

// Bytes of every value, as in a binary file named like a script.
bool writeBinary(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    // A fixed start value makes the bytes look random yet come out the same in each run, so
    // results can be compared. The unsigned 32-bit arithmetic wraps around by design, and the top
    // eight bits of each state become one byte.
    quint32 state = 12345;
    for (qint64 written = 0; written < bytes;) {
        for (char &c : chunk) {
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        // The last chunk is cut to what remains, so this file has exactly the requested size; 1
        // MiB is 16 full chunks of 64 KiB.
        written += file.write(chunk.left(qsizetype(std::min<qint64>(chunk.size(), bytes - written))));
    }
    return true;
}

// Resident memory at this moment, unlike a peak, so it can fall again once memory is given back.
// The second field of statm counts resident pages: 25,600 pages of 4,096 bytes are 100 MiB. Gives
// 0 if the file cannot be read.
double currentRssMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

// Opens path in the window and waits until the text is on screen and its first frames are drawn.
bool openAndShow(RVMainWindow &window, const QString &path)
{
    // A script that does not open ends this at once, without the wait of up to ten minutes for its
    // layout. qWaitFor keeps handling events, so the window goes on working while this function
    // waits on its thread.
    if (!window.openScriptFile(path) || !QTest::qWaitFor([&] { return !window.layoutPending(); }, 600000))
        return false;
    QTest::qWait(200);
    return true;
}

// A short script on screen beforehand, as when one replaces another, and freed memory given
// back, so that what the next script takes shows as it is taken.
void settle(RVMainWindow &window)
{
    window.setScriptText(QStringLiteral("A short script."));
    // The wait lets the window handle its pending events before the trim; memory they release
    // afterwards would still count in the next baseline.
    QTest::qWait(300);
    malloc_trim(0);
}

// A Writer document of `pages` pages: an explicit page break before every eighth paragraph.
QByteArray longDocument(int pages)
{
    QByteArray body;
    const QByteArray sentence = "The presenter reads this sentence from the prompter at an even pace. ";
    for (int page = 0; page < pages; ++page) {
        for (int paragraph = 0; paragraph < 8; ++paragraph) {
            // The first page gets no break, as one there could put an empty page in front. With
            // 100 pages that makes 800 paragraphs, 99 of them with a break; the markers run A to E
            // and then A to C on each page.
            body += paragraph == 0 && page > 0 ? "<text:p text:style-name=\"Break\">" : "<text:p>";
            body += "[roler_" + QByteArray(1, char('A' + paragraph % 5)) + "]";
            for (int s = 0; s < 3; ++s)
                body += sentence + "(page " + QByteArray::number(page + 1) + ", paragraph "
                    + QByteArray::number(paragraph + 1) + ") ";
            body += "</text:p>\n";
        }
    }
    // A flat OpenDocument file: the whole document is one XML text, so no zip archive has to be
    // built. The style name Break must match the one used in the paragraphs. The body goes in
    // unescaped, which holds as long as its sentences contain no &lt; or &amp; characters.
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
    // Closing writes out what is still buffered, so LibreOffice reads the complete source.
    file.close();
    QProcess office;
    office.setProgram(DocumentConverter::findOffice());
    // A profile of its own keeps this run apart from the user's settings and from an office that
    // is already open. The option takes a URL, hence fromLocalFile.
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
    // Success is judged by the output file, which LibreOffice names after the source: long.fodt
    // becomes long.docx.
    return QFileInfo(docx).isFile() ? docx : QString();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Set before any document or window exists, so that settings are kept in the temporary folder,
    // which is deleted at the end.
    StyleConfig::instance()->configPath = dir.filePath(QStringLiteral("config.ini"));
    const QDir folder(dir.path());

    const QString text = folder.filePath(QStringLiteral("long.txt"));
    if (!writeLongText(text, 10 * 1024 * 1024))
        return 1;
    {
        // The added peak is read after one single load. The repeated loads for the timing must
        // stay below it, or their memory would count too.
        const double before = bench::peakRssMiB();
        ScriptDocument document;
        if (!document.load(text)) {
            std::fprintf(stderr, "%s\n", qPrintable(document.loadError()));
            return 1;
        }
        // UTF-16 takes two bytes per unit, so an ASCII character doubles in size while a
        // three-byte Chinese one shrinks to two.
        bench::row(QStringLiteral("load 10 MB UTF-8 .txt, peak memory added (text is %1 MiB as UTF-16)")
                       .arg(document.text().size() * 2 / (1024.0 * 1024.0), 0, 'f', 1),
                   bench::peakRssMiB() - before, QStringLiteral("MiB"));
        bench::row(QStringLiteral("load 10 MB UTF-8 .txt"),
                   bench::medianMs([&] { document.load(text); }, 5, 0), QStringLiteral("ms"));
        bench::row(QStringLiteral("load 10 MB UTF-8 .txt, peak memory of the process"), bench::peakRssMiB(),
                   QStringLiteral("MiB"));
    }

    // Long scripts shown in the main window, as started: opened, read, laid out, handed over and
    // first drawn, the window's thread is never held for long.
    {
        RVMainWindow window;
        window.showMaximized();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        // What the first long script costs once (libraries, caches, threads) is not counted.
        const QString warmUp = folder.filePath(QStringLiteral("warm-up.txt"));
        if (!writeLongText(warmUp, 256 * 1024) || !openAndShow(window, warmUp))
            return 1;
        struct Shown
        {
            QString name;
            qint64 bytes;
            std::function<bool(const QString &, qint64)> write;
            bool fresh; // after a short script; else in place of the one before
        };
        // The order matters: the entry that is not fresh has to follow the 50 MB script directly,
        // because it measures replacing that one.
        const QList<Shown> shown = {
            { QStringLiteral("1 MB script"), 1 << 20, writeLongText, true },
            { QStringLiteral("10 MB script"), 10 << 20, writeLongText, true },
            { QStringLiteral("50 MB script"), 50 << 20, writeLongText, true },
            { QStringLiteral("5 MB line, in place of the 50 MB script"), 5 << 20, writeOneLine, false },
            { QStringLiteral("5 MB line"), 5 << 20, writeOneLine, true },
            { QStringLiteral("1 MB of binary"), 1 << 20, writeBinary, true },
        };
        // All entries share this file; opening it for writing truncates it, so a shorter script
        // keeps nothing of a longer one.
        const QString path = folder.filePath(QStringLiteral("shown.txt"));
        for (const Shown &each : shown) {
            if (!each.write(path, each.bytes))
                return 1;
            if (each.fresh)
                settle(window);
            // Read after settle and before the load, so the difference to the peak is what this
            // script adds.
            const double before = currentRssMiB();
            const bool fromNow = bench::resetPeakRss();
            bool ok = false;
            const double gap = bench::longestGapMs([&] { ok = openAndShow(window, path); });
            // If the peak could not be reset, the peak of the whole process stands in, which may
            // stem from an earlier script.
            const double peak = fromNow ? bench::peakRssSinceResetMiB() : bench::peakRssMiB();
            if (!ok) {
                std::fprintf(stderr, "bench_loading: the %s was not shown\n", qPrintable(each.name));
                // One script that fails loses only its own rows; the others are still measured.
                continue;
            }
            bench::row(QStringLiteral("show a %1: longest window-thread block").arg(each.name), gap,
                       QStringLiteral("ms"), QStringLiteral("<= 100"));
            // Only the 50 MB script has this size, and the goal in the row is six times its 50
            // MiB.
            if (each.bytes == 50 << 20) {
                bench::row(QStringLiteral("show a %1: peak memory added").arg(each.name), peak - before,
                           QStringLiteral("MiB"), QStringLiteral("<= 300 (6 x the file)"));
            }
        }
        QFile::remove(path);
        window.setScriptText(QString());
    }

    // A 200 MB script is refused before it is read: shown, it took minutes and 1.8 GB.
    {
        const QString huge = folder.filePath(QStringLiteral("huge.txt"));
        if (!writeLongText(huge, qint64(200) << 20))
            return 1;
        // Gives back what the closed window has freed, so the baseline does not hide new memory
        // behind old.
        malloc_trim(0);
        const double before = currentRssMiB();
        const bool fromNow = bench::resetPeakRss();
        ScriptDocument document;
        QElapsedTimer clock;
        clock.start();
        const bool loaded = document.load(huge);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const double peak = fromNow ? bench::peakRssSinceResetMiB() : bench::peakRssMiB();
        bench::row(QStringLiteral("open a 200 MB script: refused before it is read (1 = refused)"),
                   loaded ? 0 : 1, QStringLiteral("refused"),
                   QStringLiteral("1, or shown within 1200 MiB (6 x the file)"));
        bench::row(QStringLiteral("open a 200 MB script: time until it is refused"), ms, QStringLiteral("ms"),
                   QStringLiteral("<= 100"));
        bench::row(QStringLiteral("open a 200 MB script: peak memory added"), peak - before,
                   QStringLiteral("MiB"), QStringLiteral("<= 1200 (6 x the file)"));
        if (!loaded)
            std::fprintf(stderr, "bench_loading: %s\n", qPrintable(document.loadError()));
        QFile::remove(huge);
    }

    // Without LibreOffice the rows above still stand, so the program ends as a success; an office
    // that is found but makes no .docx ends it with 1.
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
    // Measures the text left by the last of the timed conversions, in units of 1,024 UTF-16 code
    // units.
    bench::row(QStringLiteral("  its script text"), document.text().size() / 1024.0,
               QStringLiteral("Ki chars"));
    return 0;
}
